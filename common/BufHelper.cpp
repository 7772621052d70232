// Numbers into and out of byte buffers, byte by byte so that no alignment or
// host byte order is assumed.
#include "BufHelper.h"

#include <stdint.h>
#include <string.h>

unsigned long CBufHelper::dwFromBuf(const unsigned char* p)
{
    // The casts come before the shifts because p[0] would otherwise be promoted to int, and a byte
    // of 0x80 or more would be shifted into its sign bit.
    return (unsigned long)p[0] << 24 | (unsigned long)p[1] << 16 |
           (unsigned long)p[2] << 8 | p[3];
}

unsigned char* CBufHelper::dwToBuf(unsigned char* p, unsigned long v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
    return p;
}

unsigned long CBufHelper::dwFromBufLH(const unsigned char* p)
{
    return (unsigned long)p[3] << 24 | (unsigned long)p[2] << 16 |
           (unsigned long)p[1] << 8 | p[0];
}

unsigned char* CBufHelper::dwToBufLH(unsigned char* p, unsigned long v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
    return p;
}

int CBufHelper::wdFromBuf(const unsigned char* p)
{
    return p[0] << 8 | p[1];
}

unsigned char* CBufHelper::wdToBuf(unsigned char* p, unsigned short v)
{
    p[0] = (unsigned char)(v >> 8);
    p[1] = (unsigned char)v;
    return p;
}

int CBufHelper::wdFromBufLH(const unsigned char* p)
{
    return p[1] << 8 | p[0];
}

unsigned char* CBufHelper::wdToBufLH(unsigned char* p, unsigned short v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    return p;
}

float CBufHelper::fvFromBuf(const unsigned char* p)
{
    float f;
    // memcpy avoids an unaligned or aliased read but keeps the host's byte order: on a
    // little-endian host 00 00 80 3F reads as 1.0.
    memcpy(&f, p, sizeof f);
    return f;
}

unsigned char* CBufHelper::fvToBuf(unsigned char* p, float f)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    // Going through the integer value makes the output independent of the host: 1.0f is 0x3F800000
    // and is written as 3F 80 00 00.
    return dwToBuf(p, bits);
}

double CBufHelper::doubleFromBuf(const unsigned char* p)
{
    double d;
    memcpy(&d, p, sizeof d);
    return d;
}

int CBufHelper::GetBitState(const unsigned char* p, int len, int n)
{
    // The sign needs its own test, since -1 / 8 truncates to 0 and would pass the length check.
    // With len 2 the last valid n is 15, bit 7 of p[1].
    if (n < 0 || n / 8 >= len)
        return 0;
    return (p[n / 8] >> (n % 8)) & 1;
}
