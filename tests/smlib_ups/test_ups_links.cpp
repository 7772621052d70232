// The two UPS transactions: a text query with its pauses and framing rules,
// and a byte frame with its checksum, framing and shortest payload.
#include <gtest/gtest.h>

#include <string.h>

#include "SMUpsAscii.h"
#include "SMUpsFrame.h"
#include "fake_clock.h"
#include "ups_fixture.h"

using ups::A;
using vektest::FakeSer;
using vektest::Hex;

TEST(UpsAsciiQuery, TakesOnlyRepliesFramedAsTheRulesSay) {
    // The fields are the pauses before the write, after it and before the read, then the read
    // maximum, the head and the tail a reply must have, and its shortest length.
    const tagUpsAsciiRules q1 = {0, 0, 150, 256, "(", "\r", 1};
    const tagUpsAsciiRules id = {0, 0, 150, 256, "#", "\r", 39};
    const tagUpsAsciiRules smart = {0, 0, 100, 50, "SM", "\r\n", 4};
    struct Case {
        const char* name;
        tagUpsAsciiRules rules;
        std::string reply;
        int result;
    } cases[] = {
        {"framed", q1, "(1 2\r", 5},
        {"no opening parenthesis", q1, "1 2\r", 0},
        {"no CR at the end", q1, "(1 2", 0},
        {"CR before the end", q1, "(1\r2", 0},
        {"silence", q1, "", 0},
        {"identity of 39 bytes", id, ups::Identity("Power Co", "M", "V"), 39},
        {"identity of 38 bytes", id,
         [] {
             // Dropping one character keeps head and tail intact, so the refusal can come from the
             // length alone: 38 against a minimum of 39.
             std::string s = ups::Identity("Power Co", "M", "V");
             return s.erase(20, 1);
         }(),
         0},
        {"SM with CR LF", smart, "SM\r\n", 4},
        {"SM without LF", smart, "SM\r", 0},
        {"another head", smart, "XM\r\n", 0},
        {"a reply beyond the read maximum is cut and then unframed", smart,
         "SM" + std::string(60, '1') + "\r\n", 0},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        FakeSer ser;
        ser.expect(A("Q1\r"), c.reply.empty() ? "" : A(c.reply));
        char reply[UPS_ASCII_MAX + 1];
        EXPECT_EQ(c.result, UpsAsciiQuery(&ser, "Q1\r", c.rules, reply, sizeof reply)) << c.name;
        // A single read is made, with the maximum from the rules; nothing is read on after a cut
        // reply. The 64 bytes of the last case are cut to 50, lose their CR LF and are refused.
        EXPECT_EQ(std::vector<int>{c.rules.max}, ser.readMaxes()) << c.name;
        // A refused reply leaves an empty string, so a caller that ignores the result finds no
        // half reply in the buffer.
        EXPECT_EQ(c.result > 0 ? c.reply : "", std::string(reply)) << c.name;
    }
}

TEST(UpsAsciiQuery, EndsEveryReplyWithANulInsideTheBuffer) {
    FakeClock clock;
    FakeSer ser;
    // 255 characters and the CR fill the read maximum of 256 exactly, the tightest case for the
    // closing NUL.
    const std::string full = std::string(255, '(') + "\r";
    ser.expect(A("Q1\r"), A(full));
    char reply[UPS_ASCII_MAX + 2];
    memset(reply, 'x', sizeof reply);
    const tagUpsAsciiRules rules = {0, 0, 0, 256, "(", "\r", 1};
    EXPECT_EQ(256, UpsAsciiQuery(&ser, "Q1\r", rules, reply, UPS_ASCII_MAX + 1));
    EXPECT_EQ(full, std::string(reply));
    // The array is one byte longer than the size passed, and that byte must still hold its x:
    // nothing was written past the end.
    EXPECT_EQ('x', reply[UPS_ASCII_MAX + 1]);
    // A buffer smaller than the read maximum bounds the read.
    FakeSer small;
    small.expect(A("Q1\r"), A("(12345678\r"));
    // Five bytes allow a read of four, with one kept for the NUL. What arrives is "(123", without
    // a CR, so it is refused.
    char tiny[5];
    EXPECT_EQ(0, UpsAsciiQuery(&small, "Q1\r", rules, tiny, sizeof tiny));
    EXPECT_EQ(std::vector<int>{4}, small.readMaxes());
    EXPECT_STREQ("", tiny);
}

TEST(UpsAsciiQuery, PausesBeforeAndAfterTheWriteAndBeforeTheRead) {
    struct Case {
        const char* name;
        // 2 and -1 are handed to the fake as the result of the write: two of three bytes, or an
        // error. -2 is a mark of this table alone and never reaches it.
        int writeResult;  // -2: the whole query
        std::vector<int> sleeps;
        int reads;
    } cases[] = {
        {"written whole", -2, {40, 150, 300}, 1},
        {"short write: the settle pause still runs, no read", 2, {40, 150}, 0},
        {"failed write", -1, {40, 150}, 0},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        FakeSer ser;
        if (c.writeResult == -2)
            ser.expect(A("Q2\r"), A("(1\r"));
        else
            ser.failWrite(A("Q2\r"), c.writeResult);
        // Three different pauses make their order visible. After a bad write the 150 still runs,
        // while the 300 and the read are skipped.
        const tagUpsAsciiRules rules = {40, 150, 300, 256, "(", "\r", 1};
        char reply[UPS_ASCII_MAX + 1];
        UpsAsciiQuery(&ser, "Q2\r", rules, reply, sizeof reply);
        EXPECT_EQ(c.sleeps, clock.sleeps()) << c.name;
        EXPECT_EQ(c.reads, static_cast<int>(ser.readMaxes().size())) << c.name;
    }
}

