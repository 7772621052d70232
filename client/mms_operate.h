// The Oper structure of a single-point control with direct control and
// normal security: ctlVal, origin {orCat, orIdent}, ctlNum, T, Test, Check.
#ifndef VEK_MMS_OPERATE_H
#define VEK_MMS_OPERATE_H

#include <cstdint>
#include <string>

#include "model/mms_value_type.h"

// orCat remote-control (3), Test false, Check with no check asked for.
MmsValuePtr BuildSpcOper(bool ctlVal, uint8_t ctlNum, uint64_t nowMs, const std::string& orIdent);

// What a server reports in LastApplError ahead of refusing a control.
struct ControlError {
    std::string object;  // the control object's reference
    int error = 0;       // 0 no error, 1 unknown, 2 timeout test not ok, 3 operator test not ok
    int addCause = 0;
};

// False for any PDU that is not a well-formed LastApplError report.
bool DecodeLastApplError(const uint8_t* pdu, size_t size, ControlError* out);

// "(Error operator-test-not-ok, AddCause not-supported)".
std::string ControlErrorText(const ControlError& e);

#endif
