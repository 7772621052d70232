// Character-set conversion of alarm texts (GBK to and from UCS-2, GBK to
// UTF-16) through the libiconv the process provides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BufHelper.h"
#include "charset_oracle.h"
#include "hex_bytes.h"

namespace {

// The same text in two encodings, so a change to one has to be made to the other. It mixes
// characters of one GBK byte with characters of two.
const char kAlarmUtf8[] = u8"1号机房温度告警 A";
const char16_t kAlarmUtf16[] = u"1号机房温度告警 A";

// dst sized exactly as the routine promises to need: 4 x the input.
std::string ConvertText(const char* to, const char* from, const std::string& src)
{
    std::vector<char> dst(4 * src.size() + 1);
    const int n = CBufHelper::conv_code(to, from, dst.data(), src.c_str());
    // A negative result becomes an empty string, so a failed conversion shows up as a mismatch
    // against any expected text.
    return std::string(dst.data(), (size_t)(n < 0 ? 0 : n));
}

// Unlike ConvertText this passes the length, so a source with zero bytes in it, such as UCS-2 text
// with ASCII characters, goes in whole.
std::string ConvertBytes(libiconv_t cd, const std::string& src)
{
    std::vector<char> dst(4 * src.size() + 1);
    const int n = CBufHelper::conv_code(cd, dst.data(), src.data(), (int)src.size());
    return std::string(dst.data(), (size_t)(n < 0 ? 0 : n));
}

TEST(ConvCode, GbkToUcs2IsBigEndianWithoutMark)
{
    const std::string gbk = GbkFromUtf8(kAlarmUtf8);
    // The expected bytes start 00 31 53 F7: high byte first, with no FE FF in front.
    EXPECT_EQ(Hex(Ucs2BigEndian(kAlarmUtf16)), Hex(ConvertText("UCS-2", "GBK", gbk)));
}

TEST(ConvCode, GbkToUtf16StartsWithTheBigEndianMark)
{
    const std::string gbk = GbkFromUtf8(kAlarmUtf8);
    EXPECT_EQ(Hex("\xFE\xFF" + Ucs2BigEndian(kAlarmUtf16)), Hex(ConvertText("UTF-16", "GBK", gbk)));
}

TEST(ConvCode, Ucs2ToGbkThroughAnOpenHandle)
{
    const std::string ucs2 = Ucs2BigEndian(kAlarmUtf16);
    libiconv_t cd = libiconv_open("GBK", "UCS-2");
    // libiconv_open reports failure as (libiconv_t)-1, and the assertion ends the test before such
    // a handle is used or closed.
    ASSERT_NE((libiconv_t)-1, cd);
    EXPECT_EQ(Hex(GbkFromUtf8(kAlarmUtf8)), Hex(ConvertBytes(cd, ucs2)));
    // The handle serves the next message as well.
    EXPECT_EQ(Hex(GbkFromUtf8(u8"湿度")), Hex(ConvertBytes(cd, Ucs2BigEndian(u"湿度"))));
    libiconv_close(cd);
}

TEST(ConvCode, OneAsciiCharacterToUtf16FillsTheWholeRoom)
{
    // Mark and one unit: exactly 4 x 1 bytes.
    EXPECT_EQ("FE FF 00 41", Hex(ConvertText("UTF-16", "GBK", "A")));
}

TEST(ConvCode, InvalidHandleCopiesTheBytes)
{
    // The explicit length 5 keeps the zero bytes, the first of which would otherwise end the
    // string at once.
    const std::string src("\x00\x41\xD6\xD0\x00", 5);
    EXPECT_EQ(Hex(src), Hex(ConvertBytes((libiconv_t)-1, src)));
    char dst[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(0, CBufHelper::conv_code((libiconv_t)-1, dst, "abc", 0));
    // A count of 0 writes nothing, not even a terminator.
    EXPECT_EQ('x', dst[0]);
}

TEST(ConvCode, UnusableCharsetCopiesTheText)
{
    const std::string gbk = GbkFromUtf8(kAlarmUtf8);
    EXPECT_EQ(Hex(gbk), Hex(ConvertText("NO-SUCH-CHARSET", "GBK", gbk)));
    EXPECT_EQ(0, (int)ConvertText("UCS-2", "GBK", "").size());
}

TEST(ConvCode, StopsAtABadSequenceKeepingWhatCameBefore)
{
    struct Case {
        const char* why;
        std::string gbk;
        std::string expected;
    };
    // The literal is split after \xFF because a hex escape takes in every hex digit that follows,
    // B and C included. Those two letters are missing from the expected text since conversion ends
    // at the bad byte. In the second case \xD6 is a lead byte without its trail byte.
    const Case cases[] = {
        {"invalid byte", GbkFromUtf8(u8"温A") + "\xFF" + "BC", Ucs2BigEndian(u"温A")},
        {"incomplete last character", GbkFromUtf8(u8"度") + "\xD6", Ucs2BigEndian(u"度")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Hex(c.expected), Hex(ConvertText("UCS-2", "GBK", c.gbk)));
        // The handle overload has to stop at the same place as the one taking names. Each case
        // opens its own handle, so no conversion state passes from one to the next.
        libiconv_t cd = libiconv_open("UCS-2", "GBK");
        ASSERT_NE((libiconv_t)-1, cd);
        EXPECT_EQ(Hex(c.expected), Hex(ConvertBytes(cd, c.gbk)));
        libiconv_close(cd);
    }
}

}  // namespace
