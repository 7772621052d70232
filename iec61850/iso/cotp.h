// RFC 1006 TPKT framing and the ISO 8073 class 0 transport protocol:
// connection request/confirm with TPDU size negotiation, data TPDUs with
// segmentation and reassembly, disconnect request and error TPDUs.
#ifndef IEC61850_ISO_COTP_H
#define IEC61850_ISO_COTP_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace iec61850::cotp {

constexpr size_t kTpktHeaderSize = 4;
// Smallest TPKT that can carry a TPDU: header, LI, code, one more octet.
constexpr size_t kTpktMinSize = kTpktHeaderSize + 3;

// The packet length from a TPKT header; 0 when the header is not a valid
// one (version 3, reserved 0, a length that can hold a TPDU).
size_t tpktLength(const uint8_t header[kTpktHeaderSize]);

// A TPKT around one TPDU.
std::vector<uint8_t> tpktFrame(const std::vector<uint8_t>& tpdu);

enum class TpduType { ConnectRequest, ConnectConfirm, DisconnectRequest, Data, Error, Other };

// TPDU size codes of ISO 8073: 7 is 128 octets, 13 is 8192.
constexpr uint8_t kSizeCode128 = 7;
constexpr uint8_t kSizeCode8192 = 13;
constexpr size_t sizeFromCode(uint8_t code) { return size_t(1) << code; }

struct Tpdu {
    TpduType type = TpduType::Other;
    uint16_t dstRef = 0;
    uint16_t srcRef = 0;
    uint8_t classOption = 0;
    // Connection request: the proposed size code, 0 when not proposed.
    uint8_t sizeCode = 0;
    std::vector<uint8_t> callingTsap;
    std::vector<uint8_t> calledTsap;
    // Data: last TPDU of the TSDU.
    bool endOfTsdu = false;
    const uint8_t* data = nullptr;
    size_t dataLength = 0;
};

// Parses the TPDU carried by one TPKT (the bytes after the TPKT header);
// false on a malformed one. Data points into the given buffer.
bool parseTpdu(const uint8_t* tpdu, size_t size, Tpdu& out);

// The size code to confirm for a request: its proposal capped at 8192,
// 128 when it proposes none; 0 when its proposal is invalid.
uint8_t negotiateSizeCode(const Tpdu& request);

std::vector<uint8_t> connectConfirm(const Tpdu& request, uint16_t localRef, uint8_t sizeCode);
std::vector<uint8_t> connectRequest(uint16_t localRef, uint8_t sizeCode,
                                    const std::vector<uint8_t>& callingTsap,
                                    const std::vector<uint8_t>& calledTsap);
// reason 0: not specified.
std::vector<uint8_t> disconnectRequest(uint16_t dstRef, uint16_t srcRef, uint8_t reason);
// The TPDU error answer to an invalid TPDU (cause 2: invalid parameter).
std::vector<uint8_t> errorTpdu(uint16_t dstRef, uint8_t cause,
                               const uint8_t* rejected, size_t rejectedLength);

// The TPKT frames of one TSDU: data TPDUs of at most tpduSize octets,
// the last one marked end-of-TSDU.
std::vector<std::vector<uint8_t>> dataFrames(const uint8_t* tsdu, size_t size, size_t tpduSize);

// Joins data TPDUs into TSDUs, refusing TSDUs above a limit.
class Reassembler {
public:
    explicit Reassembler(size_t maxTsdu) : max_(maxTsdu) {}

    enum class Result { Incomplete, Complete, TooLarge };
    // On Complete, tsdu() holds the TSDU until the next add().
    Result add(const Tpdu& data);
    const std::vector<uint8_t>& tsdu() const { return buf_; }

private:
    size_t max_;
    bool complete_ = false;
    std::vector<uint8_t> buf_;
};

} // namespace iec61850::cotp

#endif
