// Modbus RTU and ASCII requests and the conversions between the two. Buffers
// are exact-size heap blocks so that the sanitizer build sees any stray byte.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "BufHelper.h"
#include "hex_bytes.h"

namespace {

// Checks how Modbus requests are built in RTU and ASCII form and how frames convert between the
// two. The same read request is kept here in both forms, so that builders and converters are held
// to one reference. RTU ends in a CRC and ASCII in an LRC, so a conversion drops one check and
// computes the other. CrcHolds recomputes the CRC for frames that have no literal to compare with.
const std::vector<unsigned char> kReadRtu = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD};
const std::string kReadAscii = ":01030000000AF2\r\n";

std::vector<unsigned char> Bytes(const std::string& s)
{
    return std::vector<unsigned char>(s.begin(), s.end());
}

// The CRC in the last two bytes, low byte first, matches the bytes before it.
bool CrcHolds(const unsigned char* frame, int len)
{
    // len includes the CRC: for 8 bytes it sits at offset 6 and covers the first 6. The cast keeps
    // 8 bits, so len may be at most 257.
    return CBufHelper::wdFromBufLH(frame + len - 2) ==
           CBufHelper::crc16(frame, (unsigned char)(len - 2));
}

TEST(ModbusRtu, ReadRequest)
{
    std::vector<unsigned char> buf(8);
    EXPECT_EQ(8, CBufHelper::ModBusCmd(buf.data(), 1, 3, 0, 10));
    EXPECT_EQ(Hex(kReadRtu), Hex(buf));
}

TEST(ModbusRtu, RegisterAndCountAreBigEndian)
{
    std::vector<unsigned char> buf(8);
    CBufHelper::ModBusCmd(buf.data(), 0xF7, 6, 0x1234, 0xABCD);
    // Register and count go high byte first, unlike the CRC, which goes low byte first.
    EXPECT_EQ("F7 06 12 34 AB CD", Hex(buf.data(), 6));
    EXPECT_TRUE(CrcHolds(buf.data(), 8));
}

