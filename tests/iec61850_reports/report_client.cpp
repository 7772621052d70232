#include "report_client.h"

#include "iso/ber.h"
#include "iso/presentation.h"
#include "iso/session.h"
#include "mms/mms_data.h"
#include "mms/mms_pdu.h"

#include <chrono>

namespace vektest {

using namespace iec61850;
using namespace iec61850::ber;

namespace {

constexpr int64_t kMmsContext = 3;

std::vector<bool> bitsOf(const MmsValue* v)
{
    std::vector<bool> out;
    if (v && v->type() == MMS_BIT_STRING)
        for (int i = 0; i < v->bitCount(); ++i)
            out.push_back(v->getBit(i));
    return out;
}

bool bit(const std::vector<bool>& b, size_t n) { return n < b.size() && b[n]; }

int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The report fields of IEC 61850-8-1, in their order, as OptFlds selects.
bool parseReportFields(ReceivedReport& r)
{
    size_t i = 0;
    auto next = [&]() -> const MmsValue* { return i < r.results.size() ? r.results[i++].get() : nullptr; };
    const MmsValue* v = next();
    if (!v || v->type() != MMS_VISIBLE_STRING)
        return false;
    r.rptId = v->text();
    r.optFlds = bitsOf(next());
    if (r.optFlds.size() != 10)
        return false;
    if (bit(r.optFlds, 1) && (v = next()))
        r.sqNum = v->getUnsigned();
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
    size_t included = 0;
    for (bool b : r.inclusion)
        included += b;
    if (bit(r.optFlds, 5))
        for (size_t k = 0; k < included; ++k)
            if ((v = next()))
                r.references.push_back(v->text());
    for (size_t k = 0; k < included; ++k)
        if ((v = next()))
            r.values.push_back(v);
    if (bit(r.optFlds, 3))
        for (size_t k = 0; k < included; ++k)
            r.reasons.push_back(bitsOf(next()));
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

bool ReportClient::receiveMms(std::vector<uint8_t>& pdu, int timeoutMs)
{
    std::vector<uint8_t> tsdu;
    session::Spdu spdu;
    presentation::Pdv pdv;
    if (!client_->receiveTsdu(tsdu, timeoutMs) || !session::parse(tsdu.data(), tsdu.size(), spdu) ||
        spdu.si != static_cast<uint8_t>(session::SpduType::DataTransfer) ||
        !presentation::parseUserData(spdu.userData, spdu.userDataLength, pdv))
        return false;
    pdu.assign(pdv.data, pdv.data + pdv.length);
    return true;
}

MmsReply ReportClient::request(const std::vector<uint8_t>& serviceElement)
{
    MmsReply reply;
    const std::vector<uint8_t> pdu =
        mmsConfirmedRequest(client_->nextInvokeId(), serviceElement);
    if (!client_->sendTsdu(session::dataTransfer(presentation::userData(kMmsContext, pdu))))
        return reply;
    const int64_t deadline = nowMs() + 10000;
    std::vector<uint8_t> in;
    while (nowMs() < deadline && receiveMms(in, int(deadline - nowMs()))) {
        if (!in.empty() && in[0] == 0xA3) {
            unconfirmed_.push_back(in);
            continue;
        }
        reply.pdu = in;
        Tlv top;
        size_t consumed = 0;
        if (!decodeOne(reply.pdu.data(), reply.pdu.size(), top, consumed))
            return reply;
        Reader r(top);
        Tlv t;
        if (top.tag == mms::tag::kConfirmedResponse) {
            r.next(t);
            if (r.next(reply.service))
                reply.kind = MmsReply::Kind::Response;
        } else if (top.tag == mms::tag::kConfirmedError) {
            Tlv se, cls, code;
            r.next(t);
            if (r.nextIf(contextC(2), se)) {
                Reader sr(se);
                if (sr.nextIf(contextC(0), cls)) {
                    Reader cr(cls);
                    if (cr.next(code)) {
                        reply.kind = MmsReply::Kind::Error;
                        reply.errorClass = tagNumber(code.tag);
                        toInt64(code, reply.errorCode);
                    }
                }
            }
        } else if (top.tag == mms::tag::kReject) {
            reply.kind = MmsReply::Kind::Reject;
        }
        return reply;
    }
    return reply;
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
    if (!rr.next(first))
        return nullptr;
    return mms::readData(first);
}

bool ReportClient::nextReport(ReceivedReport& out, int timeoutMs)
{
    std::vector<uint8_t> pdu;
    if (!unconfirmed_.empty()) {
        pdu = std::move(unconfirmed_.front());
        unconfirmed_.pop_front();
    } else {
        const int64_t deadline = nowMs() + timeoutMs;
        for (;;) {
            if (nowMs() >= deadline || !receiveMms(pdu, int(deadline - nowMs())))
                return false;
            if (!pdu.empty() && pdu[0] == 0xA3)
                break;
        }
    }
    return decodeInformationReport(pdu, out);
}

bool ReportClient::quietFor(int timeoutMs)
{
    ReceivedReport r;
    return !nextReport(r, timeoutMs);
}

} // namespace vektest
