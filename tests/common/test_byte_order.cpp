// Byte-order readers and writers and bit access, on unaligned buffers.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "BufHelper.h"
#include "hex_bytes.h"

namespace {

TEST(ByteOrder, ReadersTakeTheirByteOrderAtAnyAlignment)
{
    // Offset 1 makes every multi-byte read unaligned.
    const unsigned char raw[] = {0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    const unsigned char* p = raw + 1;
    EXPECT_EQ(0x12345678ul, CBufHelper::dwFromBuf(p));
    EXPECT_EQ(0x78563412ul, CBufHelper::dwFromBufLH(p));
    EXPECT_EQ(0x1234, CBufHelper::wdFromBuf(p));
    EXPECT_EQ(0x3412, CBufHelper::wdFromBufLH(p));
    // These four bytes, 9A BC DE F0, all have their top bit set, so a reader that sign-extended a
    // byte would give a different value.
    EXPECT_EQ(0xF0DEBC9Aul, CBufHelper::dwFromBufLH(p + 4));
}

TEST(ByteOrder, ReadersAreUnsigned)
{
    const unsigned char ones[] = {0xFF, 0xFF, 0xFF, 0xFF};
    // Taken as a signed 16-bit number, the same bytes would compare as -1.
    EXPECT_EQ(65535, CBufHelper::wdFromBuf(ones));
    EXPECT_EQ(65535, CBufHelper::wdFromBufLH(ones));
    EXPECT_EQ(0xFFFFFFFFul, CBufHelper::dwFromBuf(ones));
    EXPECT_EQ(0xFFFFFFFFul, CBufHelper::dwFromBufLH(ones));
}

TEST(ByteOrder, WritersPutTheirByteOrderAndReturnTheBuffer)
{
    struct Case {
        const char* name;
        // Lambdas without captures convert to plain function pointers, so each table row can fix
        // its own value and writer.
        unsigned char* (*write)(unsigned char*);
        std::vector<unsigned char> expected;
    };
    const Case cases[] = {
        {"dwToBuf", [](unsigned char* p) { return CBufHelper::dwToBuf(p, 0x12345678ul); },
         {0x12, 0x34, 0x56, 0x78}},
        {"dwToBufLH", [](unsigned char* p) { return CBufHelper::dwToBufLH(p, 0x12345678ul); },
         {0x78, 0x56, 0x34, 0x12}},
        {"wdToBuf", [](unsigned char* p) { return CBufHelper::wdToBuf(p, 0xABCD); }, {0xAB, 0xCD}},
        {"wdToBufLH", [](unsigned char* p) { return CBufHelper::wdToBufLH(p, 0xABCD); }, {0xCD, 0xAB}},
        {"fvToBuf", [](unsigned char* p) { return CBufHelper::fvToBuf(p, 1.0f); },
         {0x3F, 0x80, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Room for one guard byte, the widest value of four bytes and a guard behind it. The 0xEE
        // fill shows a write on either side.
        unsigned char raw[8];
        memset(raw, 0xEE, sizeof raw);
        unsigned char* p = raw + 1;
        EXPECT_EQ(p, c.write(p));
        EXPECT_EQ(Hex(c.expected), Hex(p, c.expected.size()));
        EXPECT_EQ(0xEE, raw[0]);
        EXPECT_EQ(0xEE, p[c.expected.size()]) << "wrote past its value";
    }
}

TEST(ByteOrder, WritersKeepOnlyTheLow32Bits)
{
    unsigned char p[4];
    // Where unsigned long has 64 bits the argument is 0x101020304, and the part above bit 31 must
    // be dropped; with 32 bits the sum has already wrapped to 0x01020304.
    CBufHelper::dwToBuf(p, (unsigned long)0xFFFFFFFFul + 1 + 0x01020304ul);
    EXPECT_EQ(0x01020304ul, CBufHelper::dwFromBuf(p));
}

TEST(ByteOrder, FloatReadIsMemoryOrderButFloatWriteIsBigEndian)
{
    // 1.0f is 0x3F800000, so these bytes are its memory image on a little-endian machine, which
    // the expected values here rely on.
    const unsigned char memoryOrder[] = {0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(1.0f, CBufHelper::fvFromBuf(memoryOrder));

    unsigned char written[4];
    CBufHelper::fvToBuf(written, 1.0f);
    // The writer leaves 3F 80 00 00, which in memory order is 0x0000803F, a tiny number. A value
    // written by fvToBuf therefore cannot be read back with fvFromBuf.
    EXPECT_NE(1.0f, CBufHelper::fvFromBuf(written));

    // -10.0f is 0xC1200000; the 0xAA in front only shifts it to an odd offset.
    const unsigned char negative[] = {0xAA, 0x00, 0x00, 0x20, 0xC1};
    EXPECT_EQ(-10.0f, CBufHelper::fvFromBuf(negative + 1));
}

TEST(ByteOrder, DoubleIsReadInMemoryOrder)
{
    // 1.5 is 0x3FF8000000000000, stored low byte first behind one filler byte.
    const unsigned char raw[] = {0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F};
    EXPECT_EQ(1.5, CBufHelper::doubleFromBuf(raw + 1));
}

TEST(BitState, CountsFromTheLowBitOfTheFirstByte)
{
    // Sets bits 0 and 7 in the first byte and bit 1 of the second, which is bit 9 of the array.
    const unsigned char bits[] = {0x81, 0x02};
    struct Case {
        int len, n, expected;
    };
    // len counts bytes while n counts bits. Bit 9 is set in memory, so its 0 with len 1 can come
    // only from the length check.
    const Case cases[] = {
        {2, 0, 1}, {2, 1, 0}, {2, 7, 1}, {2, 8, 0}, {2, 9, 1}, {2, 15, 0},
        {2, 16, 0},   // past the array
        {1, 9, 0},    // bit inside the memory but beyond len
        {2, -1, 0},   // before the array
        {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CBufHelper::GetBitState(bits, c.len, c.n))
            << "len " << c.len << " bit " << c.n;
}

}  // namespace
