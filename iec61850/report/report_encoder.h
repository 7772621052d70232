// InformationReport PDUs of IEC 61850-8-1: a report of a report control
// block (variable list "RPT") and the LastApplError of a refused control.
#ifndef IEC61850_REPORT_REPORT_ENCODER_H
#define IEC61850_REPORT_REPORT_ENCODER_H

#include "model/mms_value_type.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace iec61850::report {

// OptFlds bits of a report as they travel (bit 0 is reserved).
enum OptFld : int {
    kOptSeqNum = 1,
    kOptTimeStamp = 2,
    kOptReason = 3,
    kOptDataSet = 4,
    kOptDataRef = 5,
    kOptBufOvfl = 6,
    kOptEntryId = 7,
    kOptConfRev = 8,
    kOptSegmentation = 9,
    kOptFldsBits = 10
};

struct ReportHeader {
    std::string rptId;
    uint16_t optFlds = 0; // bit n: OptFld n
    uint32_t sqNum = 0;
    uint64_t timeOfEntryMs = 0;
    std::string datSet;
    uint64_t entryId = 0;
    uint32_t confRev = 0;
};

struct ReportEntry {
    size_t member;             // index in the data set
    const std::string* reference; // "ANIEDMONT/SENV_1_1$MX$EnvTmp"
    const MmsValue* value;
    uint8_t reasons;           // TRG_OPT_*
};

// One report, or its segments when it does not fit maxPduSize (entries in
// member order). Empty when not even one entry fits a PDU.
std::vector<std::vector<uint8_t>> encodeReport(const ReportHeader& header, size_t memberCount,
                                               const std::vector<ReportEntry>& entries,
                                               size_t maxPduSize);

struct ControlOrigin {
    int64_t orCat = 0;
    std::vector<uint8_t> orIdent;
};

// AddCause values of LastApplError used here.
enum class AddCause : int { Unknown = 0, NotSupported = 1, InconsistentParameters = 26 };

std::vector<uint8_t> encodeLastApplError(const std::string& controlObject, int error,
                                         const ControlOrigin& origin, uint64_t ctlNum,
                                         AddCause cause);

} // namespace iec61850::report

#endif
