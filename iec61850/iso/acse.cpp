/*
 * Builds and parses the association control messages that wrap MMS payloads. Both parsers share
 * one routine, which strips the application tag, walks the fields in whatever order they come and
 * descends into the user information, leaving the payload as a pointer into the caller's buffer.
 * The builders share helpers that nest elements through Writer marks and hand back the finished
 * octets. No state is kept between calls, so the order of associate, release and abort is the
 * caller's to keep.
 */
#include "iso/acse.h"

#include "iso/ber.h"

namespace iec61850::acse {

using namespace ber;

const std::vector<uint32_t> kMmsApplicationContext{1, 0, 9506, 2, 3};

namespace {

constexpr uint32_t kAarq = applicationC(0);
constexpr uint32_t kAare = applicationC(1);
constexpr uint32_t kRlrq = applicationC(2);
constexpr uint32_t kRlre = applicationC(3);
constexpr uint32_t kAbrt = applicationC(4);
// Context tags have meaning only inside their parent, so equal values recur below: context(0) is a
// version, a release reason or an abort source depending on the enclosing APDU.
constexpr uint32_t kProtocolVersion = context(0);
constexpr uint32_t kApplicationContextName = contextC(1);
constexpr uint32_t kResult = contextC(2);
constexpr uint32_t kResultSourceDiagnostic = contextC(3);
constexpr uint32_t kServiceUser = contextC(1);
constexpr uint32_t kUserInformation = contextC(30);
constexpr uint32_t kReleaseReason = context(0);
constexpr uint32_t kAbortSource = context(0);
constexpr uint32_t kSingleAsn1Type = contextC(0);
constexpr uint8_t kVersion1Bits[] = {0x80};
constexpr int64_t kAccepted = 0;
constexpr int64_t kRejectedPermanent = 1;
constexpr int64_t kDiagnosticNull = 0;
constexpr int64_t kDiagnosticNoReason = 1;
constexpr int64_t kDiagnosticContextNotSupported = 2;
constexpr int64_t kReleaseNormal = 0;
constexpr int64_t kAbortByProvider = 1;

// Fills the payload fields of out from the first EXTERNAL; later ones are not looked at. userData
// points into the parsed buffer, which must therefore outlive the Association.
bool parseUserInformation(const Tlv& info, Association& out)
{
    Reader r(info);
    Tlv external;
    if (!r.nextIf(kExternal, external))
        return false;
    Reader e(external);
    Tlv t;
    // The result can be ignored because nextIf() consumes nothing when another element is coming.
    e.nextIf(kObjectId, t); // direct reference, optional
    // Without this integer userContextId keeps its default of -1; one that is present but does not
    // fit fails the parse.
    if (e.nextIf(kInteger, t) && !toInt64(t, out.userContextId))
        return false;
    Tlv value;
    if (!e.nextIf(kSingleAsn1Type, value) || !e.atEnd())
        return false;
    out.userData = value.value;
    out.userDataLength = value.length;
    return true;
}

bool parseContextName(const Tlv& name, Association& out)
{
    Reader r(name);
    Tlv oid;
    return r.nextIf(kObjectId, oid) && toOid(oid, out.applicationContext);
}

// The fields of AARQ and AARE that both parse; result goes to result
// when that pointer is set.
bool parseAssociationApdu(const uint8_t* data, size_t size, uint32_t tag, Association& out,
                          int64_t* result)
{
    // Clears whatever an earlier parse left, so absent optional fields read as their defaults.
    out = Association{};
    Reader top(data, size);
    Tlv apdu;
    // Exactly one element must fill the buffer; trailing octets are refused.
    if (!top.nextIf(tag, apdu) || !top.atEnd())
        return false;
    Reader r(apdu);
    Tlv t;
    bool haveContext = false;
    while (r.next(t)) {
        if (t.tag == kApplicationContextName) {
            if (!parseContextName(t, out))
                return false;
            haveContext = true;
        } else if (t.tag == kUserInformation) {
            if (!parseUserInformation(t, out))
                return false;
        } else if (t.tag == kResult && result) {
            Reader rr(t);
            Tlv v;
            if (!rr.nextIf(kInteger, v) || !toInt64(v, *result))
                return false;
        }
        // Titles, qualifiers, requirements and authentication are not used:
        // associations are not authenticated.
    }
    // next() returns false both at the end and on a malformed element; failed() tells the two
    // apart. The context name is mandatory, whereas missing user information passes and leaves
    // userData null.
    return !r.failed() && haveContext;
}

void writeUserInformation(Writer& w, int64_t contextId, const std::vector<uint8_t>& userData)
{
    Writer::Mark info = w.begin(kUserInformation);
    Writer::Mark external = w.begin(kExternal);
    w.integer(kInteger, contextId);
    Writer::Mark value = w.begin(kSingleAsn1Type);
    w.raw(userData);
    w.end(value);
    w.end(external);
    w.end(info);
}

// A null userData leaves the user information out, and mmsContextId is then unused.
std::vector<uint8_t> aare(int64_t result, int64_t diagnostic, int64_t mmsContextId,
                          const std::vector<uint8_t>* userData)
{
    Writer w;
    Writer::Mark apdu = w.begin(kAare);
    // One bit is sent, so the contents are 07 80: seven unused bits, then the bit itself in the
    // top position.
    w.bitString(kProtocolVersion, kVersion1Bits, 1);
    Writer::Mark name = w.begin(kApplicationContextName);
    w.oid(kObjectId, kMmsApplicationContext);
    w.end(name);
    Writer::Mark res = w.begin(kResult);
    w.integer(kInteger, result);
    w.end(res);
    // The diagnostic is a choice: the inner tag says which side gives it, and the integer sits
    // inside that.
    Writer::Mark diag = w.begin(kResultSourceDiagnostic);
    Writer::Mark user = w.begin(kServiceUser);
    w.integer(kInteger, diagnostic);
    w.end(user);
    w.end(diag);
    if (userData)
        writeUserInformation(w, mmsContextId, *userData);
    w.end(apdu);
    return w.take();
}

// Wraps one integer in an APDU; rlrq(), for instance, yields 62 03 80 01 00.
std::vector<uint8_t> shortApdu(uint32_t tag, uint32_t fieldTag, int64_t value)
{
    Writer w;
    Writer::Mark apdu = w.begin(tag);
    w.integer(fieldTag, value);
    w.end(apdu);
    return w.take();
}

} // namespace

ApduType typeOf(const uint8_t* data, size_t size)
{
    Tlv t;
    size_t consumed = 0;
    // Only the outer element is checked here; its contents may still fail in the parser.
    if (!decodeOne(data, size, t, consumed) || consumed != size)
        return ApduType::Unknown;
    switch (t.tag) {
    case kAarq:
        return ApduType::Aarq;
    case kAare:
        return ApduType::Aare;
    case kRlrq:
        return ApduType::Rlrq;
    case kRlre:
        return ApduType::Rlre;
    case kAbrt:
        return ApduType::Abrt;
    default:
        return ApduType::Unknown;
    }
}

bool parseAarq(const uint8_t* data, size_t size, Association& out)
{
    return parseAssociationApdu(data, size, kAarq, out, nullptr);
}

bool parseAare(const uint8_t* data, size_t size, Association& out, int64_t& result)
{
    // Starting from -1 makes an AARE without a result field fail the final test. A refusal still
    // parses and returns true, so callers must look at result as well.
    result = -1;
    return parseAssociationApdu(data, size, kAare, out, &result) && result >= 0;
}

std::vector<uint8_t> aareAccepted(int64_t mmsContextId, const std::vector<uint8_t>& userData)
{
    return aare(kAccepted, kDiagnosticNull, mmsContextId, &userData);
}

std::vector<uint8_t> aareContextNotSupported()
{
    // The context id 0 is a filler that is never written, since there is no user data.
    return aare(kRejectedPermanent, kDiagnosticContextNotSupported, 0, nullptr);
}

std::vector<uint8_t> aareRejected(int64_t mmsContextId, const std::vector<uint8_t>& userData)
{
    return aare(kRejectedPermanent, kDiagnosticNoReason, mmsContextId, &userData);
}

std::vector<uint8_t> rlre()
{
    return shortApdu(kRlre, kReleaseReason, kReleaseNormal);
}

std::vector<uint8_t> abrt()
{
    return shortApdu(kAbrt, kAbortSource, kAbortByProvider);
}

std::vector<uint8_t> aarq(int64_t mmsContextId, const std::vector<uint8_t>& userData)
{
    Writer w;
    Writer::Mark apdu = w.begin(kAarq);
    Writer::Mark name = w.begin(kApplicationContextName);
    w.oid(kObjectId, kMmsApplicationContext);
    w.end(name);
    writeUserInformation(w, mmsContextId, userData);
    w.end(apdu);
    return w.take();
}

std::vector<uint8_t> rlrq()
{
    return shortApdu(kRlrq, kReleaseReason, kReleaseNormal);
}

} // namespace iec61850::acse
