/*
 * Captures raw link-layer frames through a packet socket and saves them as a pcap file. open()
 * makes the socket and binds it to one interface; collect() then reads it up to a deadline, puts
 * back a VLAN tag the kernel removed and keeps the frames whose type matches. The socket goes on
 * queueing between calls, so frames that arrive after open() or between two collect() calls turn
 * up in the next one. writePcap() needs no socket and takes any list of frames.
 */
#include "ether_tap.h"

#include <chrono>
#include <cstdio>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace vektest {

EtherTap::~EtherTap()
{
    if (fd_ >= 0)
        close(fd_);
}

bool EtherTap::open(const std::string& interface)
{
    fd_ = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (fd_ < 0)
        return false;
    const int on = 1;
    // The kernel may take the VLAN tag off; auxdata gives it back.
    setsockopt(fd_, SOL_PACKET, PACKET_AUXDATA, &on, sizeof on);
    // The kernel stamps each frame as it arrives, so timeUs does not depend on how late collect()
    // reads it.
    setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on);
    sockaddr_ll at{};
    at.sll_family = AF_PACKET;
    at.sll_protocol = htons(ETH_P_ALL);
    at.sll_ifindex = static_cast<int>(if_nametoindex(interface.c_str()));
    // An unknown name gives index 0, which bind() would take as every interface, so it is refused
    // first.
    return at.sll_ifindex > 0 && bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
}

void EtherTap::collect(uint16_t ethertype, int durationMs, std::vector<CapturedFrame>& out)
{
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::milliseconds(durationMs);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now());
        if (left.count() <= 0)
            return;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        uint8_t buf[2048];
        char control[256];
        iovec io{buf, sizeof buf};
        msghdr msg{};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(fd_, &msg, 0);
        // The two addresses fill 12 octets; a shorter frame would have no valid place for the tag
        // inserted below.
        if (n < 12)
            continue;
        CapturedFrame f;
        f.bytes.assign(buf, buf + n);
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMP) {
                const auto* tv = reinterpret_cast<const timeval*>(CMSG_DATA(c));
                f.timeUs = uint64_t(tv->tv_sec) * 1000000 + uint64_t(tv->tv_usec);
            }
            if (c->cmsg_level == SOL_PACKET && c->cmsg_type == PACKET_AUXDATA) {
                const auto* aux = reinterpret_cast<const tpacket_auxdata*>(CMSG_DATA(c));
                if (aux->tp_status & TP_STATUS_VLAN_VALID) {
                    const uint16_t tci = aux->tp_vlan_tci;
                    // The tag goes back in network order: a tci of 0x8000 (priority 4, VLAN 0)
                    // becomes 81 00 80 00.
                    const uint8_t tag[4] = {0x81, 0x00, uint8_t(tci >> 8), uint8_t(tci)};
                    f.bytes.insert(f.bytes.begin() + 12, tag, tag + 4);
                }
            }
        }
        // This test has to follow the tag's return, since the bytes are kept as they stand here.
        if (ethertypeOf(f.bytes) == ethertype)
            out.push_back(std::move(f));
    }
}

uint16_t ethertypeOf(const std::vector<uint8_t>& f)
{
    size_t at = 12;
    // One 0x8100 tag is stepped over, which moves the type from offset 12 to 16.
    if (f.size() >= at + 2 && f[at] == 0x81 && f[at + 1] == 0x00)
        at += 4;
    if (f.size() < at + 2)
        return 0;
    return static_cast<uint16_t>(f[at] << 8 | f[at + 1]);
}

bool writePcap(const std::string& path, const std::vector<CapturedFrame>& frames)
{
    FILE* out = fopen(path.c_str(), "wb");
    if (!out)
        return false;
    auto u32 = [out](uint32_t v) { fwrite(&v, 4, 1, out); };
    auto u16 = [out](uint16_t v) { fwrite(&v, 2, 1, out); };
    u32(0xA1B2C3D4); // microsecond stamps, our byte order
    u16(2);
    u16(4);
    u32(0);
    u32(0);
    u32(65535);
    u32(1); // Ethernet
    for (const CapturedFrame& f : frames) {
        // Whole seconds and the rest go in separate fields: 1700000000000123 is written as
        // 1700000000 and 123.
        u32(static_cast<uint32_t>(f.timeUs / 1000000));
        u32(static_cast<uint32_t>(f.timeUs % 1000000));
        u32(static_cast<uint32_t>(f.bytes.size()));
        u32(static_cast<uint32_t>(f.bytes.size()));
        fwrite(f.bytes.data(), 1, f.bytes.size(), out);
    }
    return fclose(out) == 0;
}

} // namespace vektest
