// The serial JPEG camera: reset, resume, register writes, take picture,
// picture length and picture read of its command set. The picture is the
// file of setting "picture", read again at each request ("length"
// overrides the length reported); "burst" is the size
// of the bursts the picture goes out in.
#include <fstream>
#include <iterator>

#include "sersim.h"

namespace {

std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s += static_cast<char>(v);
    return s;
}

std::string BigEndian32(unsigned long v) {
    return Bytes({static_cast<int>((v >> 24) & 0xFF), static_cast<int>((v >> 16) & 0xFF),
                  static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)});
}

std::string Picture(const SerDevice& dev) {
    std::ifstream file(dev.Text("picture", ""), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

SerReply Camera(SerDevice& dev, const std::string& req) {
    if (req.size() < 4 || static_cast<unsigned char>(req[0]) != 0x56) return SerReply();
    const int cmd = static_cast<unsigned char>(req[2]);
    const std::string ok = Bytes({0x76, 0x00, cmd, 0x00, 0x00});
    switch (cmd) {
    case 0x26: return {Bytes({0x76, 0x00, 0x26, 0x00})};
    case 0x31:
    case 0x36: return {ok};
    case 0x34: {
        const unsigned long len = static_cast<unsigned long>(
            dev.Int("length", static_cast<long>(Picture(dev).size())));
        return {Bytes({0x76, 0x00, 0x34, 0x00, 0x04}) + BigEndian32(len)};
    }
    case 0x32: {
        if (req.size() < 16) return SerReply();
        unsigned long want = 0;
        for (int i = 10; i < 14; i++) want = want << 8 | static_cast<unsigned char>(req[i]);
        const std::string data = ok + Picture(dev).substr(0, want) + ok;
        const size_t burst = static_cast<size_t>(dev.Int("burst", 512));
        SerReply reply;
        for (size_t at = 0; at < data.size(); at += burst) reply.push_back(data.substr(at, burst));
        return reply;
    }
    }
    return SerReply();
}

const SerPersonality kCamera("camera", Camera);

}  // namespace
