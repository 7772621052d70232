// Byte buffers as hex text, so that failed comparisons print readable bytes.
#ifndef VEK_TEST_HEX_BYTES_H
#define VEK_TEST_HEX_BYTES_H

#include <stdio.h>

#include <string>
#include <vector>

inline std::string Hex(const void* data, size_t n)
{
    std::string out;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; i++) {
        // Room for a blank, two digits and the terminator. Only the first byte goes without the
        // blank, so the text has none at either end.
        char pair[4];
        snprintf(pair, sizeof pair, i ? " %02X" : "%02X", p[i]);
        out += pair;
    }
    return out;
}

inline std::string Hex(const std::vector<unsigned char>& bytes)
{
    return Hex(bytes.data(), bytes.size());
}

// Goes by size(), so zero bytes inside the string are printed too.
inline std::string Hex(const std::string& bytes)
{
    return Hex(bytes.data(), bytes.size());
}

#endif
