// Bytes as hexadecimal text and back.
#include "BufHelper.h"

#include <string.h>

char CBufHelper::_hexchar(unsigned char b)
{
    return "0123456789ABCDEF"[b & 0xF];
}

char CBufHelper::hex2asciiHigh(unsigned char b)
{
    return _hexchar((unsigned char)(b >> 4));
}

char CBufHelper::hex2asciiLow(unsigned char b)
{
    return _hexchar(b);
}

unsigned char CBufHelper::ascii2hex(char ch)
{
    if (ch >= '0' && ch <= '9')
        return (unsigned char)(ch - '0');
    if (ch >= 'A' && ch <= 'F')
        return (unsigned char)(ch - 'A' + 10);
    if (ch >= 'a' && ch <= 'f')
        return (unsigned char)(ch - 'a' + 10);
    return 0;
}

int CBufHelper::HexVal(const char* text, int n)
{
    unsigned value = 0;  // unsigned: more than seven digits wrap, never overflow
    // Each digit moves the earlier ones up a nibble: "1F" gives 1, then 0x1F.
    for (int i = 0; i < n && text[i] != '\0'; i++)
        value = value << 4 | ascii2hex(text[i]);
    return (int)value;
}

float CBufHelper::HexValF(const char* text)
{
    unsigned char bytes[4] = {0, 0, 0, 0};
    // Characters 0 and 1 fill byte 0, 2 and 3 byte 1, and so on: "0000803F" becomes 00 00 80 3F,
    // which is 1.0 in little-endian memory order.
    for (int i = 0; i < 8 && text[i] != '\0'; i++)
        bytes[i / 2] = (unsigned char)(bytes[i / 2] << 4 | ascii2hex(text[i]));
    return fvFromBuf(bytes);
}

int CBufHelper::BufFromStr(unsigned char* buf, const char* text, int count)
{
    if (text == NULL)
        return 0;
    if (count == 0)
        count = (int)strlen(text);
    int bytes = 0;
    // An odd last character is read alone into the low nibble: "ABC" with count 3 gives AB 0C.
    for (int at = 0; at < count; at += 2)
        buf[bytes++] = (unsigned char)HexVal(text + at, count - at < 2 ? 1 : 2);
    return bytes;
}

int CBufHelper::HexStr2AsciiStr(char* dst, const unsigned char* data, int n, int sep)
{
    if (dst == NULL || data == NULL)
        return -1;
    char* p = dst;
    for (int i = 0; i < n; i++) {
        *p++ = hex2asciiHigh(data[i]);
        *p++ = hex2asciiLow(data[i]);
        if (sep > 0)
            *p++ = (char)sep;
    }
    // Without the p > dst test, n = 0 would step back and put the NUL before dst. For n = 3 with a
    // separator, nine characters are written and the ninth becomes the NUL, so 8 is returned.
    if (sep > 0 && p > dst)
        p--;  // the last separator becomes the NUL
    *p = '\0';
    return (int)(p - dst);
}

std::string CBufHelper::BufToStr(const unsigned char* data, int len, char sep)
{
    if (len <= 0)
        return std::string();
    std::string text(3 * (size_t)len, '\0');  // room for pairs, separators and NUL
    // The cast keeps a sep of 0x80 or more positive where char is signed; a negative value would
    // be taken as no separator.
    text.resize((size_t)HexStr2AsciiStr(&text[0], data, len, (unsigned char)sep));
    return text;
}

int CBufHelper::AsciiStr2HexStr(unsigned char* dst, const char* text, int n)
{
    if (dst == NULL || text == NULL)
        return -1;
    int at = 0;
    for (int i = 0; i < n && text[i] != '\0'; i++) {
        // A blank moves to the next byte, so "1 2F" gives 01 2F and returns 2. Two blanks in a row
        // leave a byte as the caller set it, and a group of more than two digits keeps its last
        // two.
        if (text[i] == ' ')
            at++;
        else
            dst[at] = (unsigned char)(dst[at] << 4 | ascii2hex(text[i]));
    }
    // This writes one byte past the last group, so dst needs room for the number of blanks plus 2.
    dst[at + 1] = 0;
    return at + 1;
}
