// The device: its personality, settings, faults and commands.
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "sersim.h"

namespace {

struct tagPersonality {
    std::string name;
    SerHandler handler;
};

// The function-local static is built on first use, so personality objects in other source files
// can register during static initialisation, whatever order those files come in.
std::vector<tagPersonality>& Personalities() {
    static std::vector<tagPersonality> all;
    return all;
}

// SerCommand casts the position in this list to SerFault, so the names must stay in that enum's
// order.
const char* const kFaults[] = {"none", "silent", "short", "length", "garbled"};

// The reply's bytes joined, cut to n, and split again at the burst edges.
SerReply Cut(const SerReply& reply, size_t n) {
    // Bursts of 2 and 6 bytes cut to 4 come out as 2 and 2. Stopping at n == 0 keeps empty bursts
    // off the end.
    SerReply out;
    for (const std::string& burst : reply) {
        if (n == 0) break;
        out.push_back(burst.substr(0, n));
        n -= out.back().size();
    }
    return out;
}

size_t Total(const SerReply& reply) {
    size_t n = 0;
    for (const std::string& b : reply) n += b.size();
    return n;
}

}  // namespace

long SerDevice::Int(const std::string& key, long def) const {
    auto it = settings.find(key);
    // Base 0 accepts 23 as well as 0x17, and reads 010 as octal 8. Text that is no number gives 0,
    // not def.
    return it == settings.end() ? def : strtol(it->second.c_str(), NULL, 0);
}

std::string SerDevice::Text(const std::string& key, const std::string& def) const {
    auto it = settings.find(key);
    return it == settings.end() ? def : it->second;
}

SerPersonality::SerPersonality(const char* name, SerHandler handler) {
    Personalities().push_back({name, handler});
}

SerHandler SerFindPersonality(const std::string& name) {
    for (const tagPersonality& p : Personalities())
        if (p.name == name) return p.handler;
    return NULL;
}

std::string SerPersonalities() {
    std::string names;
    for (const tagPersonality& p : Personalities()) names += (names.empty() ? "" : " ") + p.name;
    return names;
}

SerReply SerAnswer(SerDevice& dev, const std::string& request) {
    SerHandler handler = SerFindPersonality(dev.personality);
    // Under the silent fault the handler does not run, so settings stay unchanged; the other
    // faults spoil the reply after the handler has made its changes.
    if (handler == NULL || dev.fault == SER_FAULT_SILENT) return SerReply();
    SerReply reply = handler(dev, request);
    const size_t total = Total(reply);
    if (total == 0) return reply;
    switch (dev.fault) {
    case SER_FAULT_SHORT: return Cut(reply, total / 2);
    case SER_FAULT_LENGTH: return Cut(reply, total - 1);
    case SER_FAULT_GARBLED: {
        // With bursts of 2 and 6 bytes, at starts at 4 and drops to 2, so byte 2 of the second
        // burst changes.
        size_t at = total / 2;
        for (std::string& burst : reply) {
            if (at < burst.size()) {
                burst[at] = static_cast<char>(burst[at] ^ 0x5A);
                break;
            }
            at -= burst.size();
        }
        return reply;
    }
    default: return reply;
    }
}

std::string SerCommand(SerDevice& dev, const std::string& line) {
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word[0] == '#') return "";
    if (word == "personality") {
        std::string name;
        if (!(in >> name) || SerFindPersonality(name) == NULL)
            return "no such personality (" + SerPersonalities() + ")";
        dev.personality = name;
        return "";
    }
    if (word == "fault") {
        std::string name;
        in >> name;
        for (size_t i = 0; i < sizeof kFaults / sizeof kFaults[0]; i++)
            if (name == kFaults[i]) {
                dev.fault = static_cast<SerFault>(i);
                return "";
            }
        return "no such fault";
    }
    if (word == "load") {
        std::string path;
        in >> path;
        std::ifstream file(path);
        if (!file) return "cannot read " + path;
        std::string l;
        for (int n = 1; std::getline(file, l); n++) {
            // Loading stops at the first bad line, and the lines before it stay in effect. A file
            // may load another; each level puts its path and line number before the message.
            const std::string why = SerCommand(dev, l);
            if (!why.empty()) return path + ":" + std::to_string(n) + ": " + why;
        }
        return "";
    }
    // A line that starts with no command word is itself KEY VALUE, so set is needed only for a key
    // named like a command. The value is a single word.
    std::string key = word, value;
    if (word == "set" && !(in >> key)) return "set KEY VALUE";
    if (!(in >> value)) return "a setting needs a value";
    dev.settings[key] = value;
    return "";
}

std::string SerHex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        if (!hex.empty()) hex += ' ';
        hex += kDigits[c >> 4];
        hex += kDigits[c & 0x0F];
    }
    return hex;
}
