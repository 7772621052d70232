// The GSM/PSTN alarm dialer: requests are lines shaped like calls,
// op(args)\r\n; every reply line ends in CR CR LF, the last one "OK".
// csq() answers the setting "csq" (default 23), get_buzzer() the state the
// last set_buzzer() left, get_sms_unread() the setting "unread" (0); an
// unknown operation gets ERROR. Setting "break" noend: the final CR CR LF
// is missing.
#include <string>

#include "sersim.h"

namespace {

const char kEnd[] = "\r\r\n";

SerReply Dialer(SerDevice& dev, const std::string& req) {
    const size_t open = req.find('(');
    if (open == std::string::npos || req.size() < 2 || req.compare(req.size() - 2, 2, "\r\n") != 0)
        return SerReply();
    const std::string op = req.substr(0, open);
    std::string lines;
    if (op == "csq") {
        lines = std::to_string(dev.Int("csq", 23)) + kEnd;
    } else if (op == "get_buzzer") {
        lines = std::to_string(dev.Int("buzzer", 0)) + kEnd;
    } else if (op == "get_sms_unread") {
        lines = std::to_string(dev.Int("unread", 0)) + kEnd;
    } else if (op == "set_buzzer") {
        dev.settings["buzzer"] = req.compare(open, 3, "(1)") == 0 ? "1" : "0";
    } else if (op != "echo" && op != "send_sms" && op != "rf_call" && op != "line_call" &&
               op != "device_reset" && op != "tts_play") {
        return {std::string("ERROR") + kEnd};
    }
    lines += dev.Text("break", "") == "noend" ? "OK" : std::string("OK") + kEnd;
    return {lines};
}

const SerPersonality kDialer("dialer", Dialer);

}  // namespace
