// Statements and status texts are formatted into fixed buffers shared by every
// driver: nothing may be written past them, a text between single quotes
// must not end the SQL string early, and a cut statement must never run.
#include <gtest/gtest.h>

#include <string>

#include "SMFormat.h"
#include "vektest.h"

namespace {

// The string is eight bytes longer than the size passed in, all '#', so a terminator written one
// byte too far replaces the first guard byte. On failure the buffer's text goes into the result,
// and "<fail:>" therefore proves both the negative return and an emptied buffer.
std::string Format(int size, const char* fmt, const char* text, int n) {
    std::string out(static_cast<size_t>(size) + 8, '#');
    const int len = SMFormat(&out[0], size, fmt, text, n);
    EXPECT_EQ('#', out[static_cast<size_t>(size)]) << "wrote past the buffer";
    if (len < 0) return "<fail:" + std::string(out.c_str()) + ">";
    EXPECT_EQ(static_cast<size_t>(len), strlen(out.c_str()));
    return out.c_str();
}

}  // namespace

// Only %q doubles single quotes; %s copies them as they are and so suits names such as a table,
// not free text. A null text under %q gives nothing, which leaves '' in the statement.
TEST(SqlFormat, ConversionsAndQuoting) {
    struct Case {
        const char* fmt;
        const char* text;
        int n;
        const char* want;
    } cases[] = {
        {"Brief='%q' where sid=%d", "it's", 7, "Brief='it''s' where sid=7"},
        {"'%q'%d", "''", 1, "''''''1"},
        {"'%q'%d", nullptr, 2, "''2"},
        {"from %s where SID=%d", "tbEnvir", -3, "from tbEnvir where SID=-3"},
        {"%s|%05d|%%", "a'b", 42, "a'b|00042|%"},
        {"%-4s|%x", "ab", 255, "ab  |ff"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.want, Format(64, c.fmt, c.text, c.n)) << c.fmt;
}

TEST(SqlFormat, FloatsAndLongs) {
    char out[64];
    EXPECT_EQ(4, SMFormat(out, sizeof out, "%.1f", 55.6));
    EXPECT_STREQ("55.6", out);
    // Each argument has its own width, and 1LL << 40 does not fit 32 bits. Reading any of them at
    // the wrong size would spoil that number or the ones after it.
    SMFormat(out, sizeof out, "%ld,%lld,%zu,%u", -5L, 1LL << 40, static_cast<size_t>(9), 3u);
    EXPECT_STREQ("-5,1099511627776,9,3", out);
}

TEST(SqlFormat, ResultThatDoesNotFitFailsWholeAndEmpty) {
    // "ab'cd" quoted is 6 characters: fits in 7 bytes, not in 6.
    EXPECT_EQ("ab''cd", Format(7, "%q", "ab'cd", 0));
    EXPECT_EQ("<fail:>", Format(6, "%q", "ab'cd", 0));
    // "x=12" needs four characters and the terminator, so 5 is the smallest size that works. The
    // other two failures show that numbers and plain literal text are held to the same limit as
    // quoted text.
    EXPECT_EQ("x=12", Format(5, "%sx=%d", "", 12));
    EXPECT_EQ("<fail:>", Format(4, "%sx=%d", "", 12));
    EXPECT_EQ("<fail:>", Format(3, "abc%s", "", 0));
}

// A lone percent at the end counts as an unknown conversion too; a literal one has to be written
// %%.
TEST(SqlFormat, UnknownConversionFails) {
    char out[16];
    EXPECT_EQ(-1, SMFormat(out, sizeof out, "%n", nullptr));
    EXPECT_EQ(-1, SMFormat(out, sizeof out, "100%", nullptr));
}

TEST(SqlFormat, AppendStopsForGoodAtTheFirstMiss) {
    char out[8];
    // The length is both the write position and the error state. After "abc" it is 3; "defgh"
    // would need 3 + 5 + 1 = 9 of 8 bytes, so it turns to -1. The later "d" would fit but is
    // refused, so a statement with a gap in it can't pass for a whole one.
    int len = 0;
    EXPECT_EQ(3, SMAppend(out, sizeof out, &len, "%s", "abc"));
    EXPECT_EQ(-1, SMAppend(out, sizeof out, &len, "%s", "defgh"));
    EXPECT_STREQ("abc", out);  // what fitted stays terminated
    EXPECT_EQ(-1, SMAppend(out, sizeof out, &len, "%s", "d"));
    EXPECT_EQ(-1, len);
}

// Six characters with three quotes become nine, and the terminator makes ten. Size 9 therefore
// fails and leaves an empty string.
TEST(SqlQuote, DoublesEveryQuoteOrFails) {
    char out[16];
    EXPECT_EQ(9, SMQuote(out, sizeof out, "'a'b'c"));
    EXPECT_STREQ("''a''b''c", out);
    EXPECT_EQ(-1, SMQuote(out, 9, "'a'b'c"));
    EXPECT_STREQ("", out);
    EXPECT_EQ(0, SMQuote(out, sizeof out, nullptr));
}

// One byte is kept for the terminator. Size 4 has room for three bytes, but the third would be
// half of the second character, so only 2 are copied. Size 6 ends on a single-byte letter and is
// used in full.
TEST(CopyCut, NeverSplitsADoubleByteCharacter) {
    const std::string text = vektest::Gbk("温度ab");  // 2 + 2 + 1 + 1 bytes
    char out[8];
    struct Case {
        int size;
        size_t want;
    } cases[] = {{1, 0}, {2, 0}, {3, 2}, {4, 2}, {5, 4}, {6, 5}, {7, 6}, {8, 6}};
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.want), SMCopyCut(out, c.size, text.c_str())) << c.size;
        EXPECT_EQ(text.substr(0, c.want), std::string(out)) << c.size;
    }
}
