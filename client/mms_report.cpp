/*
 * Unpacks an InformationReport into a Report and prints it. InformationReportValues checks the
 * PDU's envelope and name and decodes its values into a flat list; it also serves the
 * LastApplError decoder. DecodeReport then walks that list once with a ValueCursor, because
 * nothing but the order and OptFlds tells which value is which. ReportText formats the result.
 */
#include "mms_report.h"

#include "iso/ber.h"
#include "mms/mms_data.h"
#include "mms/mms_pdu.h"
#include "mms_value_text.h"

namespace {

using namespace iec61850;
using namespace iec61850::ber;

// OptFlds bits.
enum {
    OPT_SEQ_NUM = 1,
    OPT_TIME_STAMP = 2,
    OPT_REASON = 3,
    OPT_DATA_SET = 4,
    OPT_DATA_REF = 5,
    OPT_BUF_OVFL = 6,
    OPT_ENTRY_ID = 7,
    OPT_CONF_REV = 8,
    OPT_SEGMENTATION = 9,
};

const char* const kReasons[] = {"reserved",  "data-change",         "quality-change",
                                "data-update", "integrity",         "general-interrogation",
                                "application-trigger"};

const char kReportList[] = "RPT";

// Starts at bit 1 since bit 0 is reserved, and stops at the shorter of the bit string and the
// table. Bits 1 and 3 set give "data-change,data-update".
std::string ReasonText(const MmsValue& bits)
{
    std::string text;
    for (int i = 1; i < bits.bitCount() && i < 7; i++)
        if (bits.getBit(i)) text += (text.empty() ? "" : ",") + std::string(kReasons[i]);
    return text;
}

// The name an InformationReport is on: its variable list's ("RPT") or its
// one variable's ("LastApplError"), VMD-specific either way.
bool ReportedName(Reader& report, std::string* name)
{
    Tlv spec, item, variable, text;
    // Context tag 1 is a variable list name; tag 0 is a list of variables, where the name sits
    // deeper: the first list entry, its name, then the VMD-specific choice. Only the first
    // variable is looked at.
    if (report.nextIf(contextC(1), spec)) {
        Reader sr(spec);
        if (!sr.nextIf(context(0), text)) return false;
    } else {
        if (!report.nextIf(contextC(0), spec)) return false;
        Reader sr(spec);
        if (!sr.nextIf(kSequence, item)) return false;
        Reader ir(item);
        if (!ir.nextIf(contextC(0), variable)) return false;
        Reader vr(variable);
        if (!vr.nextIf(context(0), text)) return false;
    }
    *name = std::string(toText(text));
    return true;
}

// Hands out the report's values in order, checking each one's type.
class ValueCursor {
public:
    explicit ValueCursor(const std::vector<MmsValuePtr>& v) : m_v(v) {}
    const MmsValue* Take(MmsType type)
    {
        // A value of the wrong type isn't consumed; the caller sees null, the same as at the end
        // of the list.
        if (m_next >= m_v.size() || m_v[m_next]->type() != type) return nullptr;
        return m_v[m_next++].get();
    }
    const MmsValue* TakeAny() { return m_next < m_v.size() ? m_v[m_next++].get() : nullptr; }
    bool AtEnd() const { return m_next == m_v.size(); }

private:
    const std::vector<MmsValuePtr>& m_v;
    size_t m_next = 0;
};

}  // namespace

bool InformationReportValues(const uint8_t* pdu, size_t size, const std::string& name,
                             std::vector<MmsValuePtr>* values, std::string* why)
{
    Tlv top, report, results, item;
    size_t used = 0;
    if (!decodeOne(pdu, size, top, used) || top.tag != mms::tag::kUnconfirmed)
        return *why = "not an unconfirmed PDU", false;
    Reader r(top);
    if (!r.nextIf(contextC(0), report)) return *why = "not an information report", false;
    Reader rr(report);
    std::string reported;
    if (!ReportedName(rr, &reported)) return *why = "report without a VMD-specific name", false;
    if (reported != name) return *why = "information report on " + reported + ", not " + name, false;
    if (!rr.nextIf(contextC(0), results)) return *why = "report without values", false;
    Reader vr(results);
    while (vr.next(item)) {
        // In an AccessResult, context tag 0 is the failure choice and any other tag is Data. It is
        // tested first so that an error code isn't taken for a value.
        if (item.tag == context(0)) return *why = "report with a failed access result", false;
        MmsValuePtr v = mms::readData(item);
        if (!v) return *why = "report value does not decode", false;
        // Values are appended as they decode, so after a false return the vector can hold those
        // before the bad one.
        values->push_back(std::move(v));
    }
    // next() also ends the loop on broken encoding; without this check a truncated list would pass
    // as a shorter one.
    if (vr.failed()) return *why = "malformed report values", false;
    return true;
}

