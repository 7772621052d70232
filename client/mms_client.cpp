/*
 * A blocking MMS client over TCP that wraps requests in presentation, session and COTP framing and
 * unwraps what comes back. The order of calls is connect, then associate, then the services, and
 * at the end conclude or release. A service encodes its request element, sends it through request
 * and exchange, checks the outcome with answered and decodes reply.service. Reports that arrive
 * while exchange waits for an answer go into unconfirmed_, where receiveUnconfirmed looks first.
 * Failing steps pass their reason to fail, which keeps it in error_.
 */
#include "mms_client.h"

#include "hal/hal_socket.h"
#include "iso/acse.h"
#include "iso/cotp.h"
#include "iso/presentation.h"
#include "iso/session.h"
#include "mms/mms_data.h"
#include "mms/mms_pdu.h"

#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vektest {

using namespace iec61850;
using namespace iec61850::ber;

namespace {

// Limit for sending, for the body of a packet once its header is in, and for the answer to a
// request.
constexpr int kTimeoutMs = 5000;
// Presentation context ids: the release request travels in the ACSE context, confirmed requests
// and conclude in the MMS one.
constexpr int64_t kAcseContext = 1;
constexpr int64_t kMmsContext = 3;
// The identifier octet of an unconfirmed PDU (reports).
constexpr uint8_t kUnconfirmedPdu = 0xA3;

// ServiceError classes of ISO 9506-2, by tag number.
const char* const kErrorClasses[] = {
    "vmd-state", "application-reference", "definition", "resource", "service",
    "service-preempt", "time-resolution", "access", "initiate", "conclude", "cancel",
    "file", "others"};

// Gives whole seconds as seconds and the rest as milliseconds: 5000 becomes "5 s", 1500 becomes
// "1500 ms". The Error case reads errno, so call this right after the failed operation, before
// another call can change it.
std::string ioText(hal::IoResult result, int timeoutMs)
{
    switch (result) {
    case hal::IoResult::Ok: return "ok";
    case hal::IoResult::Closed: return "connection closed by the server";
    case hal::IoResult::TimedOut:
        return "no answer within " + (timeoutMs % 1000 ? std::to_string(timeoutMs) + " ms"
                                                       : std::to_string(timeoutMs / 1000) + " s");
    case hal::IoResult::Error: break;
    }
    return std::string("connection failed: ") + std::strerror(errno);
}

// What a confirmed request got instead of the response it wanted.
std::string replyText(const MmsReply& reply)
{
    // The class picks a name from the table if it has one there: class 7 with code 2 reads "access
    // error 2", while class 13 lies past the last entry and is printed as a number.
    const std::string code = std::to_string(reply.errorCode);
    switch (reply.kind) {
    case MmsReply::Kind::Error:
        return reply.errorClass < sizeof kErrorClasses / sizeof kErrorClasses[0]
                   ? std::string(kErrorClasses[reply.errorClass]) + " error " + code
                   : "service error class " + std::to_string(reply.errorClass) + " code " + code;
    case MmsReply::Kind::Reject:
        return "rejected (problem type " + std::to_string(reply.errorClass) + ", code " + code + ")";
    case MmsReply::Kind::Response: return "unexpected response";
    case MmsReply::Kind::None: break;
    }
    return "no response";
}

// A domain-specific ObjectName inside an element of the given tag.
void writeNameIn(Writer& w, uint32_t tag, const std::string& domain, const std::string& item)
{
    // Elements nest through marks, and the inner one must be ended before the outer one. The
    // domain comes first and the item second, as the two strings are told apart by position alone.
    Writer::Mark outer = w.begin(tag);
    Writer::Mark m = w.begin(contextC(1));
    w.text(kVisibleString, domain);
    w.text(kVisibleString, item);
    w.end(m);
    w.end(outer);
}

// VariableSpecification name [0] { ObjectName }.
void writeVariableByName(Writer& w, const std::string& domain, const std::string& item)
{
    Writer::Mark seq = w.begin(kSequence);
    writeNameIn(w, contextC(0), domain, item);
    w.end(seq);
}

// All items share one domain. The list is written in the order of items, and a caller matches
// results to items by that order.
void writeListOfVariable(Writer& w, const std::string& domain,
                         const std::vector<std::string>& items)
{
    Writer::Mark list = w.begin(contextC(0));
    for (const std::string& item : items)
        writeVariableByName(w, domain, item);
    w.end(list);
}

// Builds the type tree by recursion, one call for each structure component. out must come in
// fresh, since components are appended and a size that is not found is left as it was.
bool parseType(const Tlv& t, MmsTypeNode& out, int depth = 0)
{
    // The outermost type has depth 0, so 21 levels are accepted; the bound keeps a deeply nested
    // reply from using up the stack.
    if (depth > 20)
        return false;
    out.tagNumber = tagNumber(t.tag);
    // A structure: an optional packed flag, then the list of components, each with an optional
    // name and its type.
    if (out.tagNumber == 2) {
        Reader r(t);
        Tlv components, item;
        if (!r.nextIf(context(0), item)) {
        } // packed, optional
        if (!r.nextIf(contextC(1), components))
            return false;
        Reader cr(components);
        while (cr.next(item)) {
            Reader ir(item);
            Tlv name, type, inner;
            MmsTypeNode c;
            if (ir.nextIf(context(0), name))
                c.name = std::string(toText(name));
            // The type sits in a wrapper of its own, so the real type element is one level further
            // in and is what the recursion gets.
            if (!ir.nextIf(contextC(1), type))
                return false;
            Reader tr(type);
            if (!tr.next(inner) || !parseType(inner, c, depth + 1))
                return false;
            out.components.push_back(std::move(c));
        }
        // next also ends the loop on malformed bytes, so failed is what tells a complete list from
        // a broken one.
        return !cr.failed();
    }
    // Floating point is constructed and holds more than one number; the first one, the total
    // width, is kept as the size.
    if (out.tagNumber == 7) {
        Reader r(t);
        Tlv width;
        return r.next(width) && toInt64(width, out.size);
    }
    // The remaining simple types carry their size as content, if they have any. Other constructed
    // types are accepted without looking inside, so they come out with a tag number and no
    // components.
    if (t.length > 0 && !isConstructed(t.tag))
        toInt64(t, out.size);
    return true;
}

// Decodes the results of a read, whether it named variables or a list. A variable the server could
// not read is still a valid entry, with a failure code in place of a value; false means that the
// response itself did not decode.
bool readResults(const Tlv& readResponse, std::vector<MmsReadResult>& out)
{
    Reader r(readResponse);
    Tlv t, results;
    r.nextIf(contextC(0), t); // the variable access echoed, when asked for
    if (!r.nextIf(contextC(1), results))
        return false;
    Reader rr(results);
    Tlv item;
    out.clear();
    while (rr.next(item)) {
        MmsReadResult result;
        // Context tag 0 marks an access error with its code as content; any other tag is taken as
        // the data itself.
        if (item.tag == context(0)) {
            int64_t code = 0;
            toInt64(item, code);
            result.failure = static_cast<int>(code);
        } else {
            result.value = mms::readData(item);
            if (!result.value)
                return false;
        }
        out.push_back(std::move(result));
    }
    return !rr.failed();
}

} // namespace

