// YD/T 1363 command frames: building, checking and reading INFO fields.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "BufHelper.h"
#include "hex_bytes.h"

namespace {

// Checks how YD/T 1363 frames are built, verified and read. Cmd builds a frame in a buffer of
// exact size and returns it as a string, and Chk runs the checker on a copy without a terminator.
// Most tests start from one known frame, comparing it whole or damaging one place to see which
// error code comes back. The field tests then turn positions in INFO into character offsets and
// floats.
std::string Cmd(unsigned char adr, unsigned char cid1, unsigned char cid2, unsigned char ver,
                const std::vector<unsigned char>& info)
{
    // 18 characters of framing, a NUL, and two characters for each INFO byte.
    std::vector<char> buf(19 + 2 * info.size());
    const int len = CBufHelper::YdCmd(buf.data(), adr, cid1, cid2, ver,
                                      info.empty() ? NULL : info.data(), (int)info.size());
    EXPECT_EQ('\0', buf[(size_t)len]);
    EXPECT_EQ(strlen(buf.data()), (size_t)len);
    return std::string(buf.data(), (size_t)len);
}

// Returns 0 for a sound frame, otherwise the number of the check that failed first.
int Chk(const std::string& frame)
{
    // Exact-size copy: the check must not look past len.
    std::vector<char> copy(frame.begin(), frame.end());
    return CBufHelper::YdChk(copy.data(), (int)copy.size());
}

// E002 is LENGTH: 002 counts the INFO characters, and E makes the digit sum 0 + 0 + 2 up to 16.
// The characters from 2 to the end of INFO add up to 0x02C5, and 0x10000 - 0x02C5 = 0xFD3B is the
// CHKSUM.
const std::string kOneByteFrame = "~20014042E00201FD3B\r";

TEST(YdCommand, FrameWithOneInfoByte)
{
    const std::string frame = Cmd(0x01, 0x40, 0x42, 0x20, {0x01});
    EXPECT_EQ(kOneByteFrame, frame);
    EXPECT_EQ(0, Chk(frame));
    // The length is in characters, so one INFO byte counts as 2.
    EXPECT_EQ(2, CBufHelper::YdDatLen(frame.c_str(), (int)frame.size()));
}

TEST(YdCommand, FrameWithoutInfo)
{
    const std::string frame = Cmd(0x01, 0x40, 0x42, 0x20, {});
    EXPECT_EQ("~200140420000FDB3\r", frame);
    EXPECT_EQ(0, Chk(frame));
    EXPECT_EQ(0, CBufHelper::YdDatLen(frame.c_str(), (int)frame.size()));

    char buf[19];
    const unsigned char info[] = {0x01};
    // A NULL pointer with a count, or a negative count with a pointer, gives a frame without INFO.
    // The 19 bytes of buf hold just that frame and its NUL.
    EXPECT_EQ(18, CBufHelper::YdCmd(buf, 0x01, 0x40, 0x42, 0x20, NULL, 5));
    EXPECT_EQ(18, CBufHelper::YdCmd(buf, 0x01, 0x40, 0x42, 0x20, info, -1));
}

TEST(YdCommand, LongInfoCarriesItsLengthCheck)
{
    std::vector<unsigned char> info(128);
    for (size_t i = 0; i < info.size(); i++)
        info[i] = (unsigned char)(i * 7);
    const std::string frame = Cmd(0x02, 0x2A, 0x44, 0x21, info);
    ASSERT_EQ(18u + 256u, frame.size());
    // LENGTH starts at offset 9, after the '~' and eight header digits. 128 bytes are 256 = 0x100
    // characters, and the check digit is 16 - 1 = F.
    EXPECT_EQ("F100", frame.substr(9, 4));
    EXPECT_EQ(0, Chk(frame));
    EXPECT_EQ(256, CBufHelper::YdDatLen(frame.c_str(), (int)frame.size()));
}

TEST(YdCommand, InfoLengthIsTakenModulo2048)
{
    std::vector<unsigned char> info(2049, 0xA5);
    std::vector<char> buf(19 + 2 * 2049);
    // LENGTH has 12 bits for characters, so 2048 bytes would need 4096 and no longer fit. 2049
    // leaves 1 byte, and the frame has 18 + 2 = 20 characters.
    EXPECT_EQ(20, CBufHelper::YdCmd(buf.data(), 1, 0x40, 0x42, 0x20, info.data(), 2049));
    EXPECT_EQ(0, CBufHelper::YdChk(buf.data(), 20));
}

TEST(YdCheck, ReportsTheFirstFailedCheck)
{
    std::string missingInfo = kOneByteFrame;
    // Offsets 13 and 14 hold the INFO byte. Removing one leaves 19 characters, enough for the
    // minimum, so the mismatch with LENGTH is what gets reported.
    missingInfo.erase(14, 1);
    std::string changedInfo = kOneByteFrame;
    changedInfo[14] = '2';
    std::string badLengthCheck = kOneByteFrame;
    // This changes the summed characters too, but the LENGTH check comes before the CHKSUM, so 6
    // is expected and not 7.
    badLengthCheck[9] = 'D';
    // 10 characters up to and including the CR, then 8 more, reach the minimum of 18, so that the
    // early CR is what fails.
    std::string crTooEarly = "~20014042\r" + std::string(8, '0');
    std::string lowerCaseCheck = kOneByteFrame;
    lowerCaseCheck[17] = 'b';  // hex, but not the code the sum was made of

    struct Case {
        const char* why;
        std::string frame;
        int expected;
    };
    const Case cases[] = {
        {"17 characters", kOneByteFrame.substr(0, 17), 1},
        {"empty", "", 1},
        {"starts with a blank", " " + kOneByteFrame.substr(1), 2},
        {"G inside", kOneByteFrame.substr(0, 5) + "G" + kOneByteFrame.substr(6), 3},
        {"NUL inside", kOneByteFrame.substr(0, 5) + std::string(1, '\0') + kOneByteFrame.substr(6), 3},
        {"CR after 10 characters", crTooEarly, 4},
        {"one INFO character missing", missingInfo, 5},
        {"trailing bytes after CR do not count", kOneByteFrame + "ZZ", 0},
        {"LCHKSUM wrong", badLengthCheck, 6},
        {"one INFO digit changed", changedInfo, 7},
        {"CHKSUM digit in lower case", lowerCaseCheck, 7},
        {"sound", kOneByteFrame, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Chk(c.frame)) << c.why;
    EXPECT_EQ(1, CBufHelper::YdChk(NULL, 20));
}

TEST(YdDataLength, RefusesShortOrMissingFrames)
{
    EXPECT_EQ(-1, CBufHelper::YdDatLen(NULL, 20));
    // One character under the shortest frame gives -1, which keeps it apart from 0 for a frame
    // without INFO.
    EXPECT_EQ(-1, CBufHelper::YdDatLen(kOneByteFrame.c_str(), 17));
    // Only the low 12 bits of LENGTH.
    EXPECT_EQ(0xABC, CBufHelper::YdDatLen("~200140427ABC0000\r", 18));
}

TEST(YdFields, FloatIndexAndValue)
{
    struct Case {
        unsigned char a, b, c;
        int expected;
    };
    // INFO begins at offset 13. The rows fit 13 + 2 * b + 2 * c, with 8 more for the second float
    // at a = 4: 13 + 4 + 2 + 8 = 27. Values of a from 0 to 3 add nothing.
    const Case cases[] = {
        {3, 2, 0, 17}, {1, 2, 1, 19}, {2, 2, 0, 17}, {0, 0, 0, 13}, {1, 0, 0, 13},
        {4, 2, 0, 25}, {4, 2, 1, 27},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CBufHelper::YdIdxF(c.a, c.b, c.c))
            << "a " << int(c.a) << " b " << int(c.b) << " c " << int(c.c);

    // Two one-byte fields, then 1.0 and -10.0 as memory-order floats.
    const std::string text = "~20014042E01801020000803F000020C1";
    // Offset 13 + 2 * 2 = 17 skips "0102" and lands on 0000803F; the next float is 8 characters
    // on, at 25.
    EXPECT_EQ(1.0f, CBufHelper::YdDatF(text.c_str(), 3, 2, 0));
    EXPECT_EQ(-10.0f, CBufHelper::YdDatF(text.c_str(), 4, 2, 0));
}

}  // namespace