bool DecodeReport(const uint8_t* pdu, size_t size, const std::vector<std::string>& members,
                  Report* report, std::string* why)
{
    std::vector<MmsValuePtr> values;
    if (!InformationReportValues(pdu, size, kReportList, &values, why)) return false;
    ValueCursor c(values);
    const MmsValue* rptId = c.Take(MMS_VISIBLE_STRING);
    const MmsValue* opt = c.Take(MMS_BIT_STRING);
    if (!rptId || !opt) return *why = "report without RptID and OptFlds", false;
    *report = Report();
    report->rptId = rptId->text();
    // A server may send fewer OptFlds bits than are known here; a bit past the end counts as not
    // set.
    auto has = [opt](int bit) { return bit < opt->bitCount() && opt->getBit(bit); };
    // The fields from here to the inclusion bit string must be taken in this order, which is the
    // order sent. Skipping one that is present would shift everything after it.
    if (has(OPT_SEQ_NUM)) {
        const MmsValue* v = c.Take(MMS_UNSIGNED);
        if (!v) return *why = "bad SeqNum", false;
        report->hasSeqNum = true;
        report->seqNum = v->getUnsigned();
    }
    if (has(OPT_TIME_STAMP)) {
        const MmsValue* v = c.Take(MMS_BINARY_TIME);
        if (!v) return *why = "bad TimeOfEntry", false;
        report->hasTime = true;
        report->timeMs = v->getBinaryTimeMs();
    }
    if (has(OPT_DATA_SET)) {
        const MmsValue* v = c.Take(MMS_VISIBLE_STRING);
        if (!v) return *why = "bad DatSet", false;
        report->dataSet = v->text();
    }
    // These fields are checked and stepped over, but their contents don't reach the Report.
    if (has(OPT_BUF_OVFL) && !c.Take(MMS_BOOLEAN)) return *why = "bad BufOvfl", false;
    if (has(OPT_ENTRY_ID) && !c.Take(MMS_OCTET_STRING)) return *why = "bad EntryID", false;
    if (has(OPT_CONF_REV) && !c.Take(MMS_UNSIGNED)) return *why = "bad ConfRev", false;
    if (has(OPT_SEGMENTATION) && (!c.Take(MMS_UNSIGNED) || !c.Take(MMS_BOOLEAN)))
        return *why = "bad SubSeqNum or MoreSegmentsFollow", false;
    const MmsValue* inclusion = c.Take(MMS_BIT_STRING);
    if (!inclusion) return *why = "report without inclusion bit string", false;

    // Each set bit makes one entry, in data set order. Bits 0101 over members A, B, C, D give
    // entries for B (index 1) and D (index 3). A bit past the known members is shown by position,
    // such as "#7".
    for (int i = 0; i < inclusion->bitCount(); i++) {
        if (!inclusion->getBit(i)) continue;
        ReportEntry e;
        e.index = i;
        e.ref = i < static_cast<int>(members.size()) ? members[i] : "#" + std::to_string(i);
        report->entries.push_back(e);
    }
    // References, values and reasons arrive as three consecutive groups, not member by member,
    // hence three passes over the same entries. References sent by the server replace those taken
    // from members.
    if (has(OPT_DATA_REF))
        for (ReportEntry& e : report->entries) {
            const MmsValue* v = c.Take(MMS_VISIBLE_STRING);
            if (!v) return *why = "bad data reference", false;
            e.ref = v->text();
        }
    for (ReportEntry& e : report->entries) {
        // A member can be of any type, structures included, so the type isn't checked.
        const MmsValue* v = c.TakeAny();
        if (!v) return *why = "fewer values than included members", false;
        e.value = MmsValueText(*v);
    }
    if (has(OPT_REASON))
        for (ReportEntry& e : report->entries) {
            const MmsValue* v = c.Take(MMS_BIT_STRING);
            if (!v) return *why = "bad reason for inclusion", false;
            e.reason = ReasonText(*v);
        }
    // Leftover values mean that the inclusion bits or OptFlds don't match what was sent, so the
    // pairing made above can't be relied on.
    if (!c.AtEnd()) return *why = "more values than the report announces", false;
    return true;
}

std::string ReportText(const Report& report)
{
    std::string text = "report " + report.rptId;
    if (report.hasSeqNum) text += " seq=" + std::to_string(report.seqNum);
    if (report.hasTime) {
        // Wrapped as a UTC time value so that the entry time prints in the same format as times
        // within the data.
        auto t = MmsValue::newUtcTime(report.timeMs);
        text += " time=" + MmsValueText(*t);
    }
    if (!report.dataSet.empty()) text += " dataset=" + report.dataSet;
    text += "\n";
    for (const ReportEntry& e : report.entries) {
        text += "  " + e.ref + " = " + e.value;
        if (!e.reason.empty()) text += " (" + e.reason + ")";
        text += "\n";
    }
    return text;
}
