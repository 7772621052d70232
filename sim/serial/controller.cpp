// The networked door controller: 64-byte packets, function 0xB0 reads the
// latest record. Answers only its own serial number (setting serial) with
// the settings rec, card, st, door, b12, b15, b27 and the BCD time of
// date (YYYY-MM-DD) and time (hh:mm:ss).
#include <stdio.h>

#include "sersim.h"

namespace {

const int kPacketLen = 64;

void PutLe32(std::string& p, int at, unsigned long v) {
    for (int i = 0; i < 4; i++) p[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

char Bcd(int v) { return static_cast<char>((v / 10) << 4 | (v % 10)); }

SerReply Controller(SerDevice& dev, const std::string& req) {
    if (static_cast<int>(req.size()) != kPacketLen || req[0] != 0x17 ||
        static_cast<unsigned char>(req[1]) != 0xB0)
        return SerReply();
    unsigned long serial = 0;
    for (int i = 7; i >= 4; i--) serial = serial << 8 | static_cast<unsigned char>(req[i]);
    if (serial != static_cast<unsigned long>(dev.Int("serial", static_cast<long>(serial))))
        return SerReply();
    std::string p = req.substr(0, 8) + std::string(kPacketLen - 8, '\0');
    PutLe32(p, 8, static_cast<unsigned long>(dev.Int("rec", 1)));
    p[12] = static_cast<char>(dev.Int("b12", 0));
    p[13] = static_cast<char>(dev.Int("st", 0));
    p[14] = static_cast<char>(dev.Int("door", 1));
    p[15] = static_cast<char>(dev.Int("b15", 0));
    PutLe32(p, 16, static_cast<unsigned long>(dev.Int("card", 0)));
    int y = 2000, mo = 1, d = 1, h = 0, mi = 0, s = 0;
    sscanf(dev.Text("date", "2000-01-01").c_str(), "%d-%d-%d", &y, &mo, &d);
    sscanf(dev.Text("time", "00:00:00").c_str(), "%d:%d:%d", &h, &mi, &s);
    const int t[] = {y / 100, y % 100, mo, d, h, mi, s};
    for (int i = 0; i < 7; i++) p[20 + i] = Bcd(t[i]);
    p[27] = static_cast<char>(dev.Int("b27", 0));
    return {p};
}

const SerPersonality kController("controller", Controller);

}  // namespace
