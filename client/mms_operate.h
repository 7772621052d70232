// The Oper structure of a single-point control with direct control and
// normal security: ctlVal, origin {orCat, orIdent}, ctlNum, T, Test, Check.
#ifndef VEK_MMS_OPERATE_H
#define VEK_MMS_OPERATE_H

#include <cstdint>
#include <string>

#include "model/mms_value_type.h"

// orCat remote-control (3), Test false, Check with no check asked for.
MmsValuePtr BuildSpcOper(bool ctlVal, uint8_t ctlNum, uint64_t nowMs, const std::string& orIdent);

#endif