// A read wraps its variable list in one more element than a write does, hence the additional mark
// for spec.
std::vector<uint8_t> mmsReadRequest(const std::string& domain,
                                    const std::vector<std::string>& items)
{
    Writer w;
    Writer::Mark m = w.begin(contextC(4));
    Writer::Mark spec = w.begin(contextC(1));
    writeListOfVariable(w, domain, items);
    w.end(spec);
    w.end(m);
    return w.take();
}

// encodedData must already be complete MMS data with tag and length, because it is copied in as it
// is. With byListName the item names a variable list, otherwise a single variable.
std::vector<uint8_t> mmsWriteRequest(const std::string& domain, const std::string& item,
                                     const std::vector<uint8_t>& encodedData, bool byListName)
{
    Writer w;
    Writer::Mark m = w.begin(contextC(5));
    if (byListName)
        writeNameIn(w, contextC(1), domain, item);
    else
        writeListOfVariable(w, domain, {item});
    Writer::Mark data = w.begin(contextC(0));
    w.raw(encodedData);
    w.end(data);
    w.end(m);
    return w.take();
}

// service must be the whole service element including its tag; it follows the invoke id unchanged.
std::vector<uint8_t> mmsConfirmedRequest(uint32_t invokeId, const std::vector<uint8_t>& service)
{
    Writer w;
    Writer::Mark m = w.begin(mms::tag::kConfirmedRequest);
    w.unsignedInteger(kInteger, invokeId);
    w.raw(service);
    w.end(m);
    return w.take();
}

