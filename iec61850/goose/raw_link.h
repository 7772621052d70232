// A raw Ethernet link (AF_PACKET) for sending whole frames on one
// interface.
#ifndef IEC61850_GOOSE_RAW_LINK_H
#define IEC61850_GOOSE_RAW_LINK_H

#include <cstdint>
#include <string>
#include <vector>

namespace iec61850::goose {

class RawLink {
public:
    RawLink() = default;
    ~RawLink();
    RawLink(const RawLink&) = delete;
    RawLink& operator=(const RawLink&) = delete;

    // False with the reason in error: no such interface, no permission.
    bool open(const std::string& interface, std::string& error);
    bool isOpen() const { return fd_ >= 0; }
    void close();
    const uint8_t* address() const { return mac_; }
    // The frame from its destination address on; false when it did not go.
    bool send(const std::vector<uint8_t>& frame);

private:
    int fd_ = -1;
    int ifIndex_ = 0;
    uint8_t mac_[6] = {};
};

} // namespace iec61850::goose

#endif