TEST(UpsAsciiQuery, NoChannelNoIo) {
    FakeClock clock;
    FakeSer closed;
    closed.setOpen(false);
    const tagUpsAsciiRules rules = {10, 10, 10, 256, "(", "\r", 1};
    // The buffer starts out filled to show that it is emptied even when no query is made. A null
    // or closed channel is noticed before the first pause, so no time is lost on it.
    char reply[8] = "junk";
    EXPECT_EQ(0, UpsAsciiQuery(nullptr, "Q1\r", rules, reply, sizeof reply));
    EXPECT_EQ(0, UpsAsciiQuery(&closed, "Q1\r", rules, reply, sizeof reply));
    EXPECT_TRUE(closed.writes().empty());
    EXPECT_TRUE(clock.sleeps().empty());
    EXPECT_STREQ("", reply);
}

TEST(UpsFrame, RequestsCarryTheAddressCommandAndChecksum) {
    unsigned char req[UPS_FRAME_REQUEST];
    // The return value is the number of bytes to send, 8. The checksum is the sum of address and
    // command cut to one byte: 0x90 + 0x81 = 0x111 becomes 11.
    EXPECT_EQ(8, UpsFrameBuild(req, 1, 0x81));
    EXPECT_EQ("EA 02 02 EA 01 81 82 16", Hex(req, 8));
    UpsFrameBuild(req, 1, 0x86);
    EXPECT_EQ("EA 02 02 EA 01 86 87 16", Hex(req, 8));
    UpsFrameBuild(req, 0x90, 0x81);
    EXPECT_EQ("EA 02 02 EA 90 81 11 16", Hex(req, 8));
}

namespace {

// A reply frame of payload L in len bytes, end byte at L + 5.
std::vector<uint8_t> Reply(int payload, int len) {
    std::vector<uint8_t> r(static_cast<size_t>(len), 0);
    r[0] = 0xEA;
    r[1] = r[2] = static_cast<uint8_t>(payload);
    r[3] = 0xEA;
    // For a payload longer than the buffer no end byte is set, as writing it would run past the
    // vector.
    if (payload + 5 < len) r[static_cast<size_t>(payload + 5)] = 0x16;
    return r;
}

}  // namespace

TEST(UpsFrame, RepliesAreTakenOnTheirFramingAndPayload) {
    // The fields are the pause before the read, the read maximum and the shortest payload. With
    // the payload starting at offset 4, 47 bytes reach offset 50 and 19 reach offset 22; 0 leaves
    // the framing as the sole test.
    const tagUpsFrameRules values = {100, 80, 47};
    const tagUpsFrameRules battery = {100, 80, 19};
    const tagUpsFrameRules any = {100, 80, 0};
    // An accepted reply gives the number of bytes received and not the frame length, so trailing
    // bytes count: 60 for a frame of 56. Two bytes are too few to hold the head and must be
    // refused before the later offsets are looked at. For payload 255 the end byte would be at
    // 260, far beyond the 80 received.
    struct Case {
        const char* name;
        std::vector<uint8_t> reply;
        tagUpsFrameRules rules;
        int result;
    } cases[] = {
        {"L 50 in 56 bytes", Reply(50, 56), values, 56},
        {"L 50 with bytes after the frame", Reply(50, 60), values, 60},
        {"L 50 in 55 bytes", Reply(50, 55), values, 0},
        {"length bytes differ", [] { auto r = Reply(50, 56); r[2] = 49; return r; }(), values, 0},
        {"wrong start", [] { auto r = Reply(50, 56); r[0] = 0xEB; return r; }(), values, 0},
        {"wrong end", [] { auto r = Reply(50, 56); r[55] = 0x17; return r; }(), values, 0},
        {"L 255 in 80 bytes", Reply(255, 80), any, 0},
        // The fields read from a 0x81 reply reach offset 50, of a 0x86 reply 22.
        {"0x81 reply of L 46", Reply(46, 52), values, 0},
        {"0x81 reply of L 47", Reply(47, 53), values, 53},
        {"0x86 reply of L 18", Reply(18, 24), battery, 0},
        {"0x86 reply of L 19", Reply(19, 25), battery, 25},
        {"the framing alone takes L 2", Reply(2, 8), any, 8},
        {"two bytes", {0xEA, 0x02}, any, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, UpsFrameCheck(c.reply.data(), static_cast<int>(c.reply.size()), c.rules))
            << c.name;
}

TEST(UpsFrame, TransactionWritesWaitsAndReadsOnce) {
    FakeClock clock;
    FakeSer ser;
    unsigned char req[UPS_FRAME_REQUEST];
    UpsFrameBuild(req, 1, 0x81);
    ser.expect(Hex(req, 8), Hex(Reply(50, 56)));
    const tagUpsFrameRules rules = {100, 80, 47};
    unsigned char reply[80];
    // The result of the check is passed on, so 56 stands for a framed reply with a payload of at
    // least 47.
    EXPECT_EQ(56, UpsFrameTransact(&ser, req, 8, rules, reply, sizeof reply));
    EXPECT_EQ(std::vector<int>{100}, clock.sleeps());
    EXPECT_EQ(std::vector<int>{80}, ser.readMaxes());
    EXPECT_EQ(0, ser.purges());

    FakeSer failing;
    // Seven of the eight bytes count as a failed write: the result is 0 and the reply buffer is
    // not read into.
    failing.failWrite(Hex(req, 8), 7);
    EXPECT_EQ(0, UpsFrameTransact(&failing, req, 8, rules, reply, sizeof reply));
    EXPECT_TRUE(failing.readMaxes().empty());
}
