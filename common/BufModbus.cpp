// Modbus RTU and ASCII request frames and the conversions between the two.
#include "BufHelper.h"
#include "ModbusFrames.h"

// Address and PDU of one RTU frame, the part its CRC covers.
static const int kRtuMaxMessage = 254;

// The RTU header: address, function, register and count (or value).
static void putHeader(unsigned char* buf, unsigned char addr, unsigned char fc,
                      unsigned short reg, unsigned short count)
{
    buf[0] = addr;
    buf[1] = fc;
    CBufHelper::wdToBuf(buf + 2, reg);
    CBufHelper::wdToBuf(buf + 4, count);
}

// Appends the CRC of the n bytes before it; returns the frame length.
static int putCrc(unsigned char* buf, int n)
{
    // The cast loses nothing because callers keep n within kRtuMaxMessage, below the 255 that
    // crc16 can count.
    CBufHelper::wdToBufLH(buf + n, CBufHelper::crc16(buf, (unsigned char)n));
    return n + 2;
}

static unsigned char* putHexPair(unsigned char* out, unsigned char b)
{
    *out++ = (unsigned char)CBufHelper::hex2asciiHigh(b);
    *out++ = (unsigned char)CBufHelper::hex2asciiLow(b);
    return out;
}

int CBufHelper::ModBusCmd(unsigned char* buf, unsigned char addr, unsigned char fc,
                          unsigned short reg, unsigned short count)
{
    putHeader(buf, addr, fc, reg, count);
    return putCrc(buf, 6);
}

int CBufHelper::ModBusCmdN(unsigned char* buf, unsigned char addr, unsigned char fc,
                           unsigned short reg, unsigned short count,
                           const unsigned char* data)
{
    if (buf == NULL)
        return 0;
    const bool carriesData = fc == 15 || fc == 16;
    // Clearing count before the sizes are derived keeps the header, the byte count and the empty
    // payload in agreement.
    if (carriesData && data == NULL)
        count = 0;
    // Coils are packed eight to a byte and rounded up: 10 coils take (10 + 7) / 8 = 2 bytes, while
    // 3 registers take 6.
    const int dataBytes = fc == 15 ? (count + 7) / 8 : fc == 16 ? 2 * count : 0;
    // Seven is the six header bytes plus the byte count that only functions 15 and 16 carry.
    const int message = carriesData ? 7 + dataBytes : 6;
    // Refused before buf is touched. 123 registers make 7 + 246 = 253 bytes and pass; 124 make 255
    // and do not. The limit also keeps dataBytes within the single byte at buf[6].
    if (message > kRtuMaxMessage)
        return 0;

    putHeader(buf, addr, fc, reg, count);
    if (carriesData) {
        buf[6] = (unsigned char)dataBytes;
        for (int i = 0; i < dataBytes; i++)
            buf[7 + i] = data[i];
    }
    return putCrc(buf, message);
}

int CBufHelper::ModBusCmdAscii(unsigned char* buf, unsigned char addr, unsigned char fc,
                               unsigned short reg, unsigned short count)
{
    unsigned char rtu[8];
    // The CRC that ModBusCmd appends is dropped again in the conversion. Six message bytes give 1
    // + 12 + 2 + 2 = 17 characters, so buf needs 18 with the NUL.
    const int len = ModBusRtu2Ascii(rtu, buf, ModBusCmd(rtu, addr, fc, reg, count));
    buf[len] = '\0';
    return len;
}

int CBufHelper::ModBusRtu2Ascii(const unsigned char* rtu, unsigned char* out, int len)
{
    if (len < 2)
        return 0;
    const int message = len - 2;
    unsigned char* p = out;
    *p++ = ':';
    for (int i = 0; i < message; i++)
        p = putHexPair(p, rtu[i]);
    // The LRC covers the binary message bytes, not their hex characters, and takes the place of
    // the CRC.
    p = putHexPair(p, ModBusAsciiLRC(rtu, (unsigned)message));
    *p++ = '\r';
    *p++ = '\n';
    return (int)(p - out);
}

int CBufHelper::ModBusAscii2Rtu(const unsigned char* ascii, unsigned char* out, int len)
{
    // ":" and CR LF frame the character pairs: message bytes, then the LRC.
    const int bytes = (len - 3) / 2;
    // A 17-character frame gives (17 - 3) / 2 = 7 bytes: six of message and the LRC.
    if (bytes < 2)
        return -1;
    const int message = bytes - 1;
    if (message > kRtuMaxMessage)
        return -1;
    // The LRC is decoded into out behind the message, so out is already written when a mismatch
    // returns -1. On success putCrc overwrites it, and out must hold message + 2 bytes. The ":" is
    // skipped without being compared.
    for (int i = 0; i < bytes; i++)
        out[i] = (unsigned char)(ascii2hex((char)ascii[1 + 2 * i]) << 4 |
                                 ascii2hex((char)ascii[2 + 2 * i]));
    if (out[message] != ModBusAsciiLRC(out, (unsigned)message))
        return -1;
    return putCrc(out, message);
}

int MbCmdUncounted(unsigned char* buf, int size, unsigned char addr, unsigned char fc,
                   unsigned short reg, unsigned short count, const unsigned char* data,
                   int nData)
{
    // The 8 is six header bytes and two of CRC. Every test precedes the first write, so a refused
    // call leaves buf unchanged.
    if (buf == NULL || nData < 0 || nData + 8 > size || 6 + nData > kRtuMaxMessage ||
        (nData > 0 && data == NULL))
        return 0;
    // Neither fc nor the relation of count to nData is examined; count goes out as the caller gave
    // it.
    putHeader(buf, addr, fc, reg, count);
    for (int i = 0; i < nData; i++)
        buf[6 + i] = data[i];
    return putCrc(buf, 6 + nData);
}
