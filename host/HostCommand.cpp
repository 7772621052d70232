/*
 * Parses one control line into a tagHostCommand, whose Data then yields the pointer for the driver
 * call. HostParseCommand reads the words from left to right with NextWord, which moves a shared
 * position along, and the form of DATA picks the kind and the default length. An empty result
 * means success; after any other the command may be half filled.
 */
#include "HostCommand.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>

namespace {

bool ParseLong(const std::string& text, long long min, long long max, long long* value) {
    // strtoll would skip leading white space, and a word can still start with some, such as a
    // carriage return, since NextWord splits only at blanks and tabs.
    if (text.empty() || isspace(static_cast<unsigned char>(text[0]))) return false;
    errno = 0;
    char* end = NULL;
    const long long v = strtoll(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v < min || v > max) return false;
    *value = v;
    return true;
}

bool ParseInt(const std::string& text, int* value) {
    long long v;
    // The range covers signed and unsigned 32-bit values. A sid of 0xFFFFFFFF thus becomes -1,
    // which the caller refuses as negative.
    if (!ParseLong(text, -2147483647LL - 1, 4294967295LL, &v)) return false;
    *value = static_cast<int>(static_cast<unsigned>(v));  // 0xFFFFFFFF is -1
    return true;
}

bool ParseHex(const std::string& hex, std::vector<unsigned char>* bytes) {
    if (hex.empty() || hex.size() % 2 != 0) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        // Both digits are checked because strtoul alone would take a sign, reading +1 as 1.
        if (!isxdigit(static_cast<unsigned char>(hex[i])) ||
            !isxdigit(static_cast<unsigned char>(hex[i + 1])))
            return false;
        bytes->push_back(static_cast<unsigned char>(strtoul(hex.substr(i, 2).c_str(), NULL, 16)));
    }
    return true;
}

const char kUsage[] = "expected: do SID CMD [DATA [LEN]]";

}  // namespace

void* tagHostCommand::Data() {
    // For INT, BYTES and TEXT the pointer leads into this object, so it holds only while the
    // command lives unchanged.
    switch (kind) {
    case INT: return &value;
    case BYTES:
    case TEXT: return bytes.data();
    case NUMBER: return reinterpret_cast<void*>(number);
    default: return NULL;
    }
}

// The next blank-separated word of line from *at on; *at moves past it.
std::string NextWord(const std::string& line, size_t* at) {
    const size_t begin = line.find_first_not_of(" \t", *at);
    if (begin == std::string::npos) {
        *at = line.size();
        return "";
    }
    size_t end = line.find_first_of(" \t", begin);
    if (end == std::string::npos) end = line.size();
    *at = end;
    return line.substr(begin, end - begin);
}

std::string HostParseCommand(const std::string& line, tagHostCommand* c) {
    *c = tagHostCommand();
    size_t at = 0;
    const std::string word = NextWord(line, &at);
    const std::string sid = NextWord(line, &at);
    const std::string cmd = NextWord(line, &at);
    if (word != "do" || cmd.empty()) return kUsage;
    if (!ParseInt(sid, &c->sid) || c->sid < 0) return "SID is not a device id";
    if (!ParseInt(cmd, &c->cmd)) return "CMD is not a number";
    const size_t dataAt = line.find_first_not_of(" \t", at);
    // Text is taken before the split into words, which would break it at blanks. "t:a b" gives the
    // bytes a, blank, b and NUL, with len 3 because it is set before the NUL is added.
    if (dataAt != std::string::npos && line.compare(dataAt, 2, "t:") == 0) {
        c->kind = tagHostCommand::TEXT;
        c->bytes.assign(line.begin() + static_cast<long>(dataAt) + 2, line.end());
        c->len = static_cast<int>(c->bytes.size());
        c->bytes.push_back('\0');
        return "";
    }
    const std::string data = NextWord(line, &at);
    const std::string len = NextWord(line, &at);
    if (!NextWord(line, &at).empty()) return kUsage;
    // Only a lone "-" means no data; "-5" goes on to the INT branch.
    if (data.empty() || data == "-") {
        c->kind = tagHostCommand::NONE;
    } else if (data.compare(0, 2, "x:") == 0) {
        c->kind = tagHostCommand::BYTES;
        if (!ParseHex(data.substr(2), &c->bytes)) return "x:HEX needs pairs of hex digits";
        c->len = static_cast<int>(c->bytes.size());
    } else if (data[0] == '@') {
        long long n;
        if (!ParseLong(data.substr(1), 0, static_cast<long long>(INTPTR_MAX), &n))
            return "@N needs a number >= 0";
        c->kind = tagHostCommand::NUMBER;
        c->number = static_cast<uintptr_t>(n);
    } else {
        c->kind = tagHostCommand::INT;
        if (!ParseInt(data, &c->value)) return "DATA is none of -, N, x:HEX, @N, t:TEXT";
        c->len = static_cast<int>(sizeof c->value);
    }
    // This runs last so that a given LEN replaces the one set above: "- 2" has no data but len 2.
    if (!len.empty() && !ParseInt(len, &c->len)) return "LEN is not a number";
    return "";
}
