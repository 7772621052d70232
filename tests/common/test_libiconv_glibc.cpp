// The libiconv entry points our processes provide: the C library's converters
// with the byte order the driver library was written against.
#include <gtest/gtest.h>

#include <errno.h>

#include <string>

#include "charset_oracle.h"
#include "hex_bytes.h"
#include "libiconv.h"

namespace {

// Checks the libiconv functions for byte order, byte order marks, short buffers and refused names
// or handles. Convert makes one call and packs its status, errno, output and unread input into a
// Result, while ConvertOnce wraps it in an open and a close for whole texts. Tests that depend on
// the state kept in a descriptor open their own and call Convert on it several times, so the order
// of the calls within them matters.
struct Result {
    size_t status;
    int error;
    std::string out;
    size_t inLeft;
};

// One libiconv call with room bytes of output.
Result Convert(libiconv_t cd, const std::string& in, size_t room)
{
    std::string out(room, '\0');
    // The interface takes a non-const char** for its input although conversion only reads it.
    char* inp = const_cast<char*>(in.data());
    char* outp = &out[0];
    size_t inLeft = in.size(), outLeft = room;
    // Cleared first, so that a value left by an earlier call cannot pass for the result of this
    // one.
    errno = 0;
    const size_t status = libiconv(cd, &inp, &inLeft, &outp, &outLeft);
    // Saved at once, because later library calls may overwrite errno.
    const int error = errno;
    // outLeft counts the unused bytes, so room 8 with 4 left means 4 bytes were written.
    out.resize(room - outLeft);
    return {status, error, out, inLeft};
}

std::string ConvertOnce(const char* to, const char* from, const std::string& in)
{
    libiconv_t cd = libiconv_open(to, from);
    EXPECT_NE((libiconv_t)-1, cd) << to << " from " << from;
    // EXPECT_NE does not end the function, and the ASSERT forms cannot be used in one that returns
    // a value, so the bad handle is caught here.
    if (cd == (libiconv_t)-1)
        return "";
    // Four bytes of output per input byte, plus 4 that leave room for a mark even on short input.
    // "Aé" is 3 bytes in UTF-8 and gets 16, while its marked UTF-16 form needs 6.
    const Result r = Convert(cd, in, 4 * in.size() + 4);
    EXPECT_EQ(0u, r.status);
    libiconv_close(cd);
    return r.out;
}

TEST(LibiconvByteOrder, Targets)
{
    struct Case {
        const char* to;
        std::string expected;
    };
    // Plain "UCS-2" gives 00 41 00 E9 without a mark, "UTF-16" puts FE FF before the same bytes,
    // and the LE names give little-endian without a mark. The lower-case rows show that the case
    // of a name does not matter.
    const Case cases[] = {
        {"UCS-2", Ucs2BigEndian(u"Aé")},
        {"ucs-2", Ucs2BigEndian(u"Aé")},
        {"UCS-2LE", Ucs2LittleEndian(u"Aé")},
        {"UTF-16", "\xFE\xFF" + Ucs2BigEndian(u"Aé")},
        {"utf-16", "\xFE\xFF" + Ucs2BigEndian(u"Aé")},
        {"UTF-16LE", Ucs2LittleEndian(u"Aé")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(c.expected), Hex(ConvertOnce(c.to, "UTF-8", u8"Aé"))) << c.to;
}

TEST(LibiconvByteOrder, Sources)
{
    struct Case {
        const char* from;
        std::string in;
    };
    const Case cases[] = {
        {"UCS-2", Ucs2BigEndian(u"Aé")},
        {"UTF-16", Ucs2BigEndian(u"Aé")},                  // no mark: big-endian
        {"UTF-16", "\xFE\xFF" + Ucs2BigEndian(u"Aé")},
        {"UTF-16", "\xFF\xFE" + Ucs2LittleEndian(u"Aé")},
        {"UTF-16LE", Ucs2LittleEndian(u"Aé")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(u8"Aé"), Hex(ConvertOnce("UTF-8", c.from, c.in))) << c.from << " " << Hex(c.in);
}

TEST(LibiconvByteOrder, Utf16MarkOncePerStateAndAgainAfterReset)
{
    libiconv_t cd = libiconv_open("UTF-16", "GBK");
    ASSERT_NE((libiconv_t)-1, cd);
    EXPECT_EQ("FE FF 00 41", Hex(Convert(cd, "A", 8).out));
    EXPECT_EQ("00 42", Hex(Convert(cd, "B", 8).out));
    // Null buffers convert nothing; they return the descriptor to its initial state, so the next
    // output starts with a mark again.
    EXPECT_EQ(0u, libiconv(cd, NULL, NULL, NULL, NULL));
    EXPECT_EQ("FE FF 00 43", Hex(Convert(cd, "C", 8).out));
    libiconv_close(cd);
}

TEST(LibiconvByteOrder, Utf16SourceMarkIsReadOnceAndAgainAfterReset)
{
    libiconv_t cd = libiconv_open("UTF-8", "UTF-16");
    ASSERT_NE((libiconv_t)-1, cd);
    // The length is given because the literal contains a zero byte, where a plain C string would
    // end.
    EXPECT_EQ("41", Hex(Convert(cd, std::string("\xFF\xFE\x41\x00", 4), 8).out));
    // Still little-endian: the mark chose the order for the whole text.
    EXPECT_EQ("42", Hex(Convert(cd, std::string("\x42\x00", 2), 8).out));
    libiconv(cd, NULL, NULL, NULL, NULL);
    // Without a mark after the reset, 00 43 is read as big-endian and gives 'C'. Had the earlier
    // order survived, it would be U+4300.
    EXPECT_EQ("43", Hex(Convert(cd, std::string("\x00\x43", 2), 8).out));
    libiconv_close(cd);
}

TEST(LibiconvByteOrder, NoRoomForTheMark)
{
    libiconv_t cd = libiconv_open("UTF-16", "GBK");
    ASSERT_NE((libiconv_t)-1, cd);
    // The mark and 'A' need 2 + 2 = 4 bytes. With 3 the mark alone would fit, yet nothing may be
    // written and the input must stay unread.
    for (size_t room : {0u, 1u, 3u}) {
        SCOPED_TRACE(room);
        const Result r = Convert(cd, "A", room);
        EXPECT_EQ((size_t)-1, r.status);
        EXPECT_EQ(E2BIG, r.error);
        EXPECT_EQ("", Hex(r.out));
        EXPECT_EQ(1u, r.inLeft);
    }
    // The refused calls must not count the mark as written, or it would be lacking here.
    EXPECT_EQ("FE FF 00 41", Hex(Convert(cd, "A", 4).out));
    libiconv_close(cd);
}

TEST(LibiconvByteOrder, HalfAMarkIsIncompleteInput)
{
    libiconv_t cd = libiconv_open("UTF-8", "UTF-16");
    ASSERT_NE((libiconv_t)-1, cd);
    // FF may be the first half of FF FE, so it is reported as incomplete and left unread, and a
    // caller can offer it again with the next byte.
    const Result r = Convert(cd, "\xFF", 8);
    EXPECT_EQ((size_t)-1, r.status);
    EXPECT_EQ(EINVAL, r.error);
    EXPECT_EQ(1u, r.inLeft);
    libiconv_close(cd);
}

TEST(LibiconvOpen, UnknownOrMissingNames)
{
    struct Case {
        const char* to;
        const char* from;
    };
    // UTF-16 is paired with an unknown name on both sides, so the name with special mark handling
    // must not hide a bad partner.
    const Case cases[] = {
        {"NO-SUCH-CHARSET", "GBK"}, {"GBK", "NO-SUCH-CHARSET"}, {NULL, "GBK"}, {"GBK", NULL},
        {"UTF-16", "NO-SUCH-CHARSET"}, {"NO-SUCH-CHARSET", "UTF-16"},
    };
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ((libiconv_t)-1, libiconv_open(c.to, c.from))
            << (c.to ? c.to : "NULL") << " from " << (c.from ? c.from : "NULL");
        EXPECT_EQ(EINVAL, errno);
    }
}

TEST(LibiconvOpen, InvalidHandleIsRefused)
{
    char in[] = "A";
    char out[4];
    char* inp = in;
    char* outp = out;
    size_t inLeft = 1, outLeft = sizeof out;
    // The value that a failed open returns must be refused by both convert and close, not used as
    // a pointer.
    EXPECT_EQ((size_t)-1, libiconv((libiconv_t)-1, &inp, &inLeft, &outp, &outLeft));
    EXPECT_EQ(EBADF, errno);
    EXPECT_EQ(-1, libiconv_close((libiconv_t)-1));
}

}  // namespace
