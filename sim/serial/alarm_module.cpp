// The remote alarm module: AA LEN CMD DATA CHK 55 frames both ways. Each
// request is answered with its CMD: the device id, status, signal quality,
// remote request and input bytes of the settings "id", "status", "signal",
// "request" and "io" (hex digits, "000A0000"), one answer byte ("answer", default 0) for the
// message, picture and call steps, no data for the rest. A request that is
// no sound frame gets no answer. "break" spoils each reply:
//   xor    the check byte inverted
//   cmd    another CMD, its check byte right
//   len    LEN 30 with 30 data bytes, more than a reply may carry
//   split  the reply in two bursts
#include <string>

#include "sersim.h"

namespace {

const unsigned char kStart = 0xAA;
const unsigned char kEnd = 0x55;
const size_t kOversized = 30;

std::string FromHex(const std::string& hex) {
    std::string out;
    int digits = 0, value = 0;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        value = value << 4 | v;
        if (++digits % 2 == 0) {
            out += static_cast<char>(value);
            value = 0;
        }
    }
    return out;
}

unsigned char Xor(unsigned char cmd, const std::string& data) {
    unsigned char x = cmd;
    for (char c : data) x ^= static_cast<unsigned char>(c);
    return x;
}

std::string Frame(unsigned char cmd, const std::string& data) {
    std::string f;
    f += static_cast<char>(kStart);
    f += static_cast<char>(data.size() >> 8);
    f += static_cast<char>(data.size());
    f += static_cast<char>(cmd);
    f += data;
    f += static_cast<char>(Xor(cmd, data));
    f += static_cast<char>(kEnd);
    return f;
}

// The command of a sound request frame, or -1.
int RequestCmd(const std::string& req) {
    if (req.size() < 6 || static_cast<unsigned char>(req[0]) != kStart) return -1;
    const size_t len = static_cast<unsigned char>(req[1]) << 8 | static_cast<unsigned char>(req[2]);
    if (req.size() != len + 6 || static_cast<unsigned char>(req[len + 5]) != kEnd) return -1;
    const unsigned char cmd = static_cast<unsigned char>(req[3]);
    if (Xor(cmd, req.substr(4, len)) != static_cast<unsigned char>(req[len + 4])) return -1;
    return cmd;
}

std::string Data(const SerDevice& dev, int cmd) {
    const std::string answer(1, static_cast<char>(dev.Int("answer", 0)));
    switch (cmd) {
    case 0x01: return FromHex(dev.Text("id", "01020304"));
    case 0x02: return FromHex(dev.Text("status", "000A0000"));
    case 0x06: return std::string(1, static_cast<char>(dev.Int("signal", 0x17)));
    case 0x07: return FromHex(dev.Text("request", std::string(40, '0')));
    case 0x33: return FromHex(dev.Text("io", "00000000"));
    case 0x11:
    case 0x12:
    case 0x14:
    case 0x15: return answer;
    default: return std::string();
    }
}

SerReply AlarmModule(SerDevice& dev, const std::string& req) {
    const int cmd = RequestCmd(req);
    if (cmd < 0) return SerReply();
    const std::string how = dev.Text("break", "");
    std::string data = Data(dev, cmd);
    if (how == "len") data.assign(kOversized, '\0');
    std::string reply = Frame(static_cast<unsigned char>(how == "cmd" ? cmd + 1 : cmd), data);
    if (how == "xor") reply[reply.size() - 2] = static_cast<char>(~reply[reply.size() - 2]);
    if (how == "split") return {reply.substr(0, 2), reply.substr(2)};
    return {reply};
}

const SerPersonality kAlarmModule("almmodule", AlarmModule);

}  // namespace