TEST(ModbusRtu, RequestWithPayload)
{
    // 246 bytes is the largest payload in the table: 123 registers * 2, or 1968 coils / 8.
    const unsigned char data[246] = {0x55, 0xAA, 0x01, 0x02};
    struct Case {
        unsigned char fc;
        unsigned short count;
        const unsigned char* data;
        int byteCount;  // -1: no byte-count field
        int length;
    };
    // With a byte-count field the length is 7 + data + 2 for the CRC, so 2 registers give 7 + 4 +
    // 2 = 13. Functions without payload stay at 8 whatever data is passed.
    const Case cases[] = {
        {15, 10, data, 2, 11},    // ceil(10 / 8) coil bytes
        {15, 16, data, 2, 11},
        {15, 1968, data, 246, 255},
        {16, 2, data, 4, 13},
        {16, 123, data, 246, 255},
        {16, 2, NULL, 0, 9},      // no data: count taken as 0
        {15, 10, NULL, 0, 9},
        {6, 0x1234, data, -1, 8}, // other functions carry no payload
        {5, 0xFF00, NULL, -1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("fc " + std::to_string(c.fc) + " count " + std::to_string(c.count));
        std::vector<unsigned char> buf((size_t)c.length);
        // Fatal on a mismatch, because the checks below index the buffer by this length.
        ASSERT_EQ(c.length, CBufHelper::ModBusCmdN(buf.data(), 9, c.fc, 0x0102, c.count, c.data));
        EXPECT_EQ(9, buf[0]);
        EXPECT_EQ(c.fc, buf[1]);
        EXPECT_EQ(0x0102, CBufHelper::wdFromBuf(&buf[2]));
        // The count is sent as given if there is data or the function takes none. For 15 and 16
        // without data, 0 must be sent, so that the count agrees with the empty payload.
        EXPECT_EQ(c.data || c.byteCount < 0 ? c.count : 0, CBufHelper::wdFromBuf(&buf[4]));
        if (c.byteCount >= 0) {
            EXPECT_EQ(c.byteCount, buf[6]);
            EXPECT_EQ(0, memcmp(&buf[7], data, (size_t)c.byteCount));
        }
        EXPECT_TRUE(CrcHolds(buf.data(), c.length));
    }
}

TEST(ModbusRtu, RequestWithPayloadRefusesWhatCannotBeSent)
{
    unsigned char buf[300];
    const unsigned char data[300] = {0};
    memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(0, CBufHelper::ModBusCmdN(NULL, 1, 16, 0, 1, data));
    // Beyond one RTU frame the byte count and the CRC could not describe it.
    EXPECT_EQ(0, CBufHelper::ModBusCmdN(buf, 1, 16, 0, 124, data));
    EXPECT_EQ(0, CBufHelper::ModBusCmdN(buf, 1, 15, 0, 2000, data));
    EXPECT_EQ(0xEE, buf[0]) << "a refused frame must not be half written";
}

TEST(ModbusAscii, ReadRequest)
{
    // The colon, 7 bytes as 14 digits (6 of message and the LRC), CR and LF make 17 characters;
    // the last place is for the NUL. The message bytes sum to 0E, whose two's complement is the
    // LRC F2.
    std::vector<unsigned char> buf(18);
    EXPECT_EQ(17, CBufHelper::ModBusCmdAscii(buf.data(), 1, 3, 0, 10));
    EXPECT_EQ(kReadAscii, std::string(buf.begin(), buf.begin() + 17));
    EXPECT_EQ(0, buf[17]);
}

TEST(ModbusAscii, RtuToAsciiWritesNoTerminator)
{
    // No place for a NUL here, unlike the buffer for ModBusCmdAscii: code that wants a C string
    // from this conversion must terminate it itself.
    std::vector<unsigned char> out(17);
    EXPECT_EQ(17, CBufHelper::ModBusRtu2Ascii(kReadRtu.data(), out.data(), 8));
    EXPECT_EQ(kReadAscii, std::string(out.begin(), out.end()));
}

TEST(ModbusAscii, RtuFramesTooShortForTheirCrc)
{
    unsigned char out[8];
    memset(out, 0xEE, sizeof out);
    // A frame must at least hold the two CRC bytes. Shorter and negative lengths give 0 and leave
    // the output untouched.
    EXPECT_EQ(0, CBufHelper::ModBusRtu2Ascii(kReadRtu.data(), out, 1));
    EXPECT_EQ(0, CBufHelper::ModBusRtu2Ascii(kReadRtu.data(), out, 0));
    EXPECT_EQ(0, CBufHelper::ModBusRtu2Ascii(kReadRtu.data(), out, -5));
    EXPECT_EQ(0xEE, out[0]);
    // Only a CRC: an empty message with LRC 00.
    EXPECT_EQ(5, CBufHelper::ModBusRtu2Ascii(kReadRtu.data(), out, 2));
    EXPECT_EQ(":00\r\n", std::string(out, out + 5));
}

TEST(ModbusAscii, AsciiToRtu)
{
    const std::vector<unsigned char> ascii = Bytes(kReadAscii);
    std::vector<unsigned char> out(8);
    EXPECT_EQ(8, CBufHelper::ModBusAscii2Rtu(ascii.data(), out.data(), 17));
    EXPECT_EQ(Hex(kReadRtu), Hex(out));

    // Lower-case digits are accepted, and the LRC is compared by value rather than by its
    // characters.
    const std::vector<unsigned char> lower = Bytes(":01030000000af2\r\n");
    EXPECT_EQ(8, CBufHelper::ModBusAscii2Rtu(lower.data(), out.data(), 17));
    EXPECT_EQ(Hex(kReadRtu), Hex(out));
}

TEST(ModbusAscii, RoundTripsOfRequestsWithPayload)
{
    const unsigned char data[8] = {0x00, 0x64, 0xFF, 0x9C, 0x12, 0x34, 0xAB, 0xCD};
    for (unsigned short registers = 1; registers <= 4; registers++) {
        SCOPED_TRACE(registers);
        unsigned char rtu[32], back[32];
        unsigned char ascii[64];
        const int rtuLen = CBufHelper::ModBusCmdN(rtu, 0x11, 16, 0x0010, registers, data);
        const int asciiLen = CBufHelper::ModBusRtu2Ascii(rtu, ascii, rtuLen);
        // The two CRC bytes go, the others become two characters each, and the colon, LRC, CR and
        // LF add 5. One register gives 11 RTU bytes and 2 * 9 + 5 = 23 characters.
        ASSERT_EQ(2 * (rtuLen - 2) + 5, asciiLen);
        ASSERT_EQ(rtuLen, CBufHelper::ModBusAscii2Rtu(ascii, back, asciiLen));
        // The CRC is not carried in the ASCII form, so equality over the full length also shows
        // that it was rebuilt correctly.
        EXPECT_EQ(Hex(rtu, (size_t)rtuLen), Hex(back, (size_t)rtuLen));
    }
}

TEST(ModbusAscii, AsciiFramesRefused)
{
    struct Case {
        const char* why;
        std::string frame;
    };
    // ":00\r\n" has a matching LRC but no message. ModBusRtu2Ascii writes this very frame for a
    // bare CRC, yet the way back refuses it.
    const Case cases[] = {
        {"LRC off by one", ":01030000000AF3\r\n"},
        {"message byte changed", ":01030000000BF2\r\n"},
        {"LRC only", ":00\r\n"},
        {"one character", ":0\r\n"},
        {"framing only", ":\r\n"},
        {"nothing", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<unsigned char> ascii = Bytes(c.frame);
        std::vector<unsigned char> out(8);
        EXPECT_EQ(-1, CBufHelper::ModBusAscii2Rtu(ascii.data(), out.data(), (int)ascii.size()));
    }
}

TEST(ModbusAscii, AsciiFrameLongerThanAnRtuFrameIsRefused)
{
    // 255 message bytes of 0 and LRC 0: a well-formed LRC, but no RTU frame.
    std::string frame = ":" + std::string(2 * 256, '0') + "\r\n";
    std::vector<unsigned char> ascii = Bytes(frame);
    // Large enough for the 255 + 2 bytes the frame would need, so the refusal comes from the frame
    // limit and not from the room available.
    std::vector<unsigned char> out(257);
    EXPECT_EQ(-1, CBufHelper::ModBusAscii2Rtu(ascii.data(), out.data(), (int)ascii.size()));
    // One byte fewer is the longest RTU message.
    frame = ":" + std::string(2 * 255, '0') + "\r\n";
    ascii = Bytes(frame);
    // 255 pairs are 254 message bytes and the LRC; with the CRC that makes 256, the longest frame
    // accepted.
    EXPECT_EQ(256, CBufHelper::ModBusAscii2Rtu(ascii.data(), out.data(), (int)ascii.size()));
    EXPECT_TRUE(CrcHolds(out.data(), 256));
}

}  // namespace
