// The one Modbus RTU transaction: what it writes, waits and reads, and the
// verdict of every check on replies that are short, long, mis-addressed or
// garbled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModbusFrames.h"
#include "ModbusRtuLink.h"
#include "vektest.h"

using vektest::Bytes;
using vektest::FakeSer;
using vektest::FromHex;
using vektest::Hex;
using vektest::WithModbusCrc;

namespace {

// Checks one request and reply over CModbusRtuLink against a scripted channel, and the frames
// built by MbCmdUncounted. Exchange scripts this two-register read with a given reply, runs
// Transact under the given rules and returns the verdict with the length. The tables vary first
// the reply and then the rules, and the later tests look at what the channel and the sleep
// function recorded. Recorded sleeps live in a global that outlasts a test, so tests that examine
// it clear it first.
const std::string kRequest = Hex(WithModbusCrc("01 03 00 00 00 02"));

std::vector<int> g_sleeps;
// Given to the link in place of a real sleep, so delays are recorded and the tests do not wait for
// them.
void RecordSleep(int ms) { g_sleeps.push_back(ms); }

// Appends a valid CRC, so that a reply wrong in one respect is not rejected for its CRC instead.
std::string Crc(const std::string& hex) { return Hex(WithModbusCrc(hex)); }

struct Outcome {
    MbVerdict verdict;
    int len;
};

Outcome Exchange(const std::string& reply, const tagMbRules& rules, int max = MB_RTU_MAX) {
    FakeSer ser;
    ser.expect(kRequest, reply);
    CModbusRtuLink link(&ser, RecordSleep);
    unsigned char buf[MB_RTU_MAX];
    const Bytes req = FromHex(kRequest);
    const int len = link.Transact(req.data(), static_cast<int>(req.size()), rules, buf, max);
    // The scripted exchange must be used up, which shows that the request was sent even when the
    // reply is then rejected.
    EXPECT_EQ(0u, ser.pending());
    return {link.Verdict(), len};
}

}  // namespace

TEST(ModbusRtuLink, VerdictOfEachMalformedReply) {
    // In order: the delay in ms before reading, the least reply length, the checks, and whether to
    // purge first. Two registers make 3 + 4 + 2 = 9 bytes.
    const tagMbRules read = {0, 9, MB_CHECK_READ, false};
    // 3 + 255 = 258 bytes, and Crc adds 2 more. The CRC is right for the text, but a reply of this
    // size must still be turned down.
    std::string long258 = "01 03 FF";
    for (int i = 0; i < 255; i++) long258 += " 00";
    // The rows also fix which check wins. An exception of 5 bytes and a well-formed reply of 7 are
    // both under the 9 expected, yet they report MB_EXCEPTION and MB_BAD_COUNT rather than
    // MB_SHORT.
    struct Case {
        const char* name;
        std::string reply;
        MbVerdict verdict;
    } cases[] = {
        {"two registers", Crc("01 03 04 00 01 00 02"), MB_OK},
        {"silence", "", MB_NO_REPLY},
        {"wrong address", Crc("02 03 04 00 01 00 02"), MB_WRONG_ADDR},
        {"wrong function", Crc("01 04 04 00 01 00 02"), MB_WRONG_FUNC},
        {"exception", Crc("01 83 02"), MB_EXCEPTION},
        {"one register fewer, well formed", Crc("01 03 02 00 01"), MB_BAD_COUNT},
        {"one register more, well formed", Crc("01 03 06 00 01 00 02 00 03"), MB_BAD_COUNT},
        {"bad crc", "01 03 04 00 01 00 02 00 00", MB_BAD_CRC},
        {"byte count beyond the bytes that arrived", Crc("01 03 06 00 01 00 02"), MB_BAD_COUNT},
        {"byte count short of the bytes that arrived", Crc("01 03 02 00 01 00 02"),
         MB_BAD_COUNT},
        {"two bytes", "01 03", MB_SHORT},
        {"longer than a crc covers", Crc(long258), MB_BAD_CRC},
    };
    for (const Case& c : cases) {
        const Outcome o = Exchange(c.reply, read);
        // Names are compared instead of enum values, so a failure prints readable verdicts.
        EXPECT_STREQ(MbVerdictName(c.verdict), MbVerdictName(o.verdict)) << c.name;
        // The length is nonzero only with MB_OK; any other verdict returns 0, even though bytes
        // were read.
        EXPECT_EQ(c.verdict == MB_OK ? static_cast<int>(FromHex(c.reply).size()) : 0, o.len)
            << c.name;
    }
}

