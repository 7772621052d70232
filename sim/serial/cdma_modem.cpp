// A CDMA module that takes a whole TIA/EIA-637 message as one hex text:
// AT+CMGS=,"<hex>". Commands end at CR. The message is accepted when its
// parameters' lengths add up (teleservice, destination address, bearer
// data) and appended as its hex to the file of setting "capture".
// Settings: csq (20), capture, break none|senderror|sendsilent (an ERROR,
// or nothing, in answer to the message).
#include <ctype.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "at_commands.h"

namespace {

const char kOk[] = "\r\nOK\r\n";
const char kError[] = "\r\nERROR\r\n";
const char kSend[] = "AT+CMGS=,\"";

// True when the hex is 00, the teleservice parameter, the address
// parameter and the bearer-data parameter, each of its stated length.
bool WellFormed(const std::string& hex) {
    if (hex.size() % 2 != 0 || hex.compare(0, 12, "000002100204") != 0) return false;
    for (char c : hex)
        if (!isxdigit(static_cast<unsigned char>(c))) return false;
    size_t at = 12;
    const auto octet = [&](size_t i) { return strtol(hex.substr(i, 2).c_str(), NULL, 16); };
    if (at + 2 > hex.size()) return false;
    at += 2 + 2 * static_cast<size_t>(octet(at));
    if (at + 4 > hex.size() || octet(at) != 8) return false;
    return at + 4 + 2 * static_cast<size_t>(octet(at + 2)) == hex.size();
}

std::string Command(SerDevice& dev, const std::string& cmd) {
    if (cmd == "AT" || cmd == "ATZ" || cmd == "ATE0" || cmd == "AT+CMGF=0") return kOk;
    if (cmd == "AT+CSQ?") return "\r\n+CSQ: " + std::to_string(dev.Int("csq", 20)) + ",99\r\n" + kOk;
    if (cmd.compare(0, sizeof kSend - 1, kSend) == 0 && cmd.size() > sizeof kSend &&
        cmd.back() == '"') {
        const std::string hex = cmd.substr(sizeof kSend - 1, cmd.size() - sizeof kSend);
        const std::string capture = dev.Text("capture", "");
        if (!capture.empty()) std::ofstream(capture, std::ios::app) << hex << "\n";
        const std::string brk = dev.Text("break", "");
        if (brk == "sendsilent") return "";
        if (brk == "senderror" || !WellFormed(hex)) return kError;
        return "\r\n+CMGS: 1\r\n" + std::string(kOk);
    }
    return kError;
}

SerReply CdmaModem(SerDevice& dev, const std::string& req) {
    std::string out;
    for (const std::string& cmd : SerAtCommands(dev, req)) out += Command(dev, cmd);
    return out.empty() ? SerReply() : SerReply{out};
}

const SerPersonality kCdmaModem("cdma", CdmaModem);

}  // namespace