// A null domain asks for names in the scope of the whole server. continueAfter, if given, is the
// last name already received, and the server goes on behind it.
std::vector<uint8_t> mmsNameListRequest(int64_t objectClass, const std::string* domain,
                                        const std::string* continueAfter)
{
    Writer w;
    Writer::Mark m = w.begin(contextC(1));
    Writer::Mark cls = w.begin(contextC(0));
    w.integer(context(0), objectClass);
    w.end(cls);
    Writer::Mark scope = w.begin(contextC(1));
    if (domain)
        w.text(context(1), *domain);
    else
        w.null(context(0));
    w.end(scope);
    if (continueAfter)
        w.text(context(2), *continueAfter);
    w.end(m);
    return w.take();
}

// Closes the socket without a conclude or release, so a caller who wants an orderly end must ask
// for it first.
MmsTestClient::~MmsTestClient()
{
    close();
}

// Returns false in every case so that callers can return it directly. Callers may build what from
// the old error_, because the new string is complete before it is assigned here.
bool MmsTestClient::fail(const std::string& what)
{
    error_ = what;
    return false;
}

// The service tag must match as well as the kind; a response that belongs to another service is
// reported as unexpected.
bool MmsTestClient::answered(const MmsReply& reply, uint32_t serviceTag, const std::string& what)
{
    if (reply.kind == MmsReply::Kind::Response && reply.service.tag == serviceTag)
        return true;
    // Without a reply, error_ already says what went wrong below.
    return fail(what + ": " + (reply.kind == MmsReply::Kind::None ? error_ : replyText(reply)));
}

// Setting fd_ to -1 makes a second call harmless and lets connect tell afterwards whether it has a
// socket.
void MmsTestClient::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// A name may resolve to several addresses, for example one for IPv6 and one for IPv4. They are
// tried in turn until one accepts, and on failure the message gives the reason of the last one
// tried.
bool MmsTestClient::connect(const std::string& host, int port)
{
    close();
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int resolved = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (resolved != 0)
        return fail("cannot resolve " + host + ": " + gai_strerror(resolved));
    int reason = 0;
    for (addrinfo* a = list; a; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            reason = errno;
            continue;
        }
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            fd_ = fd;
            break;
        }
        // Saved before the socket is closed, as that call may change errno.
        reason = errno;
        ::close(fd);
    }
    freeaddrinfo(list);
    return fd_ >= 0 ? true
                    : fail("cannot connect to " + host + ":" + std::to_string(port) + ": " +
                           std::strerror(reason));
}

bool MmsTestClient::sendRaw(const std::vector<uint8_t>& bytes)
{
    const hal::IoResult sent = hal::sendFully(fd_, bytes.data(), bytes.size(), kTimeoutMs);
    return sent == hal::IoResult::Ok ? true : fail("send failed: " + ioText(sent, kTimeoutMs));
}

// Splits the data into frames that fit tpduSize_, which connectTransport sets from the server's
// confirmation, so that call must come first.
bool MmsTestClient::sendTsdu(const std::vector<uint8_t>& tsdu)
{
    for (const auto& frame : cotp::dataFrames(tsdu.data(), tsdu.size(), tpduSize_))
        if (!sendRaw(frame))
            return false;
    return true;
}

