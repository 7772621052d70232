/*
 * Encodes and decodes TPKT packets and the class 0 transport TPDUs inside them. On receipt,
 * tpktLength sizes the packet from its four header octets, parseTpdu decodes the octets after
 * them, and Reassembler joins data TPDUs into a TSDU. The connect, disconnect and error builders
 * return a bare TPDU that still needs tpktFrame, whereas dataFrames returns finished packets. A
 * parsed data TPDU borrows the receive buffer, which must therefore stay unchanged until
 * Reassembler::add has copied from it.
 */
#include "iso/cotp.h"

#include <algorithm>

namespace iec61850::cotp {

namespace {

constexpr uint8_t kCodeCR = 0xE0;
constexpr uint8_t kCodeCC = 0xD0;
constexpr uint8_t kCodeDR = 0x80;
constexpr uint8_t kCodeDT = 0xF0;
constexpr uint8_t kCodeER = 0x70;
constexpr uint8_t kParamTpduSize = 0xC0;
constexpr uint8_t kParamCallingTsap = 0xC1;
constexpr uint8_t kParamCalledTsap = 0xC2;
// Shares its value with kParamCallingTsap; the TPDU type decides which meaning applies, and
// parseParameters is used for CR and CC alone.
constexpr uint8_t kParamInvalidTpdu = 0xC1;
constexpr uint8_t kEndOfTsdu = 0x80;

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void putParam(std::vector<uint8_t>& out, uint8_t code, const std::vector<uint8_t>& value)
{
    // An empty value drops the whole parameter, so callers can pass an absent TSAP without testing
    // it. The length field is one octet, hence the upper bound.
    if (value.empty() || value.size() > 255)
        return;
    out.push_back(code);
    out.push_back(static_cast<uint8_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}

// Variable part of CR and CC: parameter code, length, value.
bool parseParameters(const uint8_t* p, size_t size, Tpdu& out)
{
    size_t i = 0;
    while (i < size) {
        // i never exceeds size, so comparing against the remainder cannot wrap, whereas a sum such
        // as i + len would need its own overflow check.
        if (size - i < 2)
            return false;
        const uint8_t code = p[i];
        const size_t len = p[i + 1];
        i += 2;
        if (len > size - i)
            return false;
        const uint8_t* v = p + i;
        switch (code) {
        case kParamTpduSize:
            if (len != 1)
                return false;
            // Stored unchecked; negotiateSizeCode judges the range later.
            out.sizeCode = v[0];
            break;
        case kParamCallingTsap:
            out.callingTsap.assign(v, v + len);
            break;
        case kParamCalledTsap:
            out.calledTsap.assign(v, v + len);
            break;
        default: // other parameters (checksum, version, ...) are not for class 0
            break;
        }
        i += len;
    }
    return true;
}

std::vector<uint8_t> withLengthIndicator(std::vector<uint8_t> body)
{
    // The size is taken before the insertion, so the indicator counts the octets after itself.
    // Bodies must stay within 254 octets, since parseTpdu refuses an indicator of 255.
    body.insert(body.begin(), static_cast<uint8_t>(body.size()));
    return body;
}

} // namespace

size_t tpktLength(const uint8_t header[kTpktHeaderSize])
{
    if (header[0] != 3 || header[1] != 0)
        return 0;
    // The length on the wire includes the header itself: 03 00 00 16 gives 22, leaving 18 octets
    // to read after the header.
    const size_t length = be16(header + 2);
    return length >= kTpktMinSize ? length : 0;
}

std::vector<uint8_t> tpktFrame(const std::vector<uint8_t>& tpdu)
{
    std::vector<uint8_t> out;
    out.reserve(tpdu.size() + kTpktHeaderSize);
    out.push_back(3);
    out.push_back(0);
    // The field has 16 bits, so the TPDU may be at most 65531 octets.
    put16(out, static_cast<uint16_t>(tpdu.size() + kTpktHeaderSize));
    out.insert(out.end(), tpdu.begin(), tpdu.end());
    return out;
}

bool parseTpdu(const uint8_t* tpdu, size_t size, Tpdu& out)
{
    // Fields that the TPDU type does not carry keep their defaults. After a false return the
    // contents may be partly filled and must not be used.
    out = Tpdu{};
    if (size < 2)
        return false;
    const size_t li = tpdu[0];
    // The indicator excludes itself, so it can be at most size - 1, and it must cover at least the
    // code octet.
    if (li < 1 || li == 255 || li > size - 1)
        return false;
    const uint8_t code = tpdu[1];
    const uint8_t* p = tpdu + 2;
    const size_t fixedAndVariable = li - 1; // after the code octet
    // The low four bits are masked off because in CR and CC they hold a credit value, not the
    // type. The DT case compares the full octet again.
    switch (code & 0xF0) {
    case kCodeCR:
    case kCodeCC:
        // Five octets are fixed: two references of two octets and the class option. The header
        // must fill the TPDU exactly, so a CR or CC with user data behind it is refused.
        if (fixedAndVariable < 5 || size != li + 1)
            return false;
        out.type = (code & 0xF0) == kCodeCR ? TpduType::ConnectRequest : TpduType::ConnectConfirm;
        out.dstRef = be16(p);
        out.srcRef = be16(p + 2);
        out.classOption = p[4];
        return parseParameters(p + 5, fixedAndVariable - 5, out);
    case kCodeDR:
        if (fixedAndVariable < 5)
            return false;
        out.type = TpduType::DisconnectRequest;
        out.dstRef = be16(p);
        out.srcRef = be16(p + 2);
        return true;
    case kCodeDT:
        // Class 0: the header is LI, code and the EOT/number octet.
        if (code != kCodeDT || li != 2 || (tpdu[2] & 0x7F) != 0)
            return false;
        out.type = TpduType::Data;
        out.endOfTsdu = (tpdu[2] & kEndOfTsdu) != 0;
        out.data = tpdu + 3;
        out.dataLength = size - 3;
        return true;
    case kCodeER:
        if (fixedAndVariable < 3)
            return false;
        out.type = TpduType::Error;
        out.dstRef = be16(p);
        return true;
    default:
        out.type = TpduType::Other;
        return true;
    }
}

// Code 10 (1024 octets) is kept, 14 becomes 13, and 6 gives 0. A proposal of 0 looks the same as
// none. Test for 0 before calling connectConfirm, which writes the code unchecked.
uint8_t negotiateSizeCode(const Tpdu& request)
{
    if (request.sizeCode == 0)
        return kSizeCode128;
    if (request.sizeCode < kSizeCode128)
        return 0;
    return std::min(request.sizeCode, kSizeCode8192);
}

std::vector<uint8_t> connectConfirm(const Tpdu& request, uint16_t localRef, uint8_t sizeCode)
{
    std::vector<uint8_t> body{kCodeCC};
    // The peer's source reference becomes the destination of the answer. The TSAPs below keep
    // their calling and called roles and are not swapped.
    put16(body, request.srcRef);
    put16(body, localRef);
    body.push_back(0x00); // class 0, no options
    putParam(body, kParamTpduSize, {sizeCode});
    putParam(body, kParamCallingTsap, request.callingTsap);
    putParam(body, kParamCalledTsap, request.calledTsap);
    return withLengthIndicator(std::move(body));
}

std::vector<uint8_t> connectRequest(uint16_t localRef, uint8_t sizeCode,
                                    const std::vector<uint8_t>& callingTsap,
                                    const std::vector<uint8_t>& calledTsap)
{
    std::vector<uint8_t> body{kCodeCR};
    // The destination reference is zero because the peer has not assigned one yet.
    put16(body, 0);
    put16(body, localRef);
    body.push_back(0x00);
    if (sizeCode)
        putParam(body, kParamTpduSize, {sizeCode});
    putParam(body, kParamCallingTsap, callingTsap);
    putParam(body, kParamCalledTsap, calledTsap);
    return withLengthIndicator(std::move(body));
}

std::vector<uint8_t> disconnectRequest(uint16_t dstRef, uint16_t srcRef, uint8_t reason)
{
    std::vector<uint8_t> body{kCodeDR};
    put16(body, dstRef);
    put16(body, srcRef);
    body.push_back(reason);
    return withLengthIndicator(std::move(body));
}

std::vector<uint8_t> errorTpdu(uint16_t dstRef, uint8_t cause, const uint8_t* rejected,
                               size_t rejectedLength)
{
    std::vector<uint8_t> body{kCodeER};
    put16(body, dstRef);
    body.push_back(cause);
    // The rejected header, as far as it fits the length indicator.
    const size_t room = 254 - body.size() - 2;
    std::vector<uint8_t> copy(rejected, rejected + std::min(rejectedLength, room));
    putParam(body, kParamInvalidTpdu, copy);
    return withLengthIndicator(std::move(body));
}

std::vector<std::vector<uint8_t>> dataFrames(const uint8_t* tsdu, size_t size, size_t tpduSize)
{
    // Three octets of each TPDU are header, so 128 leaves 125 for data and a TSDU of 300 octets
    // splits into 125, 125 and 50. tpduSize must be greater than 3, or the loop would not advance.
    const size_t chunk = tpduSize - 3;
    std::vector<std::vector<uint8_t>> frames;
    size_t offset = 0;
    // The body runs once even for an empty TSDU, which yields a single frame with the end mark and
    // no data.
    do {
        const size_t n = std::min(chunk, size - offset);
        const bool last = offset + n == size;
        // Octets 2 and 3 are placeholders for the packet length, filled in once the data is
        // appended: 125 data octets give 132.
        std::vector<uint8_t> frame{3, 0, 0, 0, 2, kCodeDT,
                                   static_cast<uint8_t>(last ? kEndOfTsdu : 0)};
        frame.insert(frame.end(), tsdu + offset, tsdu + offset + n);
        frame[2] = static_cast<uint8_t>(frame.size() >> 8);
        frame[3] = static_cast<uint8_t>(frame.size());
        frames.push_back(std::move(frame));
        offset += n;
    } while (offset < size);
    return frames;
}

Reassembler::Result Reassembler::add(const Tpdu& data)
{
    // Clearing is put off until this call so that tsdu() stays readable after Complete.
    if (complete_) {
        buf_.clear();
        complete_ = false;
    }
    // buf_ never grows beyond max_, so the subtraction cannot wrap. With a limit of 1000 and 900
    // octets held, 101 more are refused. The refusal is not remembered: the rest of that TSDU must
    // not be added, as it would be taken for a new one.
    if (data.dataLength > max_ - buf_.size()) {
        buf_.clear();
        return Result::TooLarge;
    }
    buf_.insert(buf_.end(), data.data, data.data + data.dataLength);
    if (!data.endOfTsdu)
        return Result::Incomplete;
    complete_ = true;
    return Result::Complete;
}

} // namespace iec61850::cotp
