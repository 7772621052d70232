// Bytes as hexadecimal text and back.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "BufHelper.h"
#include "hex_bytes.h"

namespace {

// Checks the conversions between bytes and hexadecimal text in CBufHelper, from one digit up to
// whole buffers in both directions. The tests share no state: literal input goes straight into the
// static functions, and byte results are compared through Hex. Several buffers are of exact size
// or prefilled with 0xEE or 'x', so that a stray write or a missing terminator shows.
TEST(HexDigits, EachWay)
{
    const char* digits = "0123456789ABCDEF";
    for (int v = 0; v < 16; v++) {
        // The high four bits are set on purpose: 0xFA must still give 'A', because only the low
        // four bits choose the digit.
        EXPECT_EQ(digits[v], CBufHelper::_hexchar((unsigned char)(0xF0 | v)));
        EXPECT_EQ(v, CBufHelper::ascii2hex(digits[v]));
        EXPECT_EQ(v, CBufHelper::ascii2hex((char)tolower(digits[v])));
    }
    // These are mostly the neighbours of the digit ranges, such as '/' and ':' around '0' to '9'.
    // They read as 0, so the result alone cannot tell a bad character from the digit '0'.
    for (char ch : {'G', 'g', ' ', '/', ':', '@', '`', '\0', '\xB0'})
        EXPECT_EQ(0, CBufHelper::ascii2hex(ch)) << int(ch);
    EXPECT_EQ('A', CBufHelper::hex2asciiHigh(0xA5));
    EXPECT_EQ('5', CBufHelper::hex2asciiLow(0xA5));
}

// The count is an upper limit and the NUL may end the text sooner. A character that is no digit
// still takes a place with value 0: "1G" gives 1 * 16 + 0 = 16, not 1.
TEST(HexValue, ReadsUpToNCharactersOrTheEnd)
{
    struct Case {
        const char* text;
        int n, expected;
    };
    const Case cases[] = {
        {"1A", 2, 26}, {"1", 4, 1}, {"zz", 2, 0}, {"1a", 2, 26}, {"1A2B", 2, 26},
        {"1A2B", 4, 0x1A2B}, {"1G", 2, 16}, {"7FFFFFFF", 8, 0x7FFFFFFF}, {"FF", 0, 0},
    };
    for (const Case& c : cases) {
        // Exact-size copy, so reading past the NUL would show.
        std::vector<char> text(c.text, c.text + strlen(c.text) + 1);
        EXPECT_EQ(c.expected, CBufHelper::HexVal(text.data(), c.n)) << c.text << " n " << c.n;
    }
}

TEST(HexValue, FloatFromEightCharacters)
{
    // The characters are the float's bytes in memory order: 00 00 80 3F is 0x3F800000 on a
    // little-endian machine, which is 1.0f.
    EXPECT_EQ(1.0f, CBufHelper::HexValF("0000803F"));
    EXPECT_EQ(-10.0f, CBufHelper::HexValF("000020c1"));
    std::vector<char> shortText = {'0', '0', '\0'};
    EXPECT_EQ(0.0f, CBufHelper::HexValF(shortText.data()));
}

TEST(BytesFromText, PairsBecomeBytes)
{
    unsigned char buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // With text present, a count of 0 means up to the NUL. The third byte must stay EE.
    EXPECT_EQ(2, CBufHelper::BufFromStr(buf, "0A1B", 0));
    EXPECT_EQ("0A 1B EE", Hex(buf, 3));

    // A count shorter than the text; its odd last character is a byte alone.
    const std::vector<char> noTerminator = {'0', 'A', '1'};
    memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(2, CBufHelper::BufFromStr(buf, noTerminator.data(), 3));
    EXPECT_EQ("0A 01 EE", Hex(buf, 3));

    EXPECT_EQ(0, CBufHelper::BufFromStr(buf, NULL, 4));
    EXPECT_EQ(0, CBufHelper::BufFromStr(buf, "", 0));
}

TEST(BytesToText, WithAndWithoutSeparator)
{
    const unsigned char bytes[] = {0x0A, 0x1B, 0xFF};
    EXPECT_EQ("0A 1B", CBufHelper::BufToStr(bytes, 2, ' '));
    // A separator of 0 means none; it does not put a NUL between the pairs.
    EXPECT_EQ("0A1B", CBufHelper::BufToStr(bytes, 2, 0));
    EXPECT_EQ("0A-1B-FF", CBufHelper::BufToStr(bytes, 3, '-'));
    EXPECT_EQ("0A", CBufHelper::BufToStr(bytes, 1, ' '));
    EXPECT_EQ("", CBufHelper::BufToStr(bytes, 0, ' '));
    EXPECT_EQ("", CBufHelper::BufToStr(bytes, -1, ' '));
    // A separator with the high bit set is still a separator.
    EXPECT_EQ(std::string("0A\xA1" "1B"), CBufHelper::BufToStr(bytes, 2, '\xA1'));
}

TEST(BytesToText, SeparatedTextIntoACallersBuffer)
{
    const unsigned char bytes[] = {0x0A, 0x1B};
    struct Case {
        int n, sep;
        const char* expected;
    };
    const Case cases[] = {
        {2, ',', "0A,1B"}, {2, 0, "0A1B"}, {2, -1, "0A1B"}, {1, ',', "0A"}, {0, ',', ""},
        {0, 0, ""},
    };
    for (const Case& c : cases) {
        // Room for the text and its NUL only. Since the filler is 'x', the string comparison holds
        // only if the terminator is written, even for zero bytes.
        std::vector<char> dst(strlen(c.expected) + 1, 'x');
        EXPECT_EQ((int)strlen(c.expected),
                  CBufHelper::HexStr2AsciiStr(dst.data(), bytes, c.n, c.sep))
            << c.expected;
        EXPECT_STREQ(c.expected, dst.data());
    }
    char dst[8];
    // A missing buffer gives -1, because 0 is a valid length for an empty result.
    EXPECT_EQ(-1, CBufHelper::HexStr2AsciiStr(NULL, bytes, 2, ','));
    EXPECT_EQ(-1, CBufHelper::HexStr2AsciiStr(dst, NULL, 2, ','));
}

TEST(TextToBytes, BlankSeparatedGroups)
{
    struct Case {
        std::string text;
        int expected;
        const char* bytes;  // including the closing zero
    };
    // Each blank closes a group, so the two blanks in "A  B" enclose an empty one that becomes 00.
    // Text without blanks is one group even when empty, hence the count of 1 for "".
    const Case cases[] = {
        {"0A 1B", 2, "0A 1B 00"},
        {"A  B", 3, "0A 00 0B 00"},
        {"1", 1, "01 00"},
        {"", 1, "00 00"},
        {"123", 1, "23 00"},  // only 8 bits stay
        {"ff 7", 2, "FF 07 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        unsigned char dst[8] = {0};
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back('\0');
        EXPECT_EQ(c.expected, CBufHelper::AsciiStr2HexStr(dst, text.data(), (int)c.text.size()));
        EXPECT_EQ(c.bytes, Hex(dst, (size_t)c.expected + 1));
    }
    unsigned char dst[4] = {0};
    EXPECT_EQ(-1, CBufHelper::AsciiStr2HexStr(NULL, "0A", 2));
    EXPECT_EQ(-1, CBufHelper::AsciiStr2HexStr(dst, NULL, 2));
}

}  // namespace
