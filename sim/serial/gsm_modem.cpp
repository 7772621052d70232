// A GSM modem in PDU mode, as the message driver's variants talk to it.
// Commands end at CR: text without one waits for the next bytes and runs
// into them, as on a real modem. Variants 0 and 1 (setting "variant") echo
// commands until ATE0 and again after ATZ; 2 and 3 never echo. AT+CMGS=n
// gives the prompt "\r\n> ", and the next bytes up to Ctrl-Z are the PDU:
// accepted when its hex holds n octets after the service-centre part, and
// appended to the file of setting "capture" as "<n> <hex>".
// Settings: variant, csq (20), sim (1; 0: no SIM), smsc (+8613800250500),
// operator (China Mobile), break none|noprompt|lateprompt|pduerror.
// lateprompt: the prompt comes only after the first reply's read (an empty
// first burst; on the pty set burstms beyond the driver's wait).
#include <ctype.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "at_commands.h"

namespace {

const char kOk[] = "\r\nOK\r\n";
const char kError[] = "\r\nERROR\r\n";
const char kPrompt[] = "\r\n> ";
const char kCtrlZ = 0x1A;

std::string Info(const std::string& line) { return "\r\n" + line + "\r\n" + kOk; }

bool Upper(const std::string& cmd, const char* text) {
    if (cmd.size() != std::string(text).size()) return false;
    for (size_t i = 0; i < cmd.size(); i++)
        if (toupper(static_cast<unsigned char>(cmd[i])) != text[i]) return false;
    return true;
}

// Octets of the hex text after its service-centre part; -1 when it is no
// whole hex text.
long TpduOctets(const std::string& hex) {
    if (hex.size() < 2 || hex.size() % 2 != 0) return -1;
    for (char c : hex)
        if (!isxdigit(static_cast<unsigned char>(c))) return -1;
    const long sc = strtol(hex.substr(0, 2).c_str(), NULL, 16);
    return static_cast<long>(hex.size() / 2) - 1 - sc;
}

SerReply Pdu(SerDevice& dev, const std::string& req) {
    dev.settings.erase(".pdu");
    const size_t z = req.find(kCtrlZ);
    if (z == std::string::npos) return {"\r\n+CMS ERROR: 304\r\n"};
    const std::string hex = req.substr(0, z);
    const std::string capture = dev.Text("capture", "");
    if (!capture.empty()) std::ofstream(capture, std::ios::app) << dev.Text(".declared", "") << " " << hex << "\n";
    if (TpduOctets(hex) != dev.Int(".declared", -2)) return {"\r\n+CMS ERROR: 304\r\n"};
    if (dev.Text("break", "") == "pduerror") return {"\r\n+CMS ERROR: 500\r\n"};
    const long ref = dev.Int(".mr", 0) + 1;
    dev.settings[".mr"] = std::to_string(ref);
    return {Info("+CMGS: " + std::to_string(ref))};
}

std::string Command(SerDevice& dev, const std::string& cmd, SerReply* late) {
    const long variant = dev.Int("variant", 0);
    const bool sim = dev.Int("sim", 1) != 0;
    if (Upper(cmd, "AT") || Upper(cmd, "AT+CMGF=0") || Upper(cmd, "AT+CMEE=2") ||
        Upper(cmd, "AT+CFUN=1,1"))
        return kOk;
    if (Upper(cmd, "ATZ")) {
        dev.settings[".echo"] = variant < 2 ? "1" : "0";
        return kOk;
    }
    if (Upper(cmd, "ATE0")) {
        dev.settings[".echo"] = "0";
        return kOk;
    }
    if (Upper(cmd, "AT+CSQ")) return Info("+CSQ: " + std::to_string(dev.Int("csq", 20)) + ",99");
    if (Upper(cmd, "AT+CPIN?")) return sim ? Info("+CPIN: READY") : "\r\n+CME ERROR: 10\r\n";
    if (Upper(cmd, "AT+ESIMS?") && variant == 0) return Info(sim ? "+ESIMS: 1" : "+ESIMS: 0");
    if (Upper(cmd, "AT+COPS?"))
        return Info(sim ? "+COPS: 0,0,\"" + dev.Text("operator", "China Mobile") + "\"" : "+COPS: 0");
    if (Upper(cmd, "AT+CMEE=?")) return Info("+CMEE: (0-2)");
    if (Upper(cmd, "AT+CMEE?")) return Info("+CMEE: 2");
    if (Upper(cmd, "AT+CSCS=?")) return Info("+CSCS: (\"GSM\",\"UCS2\")");
    if (Upper(cmd, "AT+CSCA?") || Upper(cmd, "AT+CSCS=\"GSM\";+CSCA?"))
        return Info("+CSCA: \"" + dev.Text("smsc", "+8613800250500") + "\",145");
    if (cmd.size() > 8 && Upper(cmd.substr(0, 8), "AT+CMGS=")) {
        const std::string brk = dev.Text("break", "");
        if (brk == "noprompt") return kError;
        dev.settings[".pdu"] = "1";
        dev.settings[".declared"] = std::to_string(strtol(cmd.c_str() + 8, NULL, 10));
        if (brk != "lateprompt") return kPrompt;
        *late = {"", kPrompt};
        return "";
    }
    return kError;
}

SerReply GsmModem(SerDevice& dev, const std::string& req) {
    if (dev.settings.count(".pdu")) return Pdu(dev, req);
    if (!dev.settings.count(".echo")) dev.settings[".echo"] = dev.Int("variant", 0) < 2 ? "1" : "0";
    std::string out;
    SerReply late;
    for (const std::string& cmd : SerAtCommands(dev, req)) {
        if (dev.Int(".echo", 1)) out += cmd + "\r";
        out += Command(dev, cmd, &late);
    }
    if (!late.empty()) {
        late[0] = out;
        return late;
    }
    return out.empty() ? SerReply() : SerReply{out};
}

const SerPersonality kGsmModem("gsm", GsmModem);

}  // namespace