// Reads one TPKT packet and hands out its content without the header. timeoutMs covers the wait
// for a packet to begin; the body that follows has kTimeoutMs.
bool MmsTestClient::receiveTpdu(std::vector<uint8_t>& tpdu, int timeoutMs)
{
    uint8_t header[cotp::kTpktHeaderSize];
    hal::IoResult got = hal::readFully(fd_, header, sizeof header, timeoutMs, kTimeoutMs);
    if (got != hal::IoResult::Ok)
        return fail(ioText(got, timeoutMs));
    const size_t length = cotp::tpktLength(header);
    if (length == 0)
        return fail("bad TPKT header");
    // The length in the header counts the header too: a packet of 22 bytes with its 4-byte header
    // leaves 18 to read.
    tpdu.resize(length - cotp::kTpktHeaderSize);
    got = hal::readFully(fd_, tpdu.data(), tpdu.size(), kTimeoutMs, kTimeoutMs);
    return got == hal::IoResult::Ok ? true : fail("short TPKT: " + ioText(got, kTimeoutMs));
}

// Collects data packets until the last fragment is in. timeoutMs applies anew to each packet, so a
// message in several fragments may take longer in total.
bool MmsTestClient::receiveTsdu(std::vector<uint8_t>& tsdu, int timeoutMs)
{
    cotp::Reassembler reassembler(1 << 20);
    std::vector<uint8_t> tpdu;
    for (;;) {
        cotp::Tpdu t;
        if (!receiveTpdu(tpdu, timeoutMs))
            return false;
        if (!cotp::parseTpdu(tpdu.data(), tpdu.size(), t) || t.type != cotp::TpduType::Data)
            return fail("not a data TPDU");
        if (reassembler.add(t) == cotp::Reassembler::Result::Complete) {
            tsdu = reassembler.tsdu();
            return true;
        }
    }
}

// Reads and drops whatever still arrives until the connection ends. An error from recv, such as a
// reset, counts as closed too; false means that nothing came within timeoutMs, which starts again
// after each read.
bool MmsTestClient::waitClosed(int timeoutMs)
{
    uint8_t sink[512];
    for (;;) {
        if (hal::waitReadable(fd_, timeoutMs) != 1)
            return false;
        ssize_t n = recv(fd_, sink, sizeof sink, 0);
        if (n <= 0)
            return true;
    }
}

bool MmsTestClient::connectTransport(uint8_t tpduSizeCode)
{
    static const std::vector<uint8_t> kTsap{0x00, 0x01};
    if (!sendRaw(cotp::tpktFrame(cotp::connectRequest(0x4242, tpduSizeCode, kTsap, kTsap))))
        return false;
    std::vector<uint8_t> tpdu;
    cotp::Tpdu cc;
    if (!receiveTpdu(tpdu, kTimeoutMs))
        return fail("no transport connection: " + error_);
    if (!cotp::parseTpdu(tpdu.data(), tpdu.size(), cc) || cc.type != cotp::TpduType::ConnectConfirm)
        return fail("no transport connection: the server did not confirm it");
    // A confirmation without a size parameter means the default of 128 bytes. The size the server
    // confirmed counts, not the one that was asked for.
    tpduSize_ = cotp::sizeFromCode(cc.sizeCode ? cc.sizeCode : cotp::kSizeCode128);
    return true;
}

// Needs an open socket from connect. The transport connection comes first; then the MMS initiate
// request travels inside the ACSE request, that inside the presentation connect, and that inside
// the session connect. The answer is unwrapped in the reverse order, and its MMS parameters end up
// in negotiated_.
bool MmsTestClient::associate(uint32_t maxPduSize, uint8_t tpduSizeCode)
{
    if (!connectTransport(tpduSizeCode))
        return false;

    const std::vector<uint8_t> aarq = acse::aarq(kMmsContext, mms::initiateRequest(maxPduSize));
    if (!sendTsdu(session::connect(presentation::connectRequest(aarq))))
        return false;
    std::vector<uint8_t> tsdu;
    session::Spdu accept;
    presentation::Pdv pdv;
    acse::Association aare;
    int64_t result = -1;
    if (!receiveTsdu(tsdu))
        return fail("no association: " + error_);
    if (!session::parse(tsdu.data(), tsdu.size(), accept) ||
        accept.si != static_cast<uint8_t>(session::SpduType::Accept) ||
        !presentation::parseAccept(accept.userData, accept.userDataLength, pdv) ||
        !acse::parseAare(pdv.data, pdv.length, aare, result))
        return fail("no association: the server did not accept it");
    // Accepted session and presentation layers do not yet mean an association: ACSE carries its
    // own result, and 0 is the one that accepts.
    if (result != 0)
        return fail("association rejected by the server");
    if (!mms::parseInitiateResponse(aare.userData, aare.userDataLength, negotiated_))
        return fail("no association: no MMS initiate response");
    return true;
}

