// Frames as they arrive on one interface, with their arrival times, and
// a pcap file of them for tshark to decode.
#ifndef VEKTEST_ETHER_TAP_H
#define VEKTEST_ETHER_TAP_H

#include <cstdint>
#include <string>
#include <vector>

namespace vektest {

struct CapturedFrame {
    uint64_t timeUs = 0; // since 1970
    std::vector<uint8_t> bytes;
};

class EtherTap {
public:
    EtherTap() = default;
    ~EtherTap();
    EtherTap(const EtherTap&) = delete;
    EtherTap& operator=(const EtherTap&) = delete;

    bool open(const std::string& interface);
    // Frames of this Ethertype (behind a VLAN tag or not) for durationMs.
    void collect(uint16_t ethertype, int durationMs, std::vector<CapturedFrame>& out);

private:
    int fd_ = -1;
};

// The Ethertype behind the addresses and any VLAN tag; 0 if too short.
uint16_t ethertypeOf(const std::vector<uint8_t>& frame);

bool writePcap(const std::string& path, const std::vector<CapturedFrame>& frames);

} // namespace vektest

#endif
