// Register images and faults changed by command lines and image files.
#include <ctype.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "mbsim.h"

namespace {

// Base 0 lets the prefix choose the notation: "0x10" is 16, "010" is 8 and "10" is ten. On failure
// *value is left untouched.
bool ParseNumber(const std::string& text, long min, long max, long* value) {
    char* end = NULL;
    const long v = strtol(text.c_str(), &end, 0);
    // The whole word must be consumed, so "12a" is refused. A number too big for long is clamped
    // by strtol and then falls outside the ranges used here.
    if (text.empty() || *end != '\0' || v < min || v > max) return false;
    *value = v;
    return true;
}

bool IsName(const std::string& word) {
    // The cast matters because isalnum is undefined for negative char values.
    for (char c : word)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return !word.empty();
}

// Like the other commands, returns an empty string for success and otherwise the reason. "set 1 hr
// 0x10 5 -1" stores 5 in register 16 and 65535 in register 17.
std::string Set(MbImage& image, const std::vector<std::string>& w) {
    long addr, reg;
    if (w.size() < 5) return "set ADDR TABLE REG VALUE...";
    if (!ParseNumber(w[1], 1, 247, &addr)) return "slave address 1-247";
    if (!IsName(w[2])) return "table name of letters and digits";
    if (!ParseNumber(w[3], 0, 65535, &reg)) return "register 0-65535";
    MbTable& table = image[static_cast<uint8_t>(addr)].tables[w[2]];
    for (size_t i = 4; i < w.size(); i++, reg++) {
        long v;
        // Checked per value, so a list may end exactly at 65535. Values stored before an error
        // stay in the table.
        if (reg > 65535) return "registers beyond 65535";
        if (!ParseNumber(w[i], -32768, 65535, &v)) return "value " + w[i];
        table[static_cast<uint16_t>(reg)] = static_cast<uint16_t>(v);
    }
    return "";
}

std::string Profile(MbImage& image, const std::vector<std::string>& w) {
    long addr;
    if (w.size() != 3) return "profile ADDR NAME";
    if (!ParseNumber(w[1], 1, 247, &addr)) return "slave address 1-247";
    if (!IsName(w[2])) return "profile name of letters and digits";
    image[static_cast<uint8_t>(addr)].profile = w[2];
    return "";
}

std::string Fault(MbImage& image, const std::vector<std::string>& w) {
    static const std::map<std::string, MbFault> kFaults = {
        {"none", MB_FAULT_NONE},   {"silent", MB_FAULT_SILENT},
        {"badcrc", MB_FAULT_BADCRC}, {"short", MB_FAULT_SHORT},
        {"exception", MB_FAULT_EXCEPTION}, {"fewer", MB_FAULT_FEWER},
    };
    // The exception code goes back to 4 whenever the command names none, whatever an earlier
    // command had set.
    long addr, code = 4;
    if (w.size() < 3 || w.size() > 4) return "fault ADDR none|silent|badcrc|short|exception|fewer [CODE]";
    if (!ParseNumber(w[1], 1, 247, &addr)) return "slave address 1-247";
    auto it = kFaults.find(w[2]);
    if (it == kFaults.end()) return "unknown fault " + w[2];
    if (w.size() == 4 && !ParseNumber(w[3], 1, 255, &code)) return "exception code 1-255";
    // Reached only after every argument has passed, so a bad command leaves the slave's current
    // fault in place.
    MbSlave& slave = image[static_cast<uint8_t>(addr)];
    slave.fault = it->second;
    slave.exception = static_cast<uint8_t>(code);
    return "";
}

}  // namespace

std::string MbCommand(MbImage& image, const std::string& line) {
    // Without a '#', find returns npos and substr keeps the whole line. Blank and comment-only
    // lines end up with no words and count as success.
    std::istringstream in(line.substr(0, line.find('#')));
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty()) return "";
    if (w[0] == "set") return Set(image, w);
    if (w[0] == "fault") return Fault(image, w);
    if (w[0] == "profile") return Profile(image, w);
    if (w[0] == "load" && w.size() == 2) return MbLoad(image, w[1]);
    // "1 hr 0 5" becomes "set 1 hr 0 5", so Set finds its arguments at the usual positions.
    if (isdigit(static_cast<unsigned char>(w[0][0]))) {  // image line without "set"
        w.insert(w.begin(), "set");
        return Set(image, w);
    }
    return "unknown command " + w[0];
}

// Stops at the first bad line and names it, counting from 1; the lines before it remain applied.
std::string MbLoad(MbImage& image, const std::string& path) {
    std::ifstream file(path);
    if (!file) return "cannot read " + path;
    std::string line;
    for (int n = 1; std::getline(file, line); n++) {
        std::istringstream first(line);
        std::string word;
        first >> word;
        // Refusing load here prevents a file that names itself from recursing without end. Other
        // commands, such as fault and profile, work inside a file.
        const std::string why = word == "load" ? "no load inside an image file" : MbCommand(image, line);
        if (!why.empty()) return path + ":" + std::to_string(n) + ": " + why;
    }
    return "";
}
