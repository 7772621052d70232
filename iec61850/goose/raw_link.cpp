/*
 * Sends whole Ethernet frames through a Linux packet socket bound to one interface. open looks up
 * the interface's index and hardware address and keeps both; send needs the index, and callers
 * take the address as their frame source. The descriptor is -1 while the link is closed.
 */
#include "goose/raw_link.h"

#include <cerrno>
#include <cstring>

#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace iec61850::goose {

RawLink::~RawLink()
{
    close();
}

void RawLink::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// Works on a local descriptor and stores it in fd_ as the last step, so a failure at any point
// leaves the link closed.
bool RawLink::open(const std::string& interface, std::string& error)
{
    close();
    // The name needs room for its terminating zero, which the zeroed ifreq supplies.
    if (interface.size() >= IFNAMSIZ) {
        error = "no interface " + interface;
        return false;
    }
    // Protocol 0: the socket sends only and receives nothing.
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno == EPERM || errno == EACCES
                    ? "no permission for raw Ethernet (" + std::string(strerror(errno)) + ")"
                    : "no raw Ethernet socket (" + std::string(strerror(errno)) + ")";
        return false;
    }
    ifreq req{};
    std::memcpy(req.ifr_name, interface.c_str(), interface.size());
    if (ioctl(fd, SIOCGIFINDEX, &req) != 0) {
        error = "no interface " + interface;
        ::close(fd);
        return false;
    }
    // Saved before the next ioctl, whose answer overwrites the same union.
    ifIndex_ = req.ifr_ifindex;
    if (ioctl(fd, SIOCGIFHWADDR, &req) != 0) {
        error = "no hardware address on " + interface + " (" + strerror(errno) + ")";
        ::close(fd);
        return false;
    }
    std::memcpy(mac_, req.ifr_hwaddr.sa_data, sizeof mac_);
    sockaddr_ll bound{};
    bound.sll_family = AF_PACKET;
    bound.sll_ifindex = ifIndex_;
    if (bind(fd, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0) {
        error = "cannot bind to " + interface + " (" + strerror(errno) + ")";
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool RawLink::send(const std::vector<uint8_t>& frame)
{
    if (fd_ < 0 || frame.size() < ETH_HLEN)
        return false;
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = ifIndex_;
    to.sll_halen = ETH_ALEN;
    std::memcpy(to.sll_addr, frame.data(), ETH_ALEN);
    // MSG_DONTWAIT makes a full send queue fail the call instead of holding up the sender.
    const ssize_t n = sendto(fd_, frame.data(), frame.size(), MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&to), sizeof to);
    return n == static_cast<ssize_t>(frame.size());
}

} // namespace iec61850::goose