bool MmsTestClient::receiveMmsPdu(std::vector<uint8_t>& pdu, int timeoutMs)
{
    std::vector<uint8_t> tsdu;
    session::Spdu spdu;
    presentation::Pdv pdv;
    if (!receiveTsdu(tsdu, timeoutMs))
        return false;
    if (!session::parse(tsdu.data(), tsdu.size(), spdu) ||
        spdu.si != static_cast<uint8_t>(session::SpduType::DataTransfer) ||
        !presentation::parseUserData(spdu.userData, spdu.userDataLength, pdv))
        return fail("the server sent something else than MMS data");
    // Copied out because tsdu is local to this call, while the caller goes on using the bytes.
    pdu.assign(pdv.data, pdv.data + pdv.length);
    return true;
}

// Reports put aside by exchange are older than those still on the line, so they are handed out
// first and the order of arrival is kept. Once the queue is empty it reads from the socket and
// drops any PDU that is not a report; timeoutMs starts again after each one.
bool MmsTestClient::receiveUnconfirmed(std::vector<uint8_t>& mmsPdu, int timeoutMs)
{
    if (!unconfirmed_.empty()) {
        mmsPdu = std::move(unconfirmed_.front());
        unconfirmed_.pop_front();
        return true;
    }
    for (;;) {
        if (!receiveMmsPdu(mmsPdu, timeoutMs))
            return false;
        if (!mmsPdu.empty() && mmsPdu[0] == kUnconfirmedPdu)
            return true;
    }
}

// Sends one PDU and waits for the first PDU that is not a report. The kind stays None if sending,
// receiving or decoding fails, and is set once the part that gives it meaning has been found.
MmsReply MmsTestClient::exchange(const std::vector<uint8_t>& mmsPdu)
{
    MmsReply reply;
    if (!sendTsdu(session::dataTransfer(presentation::userData(kMmsContext, mmsPdu))))
        return reply;
    for (;;) {
        if (!receiveMmsPdu(reply.pdu, kTimeoutMs))
            return reply;
        if (reply.pdu.empty() || reply.pdu[0] != kUnconfirmedPdu)
            break;
        // A report may arrive between request and answer. It is kept for receiveUnconfirmed, and
        // the wait for the answer starts over.
        unconfirmed_.push_back(std::move(reply.pdu));
    }
    Tlv top;
    size_t consumed = 0;
    if (!decodeOne(reply.pdu.data(), reply.pdu.size(), top, consumed))
        return reply;
    Reader r(top);
    Tlv t;
    if (top.tag == mms::tag::kConfirmedResponse) {
        r.next(t); // invoke id
        if (r.next(reply.service))
            reply.kind = MmsReply::Kind::Response;
    } else if (top.tag == mms::tag::kConfirmedError) {
        Tlv se, cls, code;
        r.next(t);
        // The error sits two levels down: the service error holds the class element, and in that
        // the tag gives the class and the content the code.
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
        // The invoke id is optional in a reject. The element after it has the problem type as its
        // tag and the problem code as its content.
        r.nextIf(context(0), t);
        if (r.next(t)) {
            reply.kind = MmsReply::Kind::Reject;
            reply.errorClass = tagNumber(t.tag);
            toInt64(t, reply.errorCode);
        }
    } else if (top.tag == mms::tag::kConcludeResponse) {
        reply.kind = MmsReply::Kind::Response;
        // A conclude response has no invoke id and no inner service, so the PDU itself serves as
        // the service element.
        reply.service = top;
    }
    return reply;
}

MmsReply MmsTestClient::request(const std::vector<uint8_t>& serviceElement)
{
    return exchange(mmsConfirmedRequest(nextInvokeId(), serviceElement));
}