TEST(ModbusRtuLink, RulesAreDataOfTheCall) {
    const std::string good = Crc("01 03 04 00 01 00 02");
    // With MB_CHECK_FRAME the byte count sets the length: 04 gives 3 + 4 + 2 = 9, so 11 bytes with
    // padding return 9. A count of 02 gives 7, too short for the 9 required although 11 arrived,
    // and 08 would need 13 when only 9 came. MB_COUNT_BYTES expects 2 data bytes for two registers
    // instead of 4.
    struct Case {
        const char* name;
        std::string reply;
        tagMbRules rules;
        int max;
        MbVerdict verdict;
        int len;
    } cases[] = {
        // Length alone: anything long enough passes.
        {"length only, garbled", "02 04 00 00 00", {0, 5, 0, false}, 256, MB_OK, 5},
        {"length only, too short", "02 04 00 00", {0, 5, 0, false}, 256, MB_SHORT, 0},
        // An exception passes when only the slave and the CRC are judged.
        {"slave and crc, exception", Crc("01 83 02"), {0, 5, MB_CHECK_ADDR | MB_CHECK_CRC, false},
         256, MB_OK, 5},
        // A frame read short of its end fails its CRC.
        {"read cut at max", good, {0, 9, MB_CHECK_READ, false}, 7, MB_BAD_CRC, 0},
        // Padding after the frame its byte count gives is ignored.
        {"frame with padding", Crc("01 03 04 00 01 00 02") + " EE EE",
         {0, 9, MB_CHECK_ADDR | MB_CHECK_FUNC | MB_CHECK_FRAME, false}, 256, MB_OK, 9},
        {"frame with too few registers", Crc("01 03 02 00 01") + " EE EE EE EE",
         {0, 9, MB_CHECK_ADDR | MB_CHECK_FUNC | MB_CHECK_FRAME, false}, 256, MB_SHORT, 0},
        {"frame beyond the bytes read", "01 03 08 00 01 00 02 00 00",
         {0, 9, MB_CHECK_ADDR | MB_CHECK_FUNC | MB_CHECK_FRAME, false}, 256, MB_BAD_COUNT, 0},
        // One data byte per register.
        {"byte per register", Crc("01 03 02 00 01"),
         {0, 7, MB_CHECK_READ | MB_COUNT_BYTES, false}, 256, MB_OK, 7},
        {"byte per register, two came", good, {0, 7, MB_CHECK_READ | MB_COUNT_BYTES, false}, 256,
         MB_BAD_COUNT, 0},
        // An answer without a byte count.
        {"answer", Crc("01 03 00 2A"), {0, 6, MB_CHECK_ANSWER, false}, 256, MB_OK, 6},
    };
    for (const Case& c : cases) {
        const Outcome o = Exchange(c.reply, c.rules, c.max);
        EXPECT_STREQ(MbVerdictName(c.verdict), MbVerdictName(o.verdict)) << c.name;
        EXPECT_EQ(c.len, o.len) << c.name;
    }
}

