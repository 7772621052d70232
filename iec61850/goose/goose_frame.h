// The GOOSE frame of IEC 61850-8-1 on Ethernet: destination and source
// address, an IEEE 802.1Q tag, Ethertype 0x88B8, APPID, length, two
// reserved words and the goosePdu in BER.
#ifndef IEC61850_GOOSE_GOOSE_FRAME_H
#define IEC61850_GOOSE_GOOSE_FRAME_H

#include <cstdint>
#include <string>
#include <vector>

namespace iec61850::goose {

constexpr uint16_t kEthertype = 0x88B8;
constexpr uint16_t kVlanTpid = 0x8100;

struct GooseAddress {
    uint8_t mac[6] = {};
    uint8_t priority = 0; // 0..7
    uint16_t vlanId = 0;  // 0..4095
    uint16_t appId = 0;
};

struct GoosePdu {
    std::string gocbRef;
    uint32_t timeAllowedToLive = 0; // ms
    std::string datSet;
    std::string goId;
    uint64_t timeMs = 0; // the last change of state, ms since 1970 UTC
    uint32_t stNum = 0;
    uint32_t sqNum = 0;
    bool simulation = false;
    uint32_t confRev = 0;
    bool ndsCom = false;
    uint32_t numDatSetEntries = 0;
    std::vector<uint8_t> allData; // the members' Data elements, encoded
};

// The whole frame without the frame check sequence, padded to the Ethernet
// minimum of 60 octets.
std::vector<uint8_t> encodeFrame(const uint8_t source[6], const GooseAddress& to,
                                 const GoosePdu& pdu);

} // namespace iec61850::goose

#endif
