// Reports as IEC 61850-8-1 sends them: an MMS InformationReport on the
// variable list "RPT" whose values are RptID, OptFlds, the optional header
// fields OptFlds selects, the inclusion bit string, then per included
// member its reference (optional), its value, and its reason (optional).
#ifndef VEK_MMS_REPORT_H
#define VEK_MMS_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "model/mms_value_type.h"

struct ReportEntry {
    int index = 0;       // position of the member in the data set
    std::string ref;     // the member's reference
    std::string value;   // as MmsValueText gives it
    std::string reason;  // "data-change,data-update"; empty without reasons
};

struct Report {
    std::string rptId;
    bool hasSeqNum = false;
    uint64_t seqNum = 0;
    bool hasTime = false;
    uint64_t timeMs = 0;
    std::string dataSet;
    std::vector<ReportEntry> entries;
};

// The values of an InformationReport on the VMD-specific name: a variable
// list ("RPT") or a variable ("LastApplError" of a refused control). False
// with a reason in why for any other PDU or a value that does not decode.
bool InformationReportValues(const uint8_t* pdu, size_t size, const std::string& name,
                             std::vector<MmsValuePtr>* values, std::string* why);

// Decodes one MMS PDU. members are the data set's members ("DOMAIN/ITEM"),
// used for entries when the report carries no references. False with a
// reason in why for anything else than a well-formed report.
bool DecodeReport(const uint8_t* pdu, size_t size, const std::vector<std::string>& members,
                  Report* report, std::string* why);

// "report RPTID seq=N time=... dataset=..." and one indented line per entry.
std::string ReportText(const Report& report);

#endif
