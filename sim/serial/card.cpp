// The RS-485 card reader: 34-byte frames (7E, address, command, 26 data
// bytes, 16-bit sum, 0D). Command 0x1081 answers the latest record of the
// settings rec, card, st, date (YYYY-MM-DD), time (hh:mm:ss), door, b25 and
// b28; any other command answers its frame with data byte 0 set to r0.
#include <stdio.h>

#include "sersim.h"

namespace {

const int kFrameLen = 34;

void PutLe16(std::string& f, int at, unsigned v) {
    f[at] = static_cast<char>(v & 0xFF);
    f[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

unsigned Sum(const std::string& f, int from, int to) {
    unsigned s = 0;
    for (int i = from; i < to; i++) s += static_cast<unsigned char>(f[i]);
    return s & 0xFFFF;
}

SerReply Card(SerDevice& dev, const std::string& req) {
    if (static_cast<int>(req.size()) != kFrameLen || static_cast<unsigned char>(req[0]) != 0x7E ||
        Sum(req, 1, 31) != (static_cast<unsigned char>(req[31]) |
                            static_cast<unsigned>(static_cast<unsigned char>(req[32])) << 8))
        return SerReply();
    std::string f = req.substr(0, 5) + std::string(kFrameLen - 5, '\0');
    const unsigned cmd = static_cast<unsigned char>(req[3]) |
                         static_cast<unsigned>(static_cast<unsigned char>(req[4])) << 8;
    if (cmd == 0x1081) {
        const long rec = dev.Int("rec", 1), card = dev.Int("card", 0);
        int y = 2000, mo = 1, d = 1, h = 0, mi = 0, s = 0;
        sscanf(dev.Text("date", "2000-01-01").c_str(), "%d-%d-%d", &y, &mo, &d);
        sscanf(dev.Text("time", "00:00:00").c_str(), "%d:%d:%d", &h, &mi, &s);
        f[12] = static_cast<char>(rec & 0xFF);
        f[13] = static_cast<char>((rec >> 8) & 0xFF);
        f[14] = static_cast<char>((rec >> 16) & 0xFF);
        PutLe16(f, 17, static_cast<unsigned>(card % 100000));
        f[19] = static_cast<char>(card / 100000);
        f[20] = static_cast<char>(dev.Int("st", 0));
        PutLe16(f, 21, static_cast<unsigned>((y - 2000) << 9 | mo << 5 | d));
        PutLe16(f, 23, static_cast<unsigned>(h << 11 | mi << 5 | s / 2));
        f[25] = static_cast<char>(dev.Int("b25", 0));
        f[26] = static_cast<char>(dev.Int("door", 1));
        f[28] = static_cast<char>(dev.Int("b28", 0));
    } else {
        f[5] = static_cast<char>(dev.Int("r0", 0));
    }
    PutLe16(f, 31, Sum(f, 1, 31));
    f[33] = 0x0D;
    return {f};
}

const SerPersonality kCard("card", Card);

}  // namespace
