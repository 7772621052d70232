// Expected bytes of charset tests, made without the code under test: GBK by
// the C library's iconv from UTF-8 literals, UCS-2 from UTF-16 literals.
#ifndef VEK_TEST_CHARSET_ORACLE_H
#define VEK_TEST_CHARSET_ORACLE_H

#include <iconv.h>

#include <stdexcept>
#include <string>

inline std::string GbkFromUtf8(const std::string& utf8)
{
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == (iconv_t)-1)
        throw std::runtime_error("no GBK converter");
    std::string out(utf8.size() * 2 + 1, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    char* o = &out[0];
    const size_t result = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (result == (size_t)-1)
        throw std::runtime_error("text has no GBK form");
    out.resize(out.size() - outLeft);
    return out;
}

// Big-endian code units, high octet first.
inline std::string Ucs2BigEndian(const std::u16string& text)
{
    std::string out;
    for (char16_t unit : text) {
        out += (char)(unit >> 8);
        out += (char)(unit & 0xFF);
    }
    return out;
}

inline std::string Ucs2LittleEndian(const std::u16string& text)
{
    std::string out;
    for (char16_t unit : text) {
        out += (char)(unit & 0xFF);
        out += (char)(unit >> 8);
    }
    return out;
}

#endif
