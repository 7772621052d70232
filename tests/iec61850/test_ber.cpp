// BER reading and writing, and the MMS Data codec, against known encodings.
#include "iso/ber.h"
#include "mms/mms_data.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace iec61850;
using namespace iec61850::ber;
using Bytes = std::vector<uint8_t>;

namespace {

// Pins the BER reader, the BER writer and the MMS Data codec to literal byte strings, so an
// encoder and decoder that are wrong in the same way cannot pass by agreeing with each other.
// Bytes written through a Writer are compared as lower-case hex. Decoding goes from raw bytes to a
// Tlv and from there to a value, and the refusal tables feed in one defect per row. Round trips
// use the same two helpers, encodeData and decodeData.
std::string hex(const Bytes& b)
{
    std::string s;
    char buf[4];
    for (uint8_t v : b) {
        snprintf(buf, sizeof buf, "%02x", v);
        s += buf;
    }
    return s;
}

Bytes encodeData(const MmsValue& v)
{
    Writer w;
    mms::writeData(w, v);
    return w.bytes();
}

MmsValuePtr decodeData(const Bytes& b)
{
    Tlv t;
    size_t consumed = 0;
    // Input must be exactly one element: octets left over after it give null, just as a malformed
    // element does.
    if (!decodeOne(b.data(), b.size(), t, consumed) || consumed != b.size())
        return nullptr;
    return mms::readData(t);
}

} // namespace

TEST(Ber, MalformedElementsAreRefusedWithoutReadingPastTheBuffer)
{
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"tag only", {0x30}},
        {"length beyond buffer", {0x04, 0x05, 1, 2}},
        {"long length beyond buffer", {0x04, 0x82, 0x01, 0x00, 1}},
        {"indefinite length", {0x30, 0x80, 0x00, 0x00}},
        {"length of five octets", {0x04, 0x85, 0, 0, 0, 0, 1}},
        {"truncated long form", {0x04, 0x82, 0x01}},
        {"truncated high tag", {0xBF, 0x81}},
        {"high tag too long", {0xBF, 0x81, 0x81, 0x81, 0x81, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of exactly the bytes, so ASan sees any read past them.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.bytes.size() + 1]);
        std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
        Tlv t;
        size_t consumed = 0;
        // Each case goes through both entry points, since decodeOne and Reader::next must refuse
        // the same input.
        EXPECT_FALSE(decodeOne(exact.get(), c.bytes.size(), t, consumed));
        Reader r(exact.get(), c.bytes.size());
        EXPECT_FALSE(r.next(t));
    }
}

TEST(Ber, ReaderWalksOneLevelAndStopsAtAMalformedElement)
{
    // Three elements: integer 5, an empty element whose tag number 72 (0x48) needs the high-tag
    // form, and an octet string that claims nine octets but has one.
    const Bytes b{0x02, 0x01, 0x05, 0xBF, 0x48, 0x00, 0x04, 0x09, 0x01};
    Reader r(b.data(), b.size());
    Tlv t;
    ASSERT_TRUE(r.next(t));
    int64_t v = 0;
    ASSERT_TRUE(toInt64(t, v));
    EXPECT_EQ(v, 5);
    ASSERT_TRUE(r.next(t));
    EXPECT_EQ(t.tag, contextC(72)); // high tag number
    EXPECT_EQ(t.length, 0u);
    EXPECT_FALSE(r.next(t));
    // next() also returns false at a normal end of input, so failed() is what tells a broken
    // element from a finished walk.
    EXPECT_TRUE(r.failed());
}

TEST(Ber, WriterEncodesIntegersLengthsAndTagsMinimally)
{
    // Integers are two's complement in the fewest octets that keep the sign. 127 fits in 7f, but
    // 128 needs 0080 because 80 alone is -128. 65000 is fde8 with its top bit set, hence the
    // leading zero and three octets.
    const struct {
        int64_t value;
        const char* bytes;
    } integers[] = {
        {0, "020100"},   {127, "02017f"},    {128, "02020080"},      {-1, "0201ff"},
        {-128, "020180"}, {-129, "0202ff7f"}, {65000, "020300fde8"},
    };
    for (const auto& c : integers) {
        Writer w;
        w.integer(kInteger, c.value);
        EXPECT_EQ(hex(w.bytes()), c.bytes) << c.value;
    }
    Writer u;
    // The largest 32-bit unsigned value takes five octets, since ffffffff without the leading zero
    // would read as -1.
    u.unsignedInteger(kInteger, 0xFFFFFFFFu);
    EXPECT_EQ(hex(u.bytes()), "020500ffffffff");

    Writer w;
    // The content length is known only at end(). Here 300 is 0x012c, so the header is two tag
    // octets plus 82 01 2c, five in all, and the element comes to 305. encodedSize must predict
    // the same total without writing anything.
    auto outer = w.begin(contextC(72));
    w.raw(Bytes(300, 0xAA));
    w.end(outer);
    const Bytes& out = w.bytes();
    EXPECT_EQ(hex(Bytes(out.begin(), out.begin() + 5)), "bf4882012c");
    EXPECT_EQ(out.size(), 305u);
    EXPECT_EQ(encodedSize(contextC(72), 300), 305u);
}

