// The reply parsers of the UPS drivers: decimal numbers read exactly and
// only as plain decimals, the separated numbers of a reply, and the fixed
// identity fields cut on whole GBK characters.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "SMUpsText.h"

namespace {

// The first member is the scale, so 230.0 becomes 23000 here and 2300 below. The second tells
// whether "+" also separates numbers.
const tagUpsNumRules kHundredths = {100, false};
const tagUpsNumRules kTenthsPlus = {10, true};

}  // namespace

TEST(UpsDecimal, ReadsTheLeadingNumberExactly) {
    struct Case {
        const char* text;
        int scale;
        int took;  // 0: no number
        int value;
    } cases[] = {
        {"230.0", 100, 5, 23000},
        {"2.27", 100, 4, 227},
        // Truncating number x 100 in double precision gives 200 and 114.
        {"2.01", 100, 4, 201},
        {"1.15", 100, 4, 115},
        {"0.29", 100, 4, 29},
        {"2.019", 100, 5, 201},
        {"-2.019", 100, 6, -201},
        {"+5", 10, 2, 50},
        {".5", 10, 2, 5},
        {"035", 100, 3, 3500},
        {"13.7", 10, 4, 137},
        {"036.0", 10, 5, 360},
        {"0125:", 1, 4, 125},
        {"024", 1, 3, 24},
        {"21474836.47", 100, 11, 2147483647},
        {"21474836.48", 100, 0, 0},
        {"99999999999999999999", 1, 0, 0},
        // What a C library conversion would take as numbers.
        {"nan", 100, 0, 0},
        {"inf", 100, 0, 0},
        {"-", 100, 0, 0},
        {".", 100, 0, 0},
        {"", 100, 0, 0},
        {"0x1A", 100, 1, 0},
        {"1e30", 100, 1, 100},
    };
    for (const Case& c : cases) {
        // The expected values do not include -77, so finding it afterwards proves that a refused
        // text leaves the output untouched.
        int v = -77;
        EXPECT_EQ(c.took, UpsDecimal(c.text, static_cast<int>(strlen(c.text)), c.scale, &v))
            << c.text;
        EXPECT_EQ(c.took > 0 ? c.value : -77, v) << c.text << " (-77: nothing stored)";
    }
}

// The length limits the read, not a terminator: three characters of "1.5999" are "1.5", giving
// 150.
TEST(UpsDecimal, NeverReadsBeyondItsLength) {
    int v = 0;
    EXPECT_EQ(2, UpsDecimal("12345", 2, 1, &v));
    EXPECT_EQ(12, v);
    EXPECT_EQ(3, UpsDecimal("1.5999", 3, 100, &v));
    EXPECT_EQ(150, v);
}

// C8 is 12 * 16 + 8 = 200. Nine digits are refused as a whole rather than cut to eight, as they
// could exceed 32 bits.
TEST(UpsHex, ReadsUpToEightDigits) {
    unsigned v = 0;
    EXPECT_EQ(2, UpsHex("C8\r\n", 4, &v));
    EXPECT_EQ(200u, v);
    EXPECT_EQ(2, UpsHex("08", 2, &v));
    EXPECT_EQ(8u, v);
    EXPECT_EQ(0, UpsHex("xy", 2, &v));
    EXPECT_EQ(0, UpsHex("123456789", 9, &v));
    EXPECT_EQ(8, UpsHex("FFFFFFFF", 8, &v));
    EXPECT_EQ(0xFFFFFFFFu, v);
}

// pos starts at 1 to skip the leading mark and ends at the first field not read. In the first case
// that is 38, where the status field begins. A bad field stops the reading and pos stays at its
// start, as with "nan" at 7. CR counts as a separator, and a run of separators as one, so "1/2//3"
// gives three numbers. "1e30" fails here although UpsDecimal accepts its leading 1, because a
// separator must follow the number.
TEST(UpsGetVals, ReadsSeparatedNumbersAndStopsAtTheStatusField) {
    struct Case {
        const char* text;
        int start;
        int count;
        tagUpsNumRules rules;
        int read;
        const char* values;
        int pos;
    } cases[] = {
        {"(230.0 000.0 220.0 035 50.0 2.27 25.0 00001000\r", 1, 7, kHundredths, 7,
         "23000,0,22000,3500,5000,227,2500", 38},
        {"(230.0 000.0 220.0 035 50.0 13.7 25.0 00001000\r", 1, 7, kTenthsPlus, 7,
         "2300,0,2200,350,500,137,250", 38},
        {"(230.0+000.0+220.0+035+50.0+13.7+25.0+00001000\r", 1, 7, kTenthsPlus, 7,
         "2300,0,2200,350,500,137,250", 38},
        // Without "+" as a separator the joined numbers are one field, and
        // no number.
        {"(230.0+000.0+220.0\r", 1, 3, kHundredths, 0, "", 1},
        {"#220.0 010 024.0 50.0\r", 1, 4, kHundredths, 4, "22000,1000,2400,5000", 22},
        {"(1/2//3\r", 1, 3, kHundredths, 3, "100,200,300", 8},
        {"(230.0 000.0 220.0 035 50.0 2.27\r", 1, 7, kHundredths, 6,
         "23000,0,22000,3500,5000,227", 33},
        // The last number needs its separator.
        {"(230.0 231.0", 1, 3, kHundredths, 1, "23000", 7},
        {"(230.0 nan 220.0\r", 1, 3, kHundredths, 1, "23000", 7},
        {"(230.0 1e30 220.0\r", 1, 3, kHundredths, 1, "23000", 7},
        {"(230.0 0x1A\r", 1, 3, kHundredths, 1, "23000", 7},
    };
    for (const Case& c : cases) {
        int v[12] = {};
        int pos = c.start;
        const int n = UpsGetVals(v, c.text, &pos, static_cast<int>(strlen(c.text)), c.count, c.rules);
        EXPECT_EQ(c.read, n) << c.text;
        std::string s;
        // Only the n values reported as read are joined, so a short read shows up as a shorter
        // list.
        for (int i = 0; i < n; i++) s += (i ? "," : "") + std::to_string(v[i]);
        EXPECT_EQ(c.values, s) << c.text;
        EXPECT_EQ(c.pos, pos) << c.text;
    }
}

// Blanks go from both ends while inner ones stay. In the fourth case D4 is a lead byte with no
// trail byte left in the field, so it is dropped; a lone B5 leaves an empty text. The returned
// length excludes the terminator.
TEST(UpsIvalTrim, TrimsBlanksAndEndsOnAWholeGbkCharacter) {
    struct Case {
        std::string field;
        std::string text;
    } cases[] = {
        {"  Power Co     ", "Power Co"},
        {"               ", ""},
        {"A  B", "A  B"},
        // A lead byte whose trail byte lies outside the field.
        {"Power \xB5\xE7\xD4", "Power \xB5\xE7"},
        {"\xB5\xE7\xD4\xB4  ", "\xB5\xE7\xD4\xB4"},
        {"\xB5", ""},
    };
    for (const Case& c : cases) {
        char dst[32];
        // The filler makes a missing terminator visible, which a zeroed buffer would hide.
        memset(dst, 'x', sizeof dst);
        const int n = UpsIvalTrim(dst, c.field.data(), static_cast<int>(c.field.size()));
        EXPECT_EQ(c.text, std::string(dst)) << c.field;
        EXPECT_EQ(static_cast<int>(c.text.size()), n) << c.field;
    }
}
