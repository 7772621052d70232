/*
 * Encodes and decodes the Initiate exchange for both sides. As server, answerInitiate reads the
 * proposal in its fixed order, caps the four numbers at the local limits, stores them and builds
 * the response from the stored values. As client, initiateRequest offers the local limits with a
 * PDU size from the caller, and parseInitiateResponse takes over the numbers the server returned.
 * Both directions announce the same services and parameters through writeDetail.
 */
#include "mms/mms_initiate.h"

#include "mms/mms_pdu.h"

#include <algorithm>

namespace iec61850::mms {

using namespace ber;

namespace {

constexpr uint32_t kLocalDetail = context(0);
constexpr uint32_t kMaxOutstandingCalling = context(1);
constexpr uint32_t kMaxOutstandingCalled = context(2);
constexpr uint32_t kNestingLevel = context(3);
constexpr uint32_t kDetail = contextC(4);
// Numbers 0 to 2 are used again here because these tags stand inside the detail element, where
// numbering starts afresh.
constexpr uint32_t kVersion = context(0);
constexpr uint32_t kParameterCbb = context(1);
constexpr uint32_t kServicesSupported = context(2);
constexpr int64_t kVersionNumber = 1;
// The smallest PDU size that still carries a useful response.
constexpr int64_t kMinPduSize = 64;

// str1, str2, vnam, vlis: no alternate access (valt), which reads and
// writes refuse.
constexpr uint8_t kParameterCbbBits[] = {0xE1, 0x00};
// Eleven bits in two octets leave the last five bits of the second unused.
constexpr int kParameterCbbCount = 11;

// ServiceSupportOptions bits: status 0, getNameList 1, identify 2, read 4,
// write 5, getVariableAccessAttributes 6, defineNamedVariableList 11,
// getNamedVariableListAttributes 12, deleteNamedVariableList 13, fileOpen
// 72, fileRead 73, fileClose 74, fileDelete 76, fileDirectory 77,
// informationReport 79, conclude 83.
constexpr int kServicesCount = 85;
constexpr int kServiceBits[] = {0, 1, 2, 4, 5, 6, 11, 12, 13, 72, 73, 74, 76, 77, 79, 83};

std::vector<uint8_t> servicesSupported()
{
    // 85 bits take (85 + 7) / 8 = 11 octets.
    std::vector<uint8_t> bits((kServicesCount + 7) / 8, 0);
    // Bit 0 is the highest bit of the first octet. Bit 11 lands in octet 11 / 8 = 1 with the mask
    // 0x80 >> 3 = 0x10.
    for (int b : kServiceBits)
        bits[b / 8] |= static_cast<uint8_t>(0x80 >> (b % 8));
    return bits;
}

std::vector<uint8_t> initiateError(const ServiceError& e)
{
    Writer w;
    writeServiceError(w, tag::kInitiateError, e);
    return w.take();
}

bool readInt(Reader& r, uint32_t t, int64_t& out)
{
    Tlv e;
    return r.nextIf(t, e) && toInt64(e, out);
}

void writeDetail(Writer& w, const std::vector<uint8_t>& services)
{
    Writer::Mark detail = w.begin(kDetail);
    w.integer(kVersion, kVersionNumber);
    w.bitString(kParameterCbb, kParameterCbbBits, kParameterCbbCount);
    w.bitString(kServicesSupported, services.data(), kServicesCount);
    w.end(detail);
}

} // namespace

bool answerInitiate(const uint8_t* pdu, size_t size, Negotiated& out,
                    std::vector<uint8_t>& response)
{
    Reader top(pdu, size);
    Tlv request;
    if (!top.nextIf(tag::kInitiateRequest, request) || !top.atEnd()) {
        response = initiateError(error::kInitiateOther);
        return false;
    }
    Reader r(request);
    // Local detail and nesting level are optional and keep these defaults when absent. The zeros
    // are no defaults: both counts must be present.
    int64_t localDetail = kMaxPduSize, calling = 0, called = 0, nesting = kMaxNestingLevel;
    Tlv t;
    // Each step takes the next element only if its tag fits, so the order of the tests is the
    // order of the elements in the PDU. An optional element that is present but unreadable fails
    // the request, and the detail must come last.
    if ((r.nextIf(kLocalDetail, t) && !toInt64(t, localDetail)) ||
        !readInt(r, kMaxOutstandingCalling, calling) || !readInt(r, kMaxOutstandingCalled, called) ||
        (r.nextIf(kNestingLevel, t) && !toInt64(t, nesting)) || !r.nextIf(kDetail, t) ||
        !r.atEnd() || calling < 1 || called < 1 || nesting < 0) {
        response = initiateError(error::kInitiateOther);
        return false;
    }
    // Tested apart from the malformed cases because it is answered with a more specific error.
    if (localDetail < kMinPduSize) {
        response = initiateError(error::kMaxSegmentInsufficient);
        return false;
    }
    // The minimum is taken in 64 bits before narrowing, so a huge proposal cannot wrap: 100000
    // becomes 65000, while 30000 stays.
    out.maxPduSize = static_cast<uint32_t>(std::min<int64_t>(localDetail, kMaxPduSize));
    out.maxOutstandingCalling = static_cast<int>(std::min<int64_t>(calling, kMaxServicesOutstanding));
    out.maxOutstandingCalled = static_cast<int>(std::min<int64_t>(called, kMaxServicesOutstanding));
    out.nestingLevel = static_cast<int>(std::min<int64_t>(nesting, kMaxNestingLevel));

    Writer w;
    Writer::Mark m = w.begin(tag::kInitiateResponse);
    // The response carries the capped values, so the peer learns the same limits that were stored
    // in out.
    w.integer(kLocalDetail, out.maxPduSize);
    w.integer(kMaxOutstandingCalling, out.maxOutstandingCalling);
    w.integer(kMaxOutstandingCalled, out.maxOutstandingCalled);
    w.integer(kNestingLevel, out.nestingLevel);
    writeDetail(w, servicesSupported());
    w.end(m);
    response = w.take();
    return true;
}

std::vector<uint8_t> initiateRequest(uint32_t maxPduSize)
{
    Writer w;
    Writer::Mark m = w.begin(tag::kInitiateRequest);
    w.integer(kLocalDetail, maxPduSize);
    w.integer(kMaxOutstandingCalling, kMaxServicesOutstanding);
    w.integer(kMaxOutstandingCalled, kMaxServicesOutstanding);
    w.integer(kNestingLevel, kMaxNestingLevel);
    writeDetail(w, servicesSupported());
    w.end(m);
    return w.take();
}

bool parseInitiateResponse(const uint8_t* pdu, size_t size, Negotiated& out)
{
    Reader top(pdu, size);
    Tlv response;
    if (!top.nextIf(tag::kInitiateResponse, response))
        return false;
    Reader r(response);
    int64_t localDetail = kMaxPduSize, calling = 0, called = 0, nesting = kMaxNestingLevel;
    Tlv t;
    if ((r.nextIf(kLocalDetail, t) && !toInt64(t, localDetail)) ||
        !readInt(r, kMaxOutstandingCalling, calling) || !readInt(r, kMaxOutstandingCalled, called))
        return false;
    if (r.nextIf(kNestingLevel, t))
        toInt64(t, nesting);
    // out is written only after the checks above, so a refused response leaves the caller's values
    // as they were.
    out.maxPduSize = static_cast<uint32_t>(localDetail);
    out.maxOutstandingCalling = static_cast<int>(calling);
    out.maxOutstandingCalled = static_cast<int>(called);
    out.nestingLevel = static_cast<int>(nesting);
    return true;
}

} // namespace iec61850::mms