bool MmsTestClient::identify(std::string& vendor, std::string& model, std::string& revision)
{
    // Context tag 2 with an empty body. The response uses the same tag number but is constructed,
    // which is why contextC(2) is expected and not the request's own octet.
    MmsReply reply = request({0x82, 0x00});
    if (!answered(reply, contextC(2), "identify"))
        return false;
    Reader r(reply.service);
    Tlv v, m, rev;
    if (!r.nextIf(context(0), v) || !r.nextIf(context(1), m) || !r.nextIf(context(2), rev))
        return fail("bad identify response");
    vendor = std::string(toText(v));
    model = std::string(toText(m));
    revision = std::string(toText(rev));
    return true;
}

bool MmsTestClient::status(int64_t& logical, int64_t& physical)
{
    // Context tag 0 with a one-byte boolean, false. The answer is constructed under the same
    // number.
    MmsReply reply = request({0x80, 0x01, 0x00});
    if (!answered(reply, contextC(0), "status"))
        return false;
    Reader r(reply.service);
    Tlv l, p;
    return r.nextIf(context(0), l) && toInt64(l, logical) && r.nextIf(context(1), p) &&
           toInt64(p, physical);
}

// Fetches the names page by page, going on from the last name received. If 250 names come 100 at a
// time, three requests are sent, the third answer clears moreFollows and pages gets 3. After a
// failure names may hold the pages read so far.
bool MmsTestClient::getNameList(NameClass cls, const std::string& domain,
                                std::vector<std::string>& names, int* pages)
{
    // Indexed by the value of the enumerator, so the order must follow NameClass.
    static const int64_t kClass[] = {9, 0, 2, 8};
    const int64_t objectClass = kClass[static_cast<int>(cls)];
    const std::string* scope = cls == NameClass::Domains ? nullptr : &domain;
    names.clear();
    int count = 0;
    for (bool more = true; more;) {
        const std::string last = names.empty() ? std::string() : names.back();
        MmsReply reply = request(mmsNameListRequest(objectClass, scope,
                                                    names.empty() ? nullptr : &last));
        ++count;
        if (!answered(reply, contextC(1), "name list"))
            return false;
        Reader r(reply.service);
        Tlv list, name, follows;
        if (!r.nextIf(contextC(0), list))
            return fail("bad name list");
        Reader lr(list);
        size_t before = names.size();
        while (lr.nextIf(kVisibleString, name))
            names.emplace_back(toText(name));
        // moreFollows defaults to true when the server leaves it out, so a missing field means
        // another request.
        more = true;
        if (r.nextIf(context(1), follows))
            toBool(follows, more);
        // Without a new name the next request would repeat the last one and the loop might not
        // end. An empty last page is fine, because there more is false.
        if (more && names.size() == before)
            return fail("moreFollows without names");
    }
    if (pages)
        *pages = count;
    return true;
}

bool MmsTestClient::getVariableAccessAttributes(const std::string& domain,
                                                const std::string& item, MmsTypeNode& type)
{
    Writer w;
    Writer::Mark m = w.begin(contextC(6));
    writeNameIn(w, contextC(0), domain, item);
    w.end(m);
    MmsReply reply = request(w.bytes());
    if (!answered(reply, contextC(6), "access attributes"))
        return false;
    Reader r(reply.service);
    Tlv deletable, td, inner;
    if (!r.nextIf(context(0), deletable) || !r.nextIf(contextC(2), td))
        return fail("bad access attributes");
    Reader tr(td);
    // Cleared because parseType appends components, and a reused object would keep those of an
    // earlier call.
    type = MmsTypeNode{};
    return tr.next(inner) && parseType(inner, type) ? true : fail("bad type description");
}

