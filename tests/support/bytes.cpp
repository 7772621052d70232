/*
 * Converts test data between hex text, raw bytes and GBK, and appends checksums to frames. Hex
 * input goes through FromHex, so the hex overload of WithModbusCrc rejects bad text before any CRC
 * is computed. The functions share no state, and bad input comes back as an exception, not as an
 * empty result.
 */
#include "bytes.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace vektest {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Bytes FromHex(const std::string& hex) {
    Bytes out;
    // Holds the first digit of a pair, or -1 between pairs. For "1F", 1 waits here until F gives 1
    // << 4 | 15 = 0x1F. Blanks leave it alone, so "1 F" is also one byte.
    int high = -1;
    for (char c : hex) {
        if (c == ' ' || c == '\t' || c == '\n') continue;
        int d = HexDigit(c);
        if (d < 0) throw std::invalid_argument("not a hex digit in \"" + hex + "\"");
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | d));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("odd number of hex digits in \"" + hex + "\"");
    return out;
}

std::string Hex(const void* data, size_t len) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    std::string out;
    char two[4];
    for (size_t i = 0; i < len; ++i) {
        snprintf(two, sizeof two, "%02X", p[i]);
        if (i) out += ' ';
        out += two;
    }
    return out;
}

std::string Hex(const Bytes& bytes) { return Hex(bytes.data(), bytes.size()); }

std::string Hex(const std::string& bytes) { return Hex(bytes.data(), bytes.size()); }

std::string Gbk(const std::string& utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == (iconv_t)-1) throw std::runtime_error("iconv has no UTF-8 to GBK");
    // A UTF-8 character gives at most two GBK bytes, so this room can't run out. The unused tail
    // is cut off after the conversion.
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* dst = &out[0];
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (r == (size_t)-1) throw std::runtime_error("no GBK form for \"" + utf8 + "\"");
    out.resize(out.size() - outLeft);
    return out;
}

Bytes GbkBytes(const std::string& utf8) {
    std::string gbk = Gbk(utf8);
    return Bytes(gbk.begin(), gbk.end());
}

Bytes WithModbusCrc(const Bytes& frame) {
    uint16_t crc = 0xFFFF;
    for (uint8_t b : frame) {
        crc ^= b;
        // With 0xFFFF and a first byte 0x01, crc is 0xFFFE; the first shift gives 0x7FFF, the
        // second 0x3FFF ^ 0xA001 = 0x9FFE.
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    Bytes out = frame;
    out.push_back(static_cast<uint8_t>(crc & 0xFF));
    out.push_back(static_cast<uint8_t>(crc >> 8));
    return out;
}

Bytes WithModbusCrc(const std::string& hex) { return WithModbusCrc(FromHex(hex)); }

}  // namespace vektest
