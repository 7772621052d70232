/*
 * Checks MmsValue on its own, without a model: time encodings, bit order, assignment, cloning and
 * the C functions. Encodings are compared as raw octets as well as through getters, so an error
 * that cancels out in a round trip still shows.
 */
#include "render.h"

#include <gtest/gtest.h>

// The fraction of a second is stored in 24 bits, so most milliseconds are not exact and the
// conversion has to round. For 1 ms, 0.001 * 2^24 is 16777.2; stored as 16777 and cut off on the
// way back, it would read as 0 ms.
TEST(MmsValueUtcTime, EveryMillisecondSurvivesTheRoundTrip)
{
    const uint64_t base = 1766000000000ull; // December 2025
    MmsValuePtr t = MmsValue::newUtcTime(0);
    for (uint64_t ms = 0; ms < 1000; ++ms) {
        t->setUtcTimeMs(base + ms);
        ASSERT_EQ(t->getUtcTimeMs(), base + ms);
    }
}

TEST(MmsValueUtcTime, EncodesSecondsFractionAndKeepsQuality)
{
    MmsValuePtr t = MmsValue::newUtcTime(0);
    t->setTimeQuality(0x0A);
    // Half a second is 0x800000 of 2^24, hence the octets 80 00 00 after the four of the seconds.
    // Quality is set first, to show that setting the time leaves the last octet alone.
    t->setUtcTimeMs(0x12345678ull * 1000 + 500);
    const std::vector<uint8_t> expected = {0x12, 0x34, 0x56, 0x78, 0x80, 0x00, 0x00, 0x0A};
    EXPECT_EQ(t->utcTimeBytes(), expected);

    // One second and a fraction of 0x400000, a quarter of 2^24, make 1250 ms.
    const uint8_t raw[8] = {0, 0, 0, 1, 0x40, 0, 0, 0};
    t->setUtcTimeBytes(raw);
    EXPECT_EQ(t->getUtcTimeMs(), 1250u);
}

TEST(MmsValueBinaryTime, DateAndTimeOfDayRoundTrip)
{
    MmsValuePtr t = MmsValue::newBinaryTime(true);
    const uint64_t ms = 1766000000123ull;
    t->setBinaryTimeMs(ms);
    EXPECT_EQ(t->getBinaryTimeMs(), ms);

    MmsValuePtr timeOnly = MmsValue::newBinaryTime(false);
    timeOnly->setBinaryTimeMs(ms);
    // Without a date only the time of day survives: 1766000000123 leaves 70400123 ms after whole
    // days.
    EXPECT_EQ(timeOnly->getBinaryTimeMs(), ms % 86400000);
    // Five octets are neither the four of a time alone nor the six with a date.
    EXPECT_FALSE(timeOnly->setBinaryTimeBytes(t->binaryTimeBytes().data(), 5));
}

TEST(MmsValueBitString, BitZeroIsTheFirstOctetsTopBit)
{
    MmsValuePtr bits = MmsValue::newBitString(10);
    bits->setBit(0, true);
    bits->setBit(9, true);
    bits->setBit(10, true); // outside: ignored
    // Bit 9 is the second octet's second bit from the top, 0x40. Bit 10 would have added 0x20
    // there.
    EXPECT_EQ(bits->bitStringBytes(), (std::vector<uint8_t>{0x80, 0x40}));
    EXPECT_EQ(renderValue(*bits), "b'1000000001'");

    const uint8_t wire[2] = {0xFF, 0xFF};
    // The value takes on the new length of 13 bits. Five bits of the second octet are used and the
    // three spare ones are cleared, so 0xFF becomes 0xF8.
    bits->setBitString(wire, 13);
    EXPECT_EQ(bits->bitStringBytes(), (std::vector<uint8_t>{0xFF, 0xF8}));
}

TEST(MmsValueAssign, CopiesOnlyIntoTheSameShape)
{
    MmsValuePtr target = MmsValue::newStructure();
    target->append(MmsValue::newFloat(1.5f));
    target->append(MmsValue::newBitString(13));

    MmsValuePtr source = MmsValue::newStructure();
    source->append(MmsValue::newDouble(25.3));
    source->append(MmsValue::newBitString(13));
    source->element(1)->setBit(3, true);
    ASSERT_TRUE(target->assign(*source));
    EXPECT_FALSE(target->element(0)->isDouble()); // keeps its width
    EXPECT_FLOAT_EQ(target->element(0)->getFloat(), 25.3f);
    EXPECT_TRUE(target->element(1)->getBit(3));

    const struct {
        const char* what;
        MmsValuePtr second;
    } mismatches[] = {
        {"other bit count", MmsValue::newBitString(2)},
        {"other type", MmsValue::newInteger(1)},
    };
    // The first element fits in both cases and only the second does not. The target must still
    // keep 25.3 rather than take the 9, so shapes have to be checked in full before anything is
    // copied.
    for (const auto& m : mismatches) {
        MmsValuePtr wrong = MmsValue::newStructure();
        wrong->append(MmsValue::newFloat(9));
        wrong->append(m.second->clone());
        std::string before = renderValue(*target);
        EXPECT_FALSE(target->assign(*wrong)) << m.what;
        EXPECT_EQ(renderValue(*target), before) << m.what;
    }
}

TEST(MmsValueClone, IsDeepAndEqual)
{
    MmsValuePtr original = MmsValue::newStructure();
    original->append(MmsValue::newMmsString(u8"温度"));
    original->append(MmsValue::newUtcTime(42));
    MmsValuePtr copy = original->clone();
    EXPECT_TRUE(copy->equals(*original));
    // Changing a nested element of the copy must not reach the original, which a shallow copy
    // would fail.
    copy->element(1)->setUtcTimeMs(43);
    EXPECT_FALSE(copy->equals(*original));
    EXPECT_EQ(original->element(1)->getUtcTimeMs(), 42u);
}

TEST(MmsValueCApi, StringAndBoolean)
{
    MmsValue* text = MmsValue_newMmsString(u8"湿度");
    EXPECT_EQ(text->type(), MMS_STRING);
    EXPECT_EQ(text->text(), u8"湿度");
    EXPECT_FALSE(MmsValue_getBoolean(text));
    // The C function hands back a raw pointer that the caller owns.
    delete text;

    MmsValue* empty = MmsValue_newMmsString(nullptr);
    EXPECT_EQ(empty->text(), "");
    delete empty;

    EXPECT_TRUE(MmsValue_getBoolean(MmsValue::newBoolean(true).get()));
    // Null and values of another type read as false.
    EXPECT_FALSE(MmsValue_getBoolean(nullptr));
}