// Lists the members of a named variable list in the server's order, each as "domain/item". A
// malformed entry ends the call with false, leaving the members read before it in the vector.
bool MmsTestClient::getNamedVariableListAttributes(const std::string& domain,
                                                   const std::string& item,
                                                   std::vector<std::string>& members)
{
    Writer w;
    writeNameIn(w, contextC(12), domain, item);
    MmsReply reply = request(w.bytes());
    if (!answered(reply, contextC(12), "list attributes"))
        return false;
    Reader r(reply.service);
    Tlv t, list, entry;
    r.nextIf(context(0), t);
    if (!r.nextIf(contextC(1), list))
        return fail("bad list attributes");
    members.clear();
    Reader lr(list);
    while (lr.next(entry)) {
        Reader er(entry);
        Tlv spec, name, dom, it;
        if (!er.nextIf(contextC(0), spec))
            return fail("bad member");
        Reader sr(spec);
        if (!sr.nextIf(contextC(1), name))
            return fail("bad member name");
        Reader nr(name);
        if (!nr.next(dom) || !nr.next(it))
            return fail("bad member name");
        members.push_back(std::string(toText(dom)) + "/" + std::string(toText(it)));
    }
    return true;
}

// Reads a single variable through readMany. If the request fails or the number of results is not
// one, a default MmsReadResult comes back.
MmsReadResult MmsTestClient::read(const std::string& domain, const std::string& item)
{
    std::vector<MmsReadResult> results;
    if (!readMany(domain, {item}, results) || results.size() != 1)
        return MmsReadResult{};
    return std::move(results.front());
}

bool MmsTestClient::readMany(const std::string& domain, const std::vector<std::string>& items,
                             std::vector<MmsReadResult>& results)
{
    MmsReply reply = request(mmsReadRequest(domain, items));
    if (!answered(reply, contextC(4), "read"))
        return false;
    return readResults(reply.service, results) ? true : fail("bad read response");
}

// Asks for all members of a named list with one name; the results come without member names, so
// getNamedVariableListAttributes is needed to tell which is which.
bool MmsTestClient::readList(const std::string& domain, const std::string& item,
                             std::vector<MmsReadResult>& results)
{
    Writer w;
    Writer::Mark m = w.begin(contextC(4));
    Writer::Mark spec = w.begin(contextC(1));
    writeNameIn(w, contextC(1), domain, item);
    w.end(spec);
    w.end(m);
    MmsReply reply = request(w.bytes());
    if (!answered(reply, contextC(4), "read"))
        return false;
    return readResults(reply.service, results) ? true : fail("bad read response");
}

// Returns -1 when the server accepted the write, the server's access error code when it refused
// this variable, and -2 when there was no usable answer. A code of 0 is therefore an error and not
// success.
int MmsTestClient::write(const std::string& domain, const std::string& item,
                         const MmsValue& value)
{
    Writer data;
    mms::writeData(data, value);
    MmsReply reply = request(mmsWriteRequest(domain, item, data.bytes(), false));
    if (!answered(reply, contextC(5), "write"))
        return -2;
    Reader r(reply.service);
    Tlv result;
    if (!r.next(result))
        return -2;
    if (result.tag == context(1))
        return -1;
    int64_t code = -2;
    toInt64(result, code);
    return static_cast<int>(code);
}

// Sends the bare conclude PDU through exchange, not request, since it carries no invoke id. The
// socket stays open.
bool MmsTestClient::conclude()
{
    MmsReply reply = exchange({0x8B, 0x00});
    return reply.kind == MmsReply::Kind::Response && reply.service.tag == mms::tag::kConcludeResponse;
}

// Ends the association with an ACSE release inside a session FINISH and closes the socket once the
// server has confirmed it. If that fails the socket stays open until close, connect or the
// destructor.
bool MmsTestClient::release()
{
    if (!sendTsdu(session::finish(presentation::userData(kAcseContext, acse::rlrq()))))
        return false;
    std::vector<uint8_t> tsdu;
    session::Spdu spdu;
    presentation::Pdv pdv;
    // Reports may still come ahead of the DISCONNECT.
    do {
        if (!receiveTsdu(tsdu))
            return fail("no release: " + error_);
        if (!session::parse(tsdu.data(), tsdu.size(), spdu))
            return fail("no RLRE");
    } while (spdu.si == static_cast<uint8_t>(session::SpduType::DataTransfer));
    if (spdu.si != static_cast<uint8_t>(session::SpduType::Disconnect) || !spdu.userData ||
        !presentation::parseUserData(spdu.userData, spdu.userDataLength, pdv) ||
        acse::typeOf(pdv.data, pdv.length) != acse::ApduType::Rlre)
        return fail("no RLRE");
    close();
    return true;
}

} // namespace vektest