TEST(ModbusRtuLink, PurgesWaitsAndReadsAsTheRulesSay) {
    g_sleeps.clear();
    FakeSer ser;
    ser.expect(kRequest, Crc("01 03 04 00 01 00 02"));
    ser.expect(kRequest, Crc("01 03 04 00 01 00 02"));
    // One link serves both calls, so the second shows that neither purge nor delay carries over
    // from the first.
    CModbusRtuLink link(&ser, RecordSleep);
    const Bytes req = FromHex(kRequest);
    unsigned char buf[MB_RTU_MAX];
    const tagMbRules first = {120, 9, MB_CHECK_READ, true};
    const tagMbRules next = {0, 9, MB_CHECK_READ, false};
    EXPECT_EQ(9, link.Transact(req.data(), 8, first, buf, 9));
    EXPECT_EQ(9, link.Transact(req.data(), 8, next, buf, 9));
    EXPECT_EQ(1, ser.purges());
    // A delay of 0 does not call the sleep function at all; otherwise a second entry would appear.
    EXPECT_EQ(std::vector<int>{120}, g_sleeps);
    EXPECT_EQ((std::vector<int>{0, 0}), ser.waits());  // the channel's default wait
    // The caller's limit of 9 reaches the channel as it is, not replaced by the buffer's size.
    EXPECT_EQ((std::vector<int>{9, 9}), ser.readMaxes());
}

TEST(ModbusRtuLink, NoChannelOrFailedWriteReadsNothing) {
    const Bytes req = FromHex(kRequest);
    unsigned char buf[MB_RTU_MAX];
    // The delay and the purge are both requested, so an early return is what keeps the sleep list
    // empty at the end. It is cleared once and covers all three links.
    const tagMbRules rules = {50, 9, MB_CHECK_READ, true};
    g_sleeps.clear();

    CModbusRtuLink none(nullptr, RecordSleep);
    EXPECT_EQ(0, none.Transact(req.data(), 8, rules, buf, 9));
    EXPECT_EQ(MB_NO_PORT, none.Verdict());

    FakeSer closed;
    closed.setOpen(false);
    CModbusRtuLink shut(&closed, RecordSleep);
    EXPECT_EQ(0, shut.Transact(req.data(), 8, rules, buf, 9));
    EXPECT_EQ(MB_NO_PORT, shut.Verdict());
    // A channel that is present but not open counts as no port, and the request must not be
    // written to it.
    EXPECT_TRUE(closed.writes().empty());

    FakeSer ser;
    ser.failWrite(kRequest, 5);
    CModbusRtuLink link(&ser, RecordSleep);
    EXPECT_EQ(0, link.Transact(req.data(), 8, rules, buf, 9));
    EXPECT_EQ(MB_WRITE_FAILED, link.Verdict());
    // After a failed write no reply can be expected, so the 50 ms delay and the read are both
    // skipped.
    EXPECT_TRUE(ser.waits().empty());
    EXPECT_TRUE(g_sleeps.empty());
}

TEST(ModbusFrames, UncountedDataFollowsTheCount) {
    unsigned char buf[64];
    const unsigned char data[] = {0x01, 0x02, 0x03};
    // 6 bytes of header, 3 of data and 2 of CRC make 11. No byte-count field stands between the
    // count 00 03 and the data, unlike in the frames of functions 15 and 16.
    EXPECT_EQ(11, MbCmdUncounted(buf, sizeof buf, 1, 11, 42, 3, data, 3));
    EXPECT_EQ(Hex(WithModbusCrc("01 0B 00 2A 00 03 01 02 03")), Hex(Bytes(buf, buf + 11)));
    // Registers written as 2 x count bytes.
    const unsigned char words[] = {0x12, 0x34};
    EXPECT_EQ(10, MbCmdUncounted(buf, sizeof buf, 3, 8, 0x0105, 1, words, 2));
    EXPECT_EQ(Hex(WithModbusCrc("03 08 01 05 00 01 12 34")), Hex(Bytes(buf, buf + 10)));
    // The frame needs 11 bytes and the size passed is 10. That argument decides, although the
    // array itself is larger.
    EXPECT_EQ(0, MbCmdUncounted(buf, 10, 1, 8, 0, 3, data, 3)) << "does not fit";
    // Missing data with a nonzero data length is refused, not sent as an empty payload.
    EXPECT_EQ(0, MbCmdUncounted(buf, sizeof buf, 1, 8, 0, 1, nullptr, 1));
}
