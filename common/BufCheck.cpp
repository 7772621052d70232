// Sums, LRCs and CRCs of device frames.
#include "BufHelper.h"

unsigned short CBufHelper::sum(const unsigned char* p, int n)
{
    unsigned short total = 0;
    for (int i = 0; i < n; i++)
        total = (unsigned short)(total + p[i]);
    return total;
}

unsigned char CBufHelper::lrc(const unsigned char* p, int n)
{
    // Tested here because a negative n cast to unsigned would become a huge count.
    return n > 0 ? ModBusAsciiLRC(p, (unsigned)n) : 0;
}

unsigned char CBufHelper::Xor(const unsigned char* p, int n)
{
    unsigned char x = 0;
    for (int i = 0; i < n; i++)
        x ^= p[i];
    return x;
}

unsigned short CBufHelper::crc16(const unsigned char* p, unsigned char n)
{
    unsigned short crc = 0xFFFF;
    for (unsigned i = 0; i < n; i++) {
        crc ^= p[i];
        // Bits leave at the low end, so the polynomial 0x8005 appears bit-reversed as 0xA001. With
        // n = 0 the result stays 0xFFFF.
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 1) ? (unsigned short)((crc >> 1) ^ 0xA001) : (unsigned short)(crc >> 1);
    }
    return crc;
}

unsigned short CBufHelper::crc16x(const unsigned char* p, unsigned char n)
{
    unsigned short crc = 0;
    for (unsigned i = 0; i < n; i++) {
        // The byte enters at the top because bits leave through 0x8000 here, the opposite
        // direction to crc16.
        crc ^= (unsigned short)(p[i] << 8);
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 0x8000) ? (unsigned short)((crc << 1) ^ 0x1021) : (unsigned short)(crc << 1);
    }
    return crc;
}

unsigned char CBufHelper::ModBusAsciiLRC(const unsigned char* p, unsigned n)
{
    unsigned char total = 0;
    for (unsigned i = 0; i < n; i++)
        total = (unsigned char)(total + p[i]);
    // Adding the LRC to the bytes gives 0 modulo 256: 01 03 sums to 4, so the LRC is 0xFC.
    return (unsigned char)-total;
}
