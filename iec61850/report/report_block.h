// The run-time state of one report control block: who reserved it, what
// it reports on, and the events waiting for the buffer time to run out.
#ifndef IEC61850_REPORT_REPORT_BLOCK_H
#define IEC61850_REPORT_REPORT_BLOCK_H

#include "iec61850_model.h"
#include "model/mms_mapping.h"
#include "model/mms_value_type.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace iec61850::mms {
struct Peer;
} // namespace iec61850::mms

namespace iec61850::report {

struct Member {
    std::string reference; // "ANIEDMONT/SENV_1_1$MX$EnvTmp"
    VariableRef ref;       // empty when the member names nothing
};

struct ReportBlock {
    explicit ReportBlock(ReportControlBlock* rcb) : rcb(rcb) {}

    // A basic attribute of the block ("RptEna"); nullptr when the kind of
    // block has none of that name.
    MmsValue* attribute(const char* name) const;
    // "ANIEDMONT/LLN0$RP$urcbMeasure01"
    std::string reference() const;

    ReportControlBlock* rcb;
    mms::Peer* owner = nullptr; // the reserving association
    bool enabled = false;

    // Fixed while enabled.
    std::vector<Member> members;
    std::unordered_map<const DataAttribute*, std::vector<uint32_t>> membersOfLeaf;
    uint8_t trgOps = 0; // TRG_OPT_*
    uint32_t bufTm = 0;
    uint32_t intgPd = 0;

    // Events of the current update batch, merged into pending at its end.
    std::vector<uint8_t> batch; // TRG_OPT_* per member
    std::vector<uint32_t> batchTouched;
    // Events waiting for the buffer time, with the members' values as the
    // batch that triggered them left them.
    std::vector<uint8_t> pending;
    std::vector<MmsValuePtr> snapshot;
    bool bufferRunning = false;
    int64_t bufferDeadline = 0;
    int64_t nextIntegrity = 0;
    uint64_t entryId = 0;
};

} // namespace iec61850::report

#endif
