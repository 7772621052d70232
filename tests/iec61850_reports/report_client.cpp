/*
 * Turns MMS PDUs into values that tests can inspect, and wraps reads and writes of single
 * variables. An unconfirmed PDU is peeled layer by layer down to its access results, which are
 * decoded in order; if the list is named RPT, a second pass spreads them over the report fields.
 * Requests go through the wrapped MMS client, and their replies are reduced to one result.
 */
#include "report_client.h"

#include "iso/ber.h"
#include "mms/mms_data.h"
#include "mms/mms_pdu.h"

namespace vektest {

using namespace iec61850;
using namespace iec61850::ber;

namespace {

// A null value or one of another type gives an empty vector, so a missing field reads as having no
// bits.
std::vector<bool> bitsOf(const MmsValue* v)
{
    std::vector<bool> out;
    if (v && v->type() == MMS_BIT_STRING)
        for (int i = 0; i < v->bitCount(); ++i)
            out.push_back(v->getBit(i));
    return out;
}

bool bit(const std::vector<bool>& b, size_t n) { return n < b.size() && b[n]; }

// The report fields of IEC 61850-8-1, in their order, as OptFlds selects.
bool parseReportFields(ReceivedReport& r)
{
    size_t i = 0;
    // Each call uses up one result even if the caller ignores it. Past the end it returns null and
    // stays there, so fields that are missing keep their defaults.
    auto next = [&]() -> const MmsValue* { return i < r.results.size() ? r.results[i++].get() : nullptr; };
    const MmsValue* v = next();
    if (!v || v->type() != MMS_VISIBLE_STRING)
        return false;
    r.rptId = v->text();
    r.optFlds = bitsOf(next());
    // The option bits decide which fields follow, so without exactly ten of them the rest cannot
    // be laid out.
    if (r.optFlds.size() != 10)
        return false;
    if (bit(r.optFlds, 1) && (v = next()))
        r.sqNum = v->getUnsigned();
    // Fields that are not kept must still be stepped over, or each later field would be read from
    // the wrong position.
    if (bit(r.optFlds, 2))
        next(); // time of entry
    if (bit(r.optFlds, 4) && (v = next()))
        r.datSet = v->text();
    if (bit(r.optFlds, 6))
        next(); // buffer overflow
    if (bit(r.optFlds, 7))
        next(); // entry id
    if (bit(r.optFlds, 8) && (v = next()))
        r.confRev = v->getUnsigned();
    if (bit(r.optFlds, 9)) {
        r.segmented = true;
        if ((v = next()))
            r.subSeqNum = v->getUnsigned();
        if ((v = next()))
            r.moreSegments = v->getBoolean();
    }
    r.inclusion = bitsOf(next());
    // The number of set inclusion bits is the length of each list below. With inclusion 0101 and
    // both references and reasons selected, six results follow: two references, two values, two
    // reasons.
    size_t included = 0;
    for (bool b : r.inclusion)
        included += b;
    if (bit(r.optFlds, 5))
        for (size_t k = 0; k < included; ++k)
            if ((v = next()))
                r.references.push_back(v->text());
    // The pointers in values borrow from r.results and are valid only as long as those results
    // live.
    for (size_t k = 0; k < included; ++k)
        if ((v = next()))
            r.values.push_back(v);
    if (bit(r.optFlds, 3))
        for (size_t k = 0; k < included; ++k)
            r.reasons.push_back(bitsOf(next()));
    // Leftover results mean the options and the content disagree, and too few values mean the
    // report is cut short; both are rejected.
    return i == r.results.size() && r.values.size() == included;
}

} // namespace

std::vector<size_t> ReceivedReport::includedMembers() const
{
    std::vector<size_t> out;
    for (size_t i = 0; i < inclusion.size(); ++i)
        if (inclusion[i])
            out.push_back(i);
    return out;
}

bool decodeInformationReport(const std::vector<uint8_t>& pdu, ReceivedReport& out)
{
    // The reset keeps fields of an earlier report from showing through when the caller reuses the
    // object.
    out = ReceivedReport{};
    Tlv top, report, spec, results, t;
    size_t consumed = 0;
    if (!decodeOne(pdu.data(), pdu.size(), top, consumed) || top.tag != mms::tag::kUnconfirmed)
        return false;
    Reader tr(top);
    if (!tr.nextIf(contextC(0), report))
        return false;
    Reader rr(report);
    if (!rr.next(spec) || !rr.nextIf(contextC(0), results))
        return false;
    // variableListName [1] { vmd-specific }, or listOfVariable [0] of one name.
    Reader sr(spec);
    // A list name lies directly inside the specification. A variable's name lies two levels
    // deeper, within its list item and the name choice, and only the first item is looked at.
    if (spec.tag == contextC(1)) {
        if (!sr.next(t))
            return false;
        out.listName = std::string(toText(t));
    } else {
        Tlv item, name;
        if (!sr.next(item))
            return false;
        Reader ir(item);
        if (!ir.next(name))
            return false;
        Reader nr(name);
        if (!nr.next(t))
            return false;
        out.listName = std::string(toText(t));
    }
    Reader res(results);
    while (res.next(t)) {
        MmsValuePtr v = mms::readData(t);
        if (!v)
            return false;
        out.results.push_back(std::move(v));
    }
    // Other lists, such as LastApplError, leave their content in results alone and the report
    // fields at their defaults.
    if (out.listName == "RPT")
        return parseReportFields(out);
    return true;
}

std::vector<uint8_t> encodeData(const MmsValue& value)
{
    Writer w;
    mms::writeData(w, value);
    return w.take();
}

MmsValuePtr bits(int n, std::initializer_list<int> set)
{
    MmsValuePtr v = MmsValue::newBitString(n);
    for (int b : set)
        v->setBit(b, true);
    return v;
}

MmsReply ReportClient::request(const std::vector<uint8_t>& serviceElement)
{
    return client_->request(serviceElement);
}

int ReportClient::write(const std::string& item, const MmsValue& value, const std::string& domain)
{
    const MmsReply reply = request(mmsWriteRequest(domain, item, encodeData(value), false));
    if (reply.kind != MmsReply::Kind::Response)
        return -2;
    Reader r(reply.service);
    Tlv t;
    if (!r.next(t))
        return -2;
    // A write result is either success, tagged [1], or a failure whose content is the error code
    // read below.
    if (t.tag == context(1))
        return -1;
    int64_t code = -2;
    toInt64(t, code);
    return int(code);
}

MmsValuePtr ReportClient::read(const std::string& item, const std::string& domain)
{
    const MmsReply reply = request(mmsReadRequest(domain, {item}));
    if (reply.kind != MmsReply::Kind::Response)
        return nullptr;
    Reader r(reply.service);
    Tlv results, first;
    if (!r.nextIf(contextC(1), results))
        return nullptr;
    Reader rr(results);
    // One item was requested, so only the first access result matters.
    if (!rr.next(first))
        return nullptr;
    return mms::readData(first);
}

bool ReportClient::nextReport(ReceivedReport& out, int timeoutMs)
{
    std::vector<uint8_t> pdu;
    return client_->receiveUnconfirmed(pdu, timeoutMs) && decodeInformationReport(pdu, out);
}

bool ReportClient::quietFor(int timeoutMs)
{
    ReceivedReport r;
    return !nextReport(r, timeoutMs);
}

} // namespace vektest
