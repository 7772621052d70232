// Sums, LRCs and CRCs against published check values and hand-worked frames.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "BufHelper.h"

namespace {

// A Modbus request to slave 1 to read ten registers from address 0, without its CRC.
const unsigned char kReadRequest[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};

const unsigned char* Text(const char* s)
{
    return reinterpret_cast<const unsigned char*>(s);
}

TEST(Crc16, ModbusCheckValues)
{
    EXPECT_EQ(0x4B37, CBufHelper::crc16(Text("123456789"), 9));
    EXPECT_EQ(0xCDC5, CBufHelper::crc16(kReadRequest, 6));
    // With no bytes the result is the start value, 0xFFFF here and 0 for crc16x below.
    EXPECT_EQ(0xFFFF, CBufHelper::crc16(kReadRequest, 0));
}

TEST(Crc16, XmodemCheckValues)
{
    EXPECT_EQ(0x31C3, CBufHelper::crc16x(Text("123456789"), 9));
    EXPECT_EQ(0x0000, CBufHelper::crc16x(kReadRequest, 0));
}

TEST(Crc16, ReadsExactlyTheLongestCheckableFrame)
{
    // An exact-size heap block: the sanitizer build flags any read past it.
    std::vector<unsigned char> frame(255);
    for (size_t i = 0; i < frame.size(); i++)
        frame[i] = (unsigned char)i;
    const unsigned short whole = CBufHelper::crc16(frame.data(), 255);
    // A result different from that of 254 bytes shows that the last byte took part.
    EXPECT_NE(CBufHelper::crc16(frame.data(), 254), whole);
    // A 256-byte count wraps to 0, which is why longer frames cannot be checked.
    EXPECT_EQ(0xFFFF, CBufHelper::crc16(frame.data(), (unsigned char)256));
}

TEST(Crc16, ResidueOfAFrameWithItsCrcIsZero)
{
    unsigned char frame[8];
    memcpy(frame, kReadRequest, 6);
    const unsigned short crc = CBufHelper::crc16(frame, 6);
    // The CRC goes on low byte first, here C5 CD. Only in that order does running crc16 over the
    // whole frame cancel to 0.
    CBufHelper::wdToBufLH(frame + 6, crc);
    EXPECT_EQ(0, CBufHelper::crc16(frame, 8));
}

TEST(ByteChecks, SumLrcAndXor)
{
    // 300 x 255 = 76500 exceeds 16 bits, so the sum comes out as 10964; the LRC is the low byte of
    // the negated sum, 0x2C, and an even number of equal bytes XORs to 0.
    const std::vector<unsigned char> ff(300, 0xFF);  // 76500 in all
    struct Case {
        const char* what;
        const unsigned char* p;
        int n;
        int sum, lrc, xorValue;
    };
    // For the request the sum is 01 + 03 + 0A = 0E, the LRC 0x100 - 0x0E = F2, and the XOR 01 ^ 03
    // ^ 0A = 08.
    const Case cases[] = {
        {"read request", kReadRequest, 6, 0x0E, 0xF2, 0x08},
        {"first byte", kReadRequest, 1, 0x01, 0xFF, 0x01},
        {"no bytes", kReadRequest, 0, 0, 0, 0},
        {"sum wraps at 16 bits", ff.data(), 300, 76500 % 65536, (-76500) & 0xFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.sum, CBufHelper::sum(c.p, c.n));
        EXPECT_EQ(c.lrc, CBufHelper::lrc(c.p, c.n));
        EXPECT_EQ(c.lrc, CBufHelper::ModBusAsciiLRC(c.p, (unsigned)c.n));
        EXPECT_EQ(c.xorValue, CBufHelper::Xor(c.p, c.n));
    }
    // A negative count behaves like no bytes at all.
    EXPECT_EQ(0, CBufHelper::sum(kReadRequest, -3));
    EXPECT_EQ(0, CBufHelper::lrc(kReadRequest, -3));
    EXPECT_EQ(0, CBufHelper::Xor(kReadRequest, -3));
}

}  // namespace
