/*
 * Checks the text that defines a serial channel and turns it into termios settings.
 * SplitDefinition cuts "ttySP4:9600,n,8,1" at the first colon, ParseLineSettings reads the four
 * fields after it, and ApplyLineSettings puts the result into a termios structure. The two parsers
 * explain a refusal in why. ApplyLineSettings relies on the ranges checked by ParseLineSettings.
 */
#include "SerDef.h"

#include <cctype>
#include <sstream>
#include <vector>

namespace {

struct SBaud {
    int nBaud;
    speed_t speed;
};

// The termios speed constants need not equal the rate they stand for, so each rate is paired with
// its own.
const SBaud kBauds[] = {
    {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},     {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Indexed by data bits less 5: 8 bits take entry 3, CS8.
const tcflag_t kDataBits[] = {CS5, CS6, CS7, CS8};

// A slash is not allowed, so a name cannot reach into another directory. The cast matters because
// isalnum is undefined for negative char values.
bool IsNameChar(char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}

bool AllDigits(const std::string& s) {
    // Seven digits fit an int, so the later stoi can neither overflow nor throw.
    if (s.empty() || s.size() > 7) return false;
    for (char c : s)
        if (!isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::vector<std::string> SplitFields(const std::string& text) {
    std::vector<std::string> fields;
    std::istringstream in(text);
    std::string field;
    while (std::getline(in, field, ',')) fields.push_back(field);
    // getline yields no field after a closing comma. Adding it makes "9600,n,8," four fields, so
    // the message names the empty stop bits rather than the field count.
    if (!text.empty() && text.back() == ',') fields.push_back("");
    return fields;
}

}  // namespace

bool SplitDefinition(const char* definition, std::string* name, std::string* rest, std::string* why) {
    if (!definition) {
        *why = "no definition";
        return false;
    }
    std::string def(definition);
    size_t colon = def.find(':');
    if (colon == std::string::npos) {
        *why = "no ':' after the channel name";
        return false;
    }
    *name = def.substr(0, colon);
    *rest = def.substr(colon + 1);
    // name and rest are already filled in here, so they may have changed even when the result is
    // false.
    if (name->empty() || (*name)[0] == '.') {
        *why = "bad channel name";
        return false;
    }
    for (char c : *name)
        if (!IsNameChar(c)) {
            *why = "bad channel name";
            return false;
        }
    return true;
}

bool ParseLineSettings(const std::string& text, SLineSettings* settings, std::string* why) {
    std::vector<std::string> f = SplitFields(text);
    if (f.size() != 4) {
        *why = "expected baud,parity,bits,stop";
        return false;
    }
    if (!AllDigits(f[0])) {
        *why = "bad baud rate '" + f[0] + "'";
        return false;
    }
    int baud = std::stoi(f[0]);
    const SBaud* found = nullptr;
    for (const SBaud& b : kBauds)
        if (b.nBaud == baud) found = &b;
    if (!found) {
        *why = "unsupported baud rate " + f[0];
        return false;
    }
    // A field that is not exactly one character becomes 0 and fails the test below; capitals are
    // accepted.
    char parity = f[1].size() == 1 ? static_cast<char>(tolower(static_cast<unsigned char>(f[1][0]))) : 0;
    if (parity != 'n' && parity != 'e' && parity != 'o') {
        *why = "unknown parity '" + f[1] + "'";
        return false;
    }
    if (f[2].size() != 1 || f[2][0] < '5' || f[2][0] > '8') {
        *why = "data bits must be 5 to 8, not '" + f[2] + "'";
        return false;
    }
    if (f[3] != "1" && f[3] != "2") {
        *why = "stop bits must be 1 or 2, not '" + f[3] + "'";
        return false;
    }
    *settings = {baud, found->speed, parity, f[2][0] - '0', f[3][0] - '0'};
    return true;
}

bool ApplyLineSettings(const SLineSettings& settings, struct termios* tio) {
    cfmakeraw(tio);
    // Clears what the port's earlier user may have left. The size bits form one multi-bit field,
    // so they must be zero before the new size is ORed in.
    tio->c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio->c_cflag |= CLOCAL | CREAD | kDataBits[settings.nBits - 5];
    if (settings.parity != 'n') tio->c_cflag |= PARENB;
    if (settings.parity == 'o') tio->c_cflag |= PARODD;
    if (settings.nStop == 2) tio->c_cflag |= CSTOPB;
    // With software flow control on, the XON and XOFF bytes of a binary reply would be swallowed
    // as control characters.
    tio->c_iflag &= ~(IXON | IXOFF | IXANY);
    // With both at 0 a read returns at once with whatever has arrived, so any waiting has to
    // happen outside read.
    tio->c_cc[VMIN] = 0;
    tio->c_cc[VTIME] = 0;
    // This fills in the structure only; the line changes when the caller passes it to tcsetattr.
    return cfsetispeed(tio, settings.speed) == 0 && cfsetospeed(tio, settings.speed) == 0;
}