TEST(Ber, ObjectIdentifiersOfTheStack)
{
    // The first two arcs share one octet, 40 * first + second: 1.0 gives 0x28 and 2.2 gives 0x52.
    // Larger arcs are split into groups of seven bits: 9506 = 74 * 128 + 34, written as ca 22 with
    // the continuation bit on the first.
    const struct {
        std::vector<uint32_t> arcs;
        const char* bytes;
    } cases[] = {
        {{1, 0, 9506, 2, 1}, "060528ca220201"},
        {{1, 0, 9506, 2, 3}, "060528ca220203"},
        {{2, 2, 1, 0, 1}, "060452010001"},
        {{2, 1, 1}, "06025101"},
    };
    for (const auto& c : cases) {
        Writer w;
        w.oid(kObjectId, c.arcs);
        EXPECT_EQ(hex(w.bytes()), c.bytes);
        Tlv t;
        size_t consumed;
        ASSERT_TRUE(decodeOne(w.bytes().data(), w.size(), t, consumed));
        std::vector<uint32_t> arcs;
        ASSERT_TRUE(toOid(t, arcs));
        EXPECT_EQ(arcs, c.arcs);
    }
    // The element itself is well formed, so decodeOne accepts it. Its last octet, 0xCA, has the
    // continuation bit set with nothing after it, and that only toOid can notice.
    const Bytes truncated{0x06, 0x02, 0x28, 0xCA};
    Tlv t;
    size_t consumed;
    ASSERT_TRUE(decodeOne(truncated.data(), truncated.size(), t, consumed));
    std::vector<uint32_t> arcs;
    EXPECT_FALSE(toOid(t, arcs));
}

TEST(MmsData, ValuesEncodeAsTheDataChoice)
{
    auto structure = MmsValue::newStructure();
    structure->append(MmsValue::newBoolean(true));
    structure->append(MmsValue::newInteger(-2));
    // Thirteen bits fill two octets and leave three unused, so the content starts with 03. Bit 1
    // is the second highest of the first octet, 0x40, giving 03 40 00.
    auto quality = MmsValue::newBitString(13);
    quality->setBit(1, true);
    auto time = MmsValue::newUtcTime(1797595200000ULL);
    const struct {
        const char* name;
        MmsValuePtr value;
        // Floating-point content starts with the exponent width, 08 for single and 0b for double,
        // ahead of the IEEE 754 octets. Unsigned 200 keeps a leading zero so that it does not read
        // as negative.
        const char* bytes;
    } cases[] = {
        {"float", MmsValue::newFloat(25.5f), "87050841cc0000"},
        {"double", MmsValue::newDouble(1.0), "87090b3ff0000000000000"},
        {"boolean", MmsValue::newBoolean(true), "8301ff"},
        {"integer", MmsValue::newInteger(-50), "8501ce"},
        {"unsigned", MmsValue::newUnsigned(200), "860200c8"},
        {"quality", std::move(quality), "8403034000"},
        {"visible string", MmsValue::newVisibleString("ab"), "8a026162"},
        {"mms string", MmsValue::newMmsString(u8"温"), "9003e6b8a9"},
        {"utc time", std::move(time), "91086b25204000000000"},
        {"structure", std::move(structure), "a2068301ff8501fe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes encoded = encodeData(*c.value);
        EXPECT_EQ(hex(encoded), c.bytes);
        MmsValuePtr back = decodeData(encoded);
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->equals(*c.value));
    }
}

TEST(MmsData, UtcTimeCarriesSecondsFractionAndQuality)
{
    auto t = MmsValue::newUtcTime(1797595200500ULL); // half a second past
    const Bytes b = encodeData(*t);
    ASSERT_EQ(b.size(), 10u);
    EXPECT_EQ(hex(Bytes(b.begin(), b.begin() + 6)), "91086b252040");
    // Index 6 follows the tag, the length and four octets of seconds. It is the high octet of the
    // fraction, so 500 ms becomes 0.5 * 256 = 0x80.
    EXPECT_EQ(b[6], 0x80); // binary fraction 0.5
}

TEST(MmsData, MalformedOrTooDeepDataIsRefused)
{
    // Most rows are sound as BER and fail only in the Data layer: a wrong size for the type, an
    // unused-bit count outside 0 to 7, or a tag that is no supported choice. In the last row the
    // outer structure is intact, so the refusal has to come up from the element inside it.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"boolean of two octets", {0x83, 0x02, 0x00, 0x00}},
        {"float of another width", {0x87, 0x05, 0x07, 0, 0, 0, 0}},
        {"float truncated", {0x87, 0x03, 0x08, 0, 0}},
        {"bit string with 8 unused bits", {0x84, 0x02, 0x08, 0x00}},
        {"empty bit string with unused bits", {0x84, 0x01, 0x03}},
        {"utc time of 7 octets", {0x91, 0x07, 0, 0, 0, 0, 0, 0, 0}},
        {"binary time of 5 octets", {0x8C, 0x05, 0, 0, 0, 0, 0}},
        {"integer of 9 octets", {0x85, 0x09, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"negative unsigned", {0x86, 0x01, 0xFF}},
        {"primitive structure", {0x82, 0x00}},
        {"constructed boolean", {0xA3, 0x00}},
        {"universal tag", {0x02, 0x01, 0x00}},
        {"generalized time", {0x8B, 0x00}},
        {"structure with a broken element", {0xA2, 0x03, 0x83, 0x05, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decodeData(c.bytes));
    }
    Bytes deep{0x83, 0x01, 0x00};
    // Each pass wraps the bytes in one more structure, putting the length in front first and then
    // the tag before it. The length is a single short-form octet, which holds up to 127, so this
    // construction works only while kMaxDataNesting is at most 62.
    for (int i = 0; i < mms::kMaxDataNesting + 1; ++i) {
        deep.insert(deep.begin(), static_cast<uint8_t>(deep.size()));
        deep.insert(deep.begin(), 0xA2);
    }
    EXPECT_FALSE(decodeData(deep));
    // Dropping the outermost tag and length leaves exactly kMaxDataNesting structures around the
    // boolean, the deepest value that must still decode.
    Bytes fits(deep.begin() + 2, deep.end());
    EXPECT_TRUE(decodeData(fits));
}
