// The poll of a meter: which replies a map takes, what a failed poll leaves
// in the block, Modes without a map, and the channel checks.
#include <gtest/gtest.h>

#include "SMElecMap.h"
#include "elec_fixture.h"

using elec::Answer;
using elec::Ask;
using feeders::Crc;
using feeders::Exchange;
using feeders::Req;

namespace {

// A reply's hex without its CRC, and without its last n data bytes more.
std::string Cut(const std::string& hex, int bytes) {
    // In the hex text a byte after the first takes three characters, its space included, so the
    // CRC is the last 6. Cut(hex, 3) thus drops 15 characters, or five bytes. The text must be
    // longer than what is cut, or the unsigned length wraps around.
    return hex.substr(0, hex.size() - 6 - 3 * bytes);
}

// The text elec::Values gives for a block holding v in all its values, for comparing a whole block
// at once.
std::string All(int v) {
    int vals[ELEC_NVALS];
    for (int& x : vals) x = v;
    return elec::Values(vals);
}

// Float values for registers 10 to 27, used with Modes 16 and 20. An accepted reply gives tenths
// of a volt and hundredths of an ampere: 220.5 becomes 2205 and 1.5 becomes 150.
const char kEnt1[] = "f10=220.5 f12=221 f14=222 f22=1.5 f24=2.5 f26=3.5";

}  // namespace

// Two outcomes are told apart. A poll that fails before any values were decoded leaves the block
// as it was, while one that fails after a map has stored values keeps them and has 0 in the rest.
// Mode 3 stores nothing until both its replies are in.
TEST(ElecPoll, FailedRepliesAndWhatTheyLeave) {
    // 7777 is a mark no scripted reply produces, so a value that was cleared or overwritten by a
    // failed poll is noticed.
    const std::string untouched = All(7777);
    // A complete reply is 3 + 56 + 2 = 61 bytes. Cutting the CRC and three data bytes leaves 56,
    // below the 59 that the length check of Mode 3 needs.
    const std::string mode3First = Answer(3, 256, 28, "dw256=1000 r280=950");
    const std::string mode3Second = Answer(3, 512, 28, "dw520=2200000");
    // An expected sleep appears even when its request fails, since the driver waits before it can
    // judge the reply. Mode 28 has four sleeps although the fourth request gets no answer. The
    // last two cases have an empty script, so a request sent for a Mode outside the maps would be
    // noticed.
    elec::RunMapCases(
        {
            {"CRC-valid reply one register short", 2, 0, 0,
             {{Req(3, 0, 57), Answer(3, 0, 56, "dw0=5")}}, untouched, {}},
            {"short exception reply", 2, 0, 0, {{Req(3, 0, 57), Crc("01 83 02")}}, untouched, {}},
            {"exception where the map names no exception check", 0, 0, 0,
             {Ask(3, 0, 20, "r2=100 r3=5"), {Req(3, 64, 2), Crc("01 83 02")}}, untouched, {200}},
            {"exception to a map taken on length alone", 11, 0, 0,
             {{Req(3, 0, 96), Crc("01 83 02")}}, untouched, {200}},
            {"length alone still needs every register asked for", 3, 0, 0,
             {{Req(3, 256, 28), Cut(mode3First, 3)}}, untouched, {}},
            {"a later request fails: the first reply of Mode 3 never reaches the block", 3, 0, 0,
             {{Req(3, 256, 28), mode3First}, {Req(3, 512, 28), ""}}, untouched, {}},
            {"another slave answers", 16, 0, 0,
             {{Req(3, 10, 18), Answer(3, 10, 18, elec::Words(kEnt1), 2)}}, untouched, {200}},
            {"another function answers", 16, 0, 0,
             {{Req(3, 10, 18), Answer(4, 10, 18, kEnt1)}}, untouched, {200}},
            {"bad CRC", 2, 0, 0,
             {{Req(3, 0, 57), Cut(Answer(3, 0, 57, ""), 0) + " 00 00"}}, untouched, {}},
            {"silence", 2, 0, 0, {{Req(3, 0, 57), ""}}, untouched, {}},
            {"Mode 6: a 3-byte reply", 6, 0, 0, {{Req(4, 0, 57), "01 04 00"}}, untouched, {}},
            {"Mode 20: exception to the second request keeps the first reply's values", 20, 0, 0,
             {Ask(4, 10, 18, kEnt1), {Req(4, 28, 24), Crc("01 84 02")}},
             "Ady=2205 Bdy=2210 Cdy=2220 Adl=150 Bdl=250 Cdl=350", {200, 200}},
            {"Mode 28: a silent fourth request keeps the third reply's values, Ygzdn 0", 28, 0, 0,
             {Ask(3, 2, 2, "r2=100 r3=2"), Ask(3, 16, 2, "r16=1 r17=5"),
              Ask(4, 0, 29, "r0=2200 r8=150 r27=5000"), {Req(3, 64, 2), ""}},
             "Pl=5000 Ady=220 Adl=15", {100, 100, 100, 100}},
            {"Mode 36: a short second reply keeps the first reply's values, Pl 0", 36, 0, 0,
             {Ask(3, 44, 60, "r44=55 r53=220 sw98=1234"), {Req(3, 176, 2), Answer(3, 176, 0, "")}},
             "Ygzdn=1234 Ady=220 Adl=5", {200, 200}},
            {"Mode 37 has no map: nothing is sent", 37, 0, 0, {}, untouched, {}},
            {"nor has Mode -1", -1, 0, 0, {}, untouched, {}},
        },
        0);
}

// Modes 3 and 11 take a reply once it holds the header and all registers asked for, whatever
// follows. For Mode 3 that is 3 + 2 * 28 = 59 bytes, for Mode 11 3 + 2 * 96 = 195. Adding a CRC
// check to these maps would make both cases fail.
TEST(ElecPoll, LengthAloneTakesAReplyWithoutCrc) {
    elec::RunMapCases({
        {"Mode 3 without CRC", 3, 0, 0,
         {{Req(3, 256, 28), Cut(Answer(3, 256, 28, "dw256=1000"), 0)},
          {Req(3, 512, 28), Cut(Answer(3, 512, 28, "dw520=2200000"), 0)}},
         "Zyggl=1000 Ady=220", {}},
        {"Mode 11 with a CRC that does not match", 11, 0, 0,
         {{Req(3, 0, 96), Cut(Answer(3, 0, 96, "f23=220"), 0) + " 00 00"}}, "Ady=2200", {200}},
    });
}

// Mode 13 puts a 6-byte header before unit, function and byte count, and its replies carry no CRC.
// Each bad reply differs from the good one at the end in a single respect, so each check is tested
// alone.
TEST(ElecPoll, TcpRepliesAreCheckedAfterTheirHeader) {
    FakeClock clock;
    CSMElec sm;
    elec::Fill(sm, 7777);
    tagSMItem item = feeders::Item(1, 0x101, 13);
    sm.DoItem(&item, 0);
    // 220 data bytes for 110 registers, each with a leading space so that the text can follow "01
    // 03 DC" directly. DC is 220, and DF in the header is 223: the data plus unit, function and
    // byte count.
    std::string registers;
    for (int i = 0; i < 220; i++) registers += " 00";
    struct Case {
        const char* name;
        std::string reply;  // after the 6-byte header
    } cases[] = {
        {"exception", "01 83 DC" + registers},
        {"another unit", "02 03 DC" + registers},
        {"another function", "01 04 DC" + registers},
        {"short of the registers asked for", "01 03 DC" + registers.substr(3)},
    };
    // The id runs on from wherever earlier polls left it: a silent poll
    // shows it, and the next request takes the one after.
    auto nextRequest = [&sm]() {
        // The probe has no script, so this poll gets no reply, but it does use up one id. The id
        // is in the first two bytes of the request, high byte first.
        vektest::FakeSer probe;
        sm.DataGet(&probe, 1, 0);
        const auto& writes = probe.writes();
        const int id = writes.empty() ? -1 : writes[0][0] << 8 | writes[0][1];
        char hex[64];
        // The fixed part asks unit 1 with function 3 for 0x6E = 110 registers from 0x64 = 100, and
        // 00 06 counts the six bytes after the header. The masks keep the id to 16 bits, so FFFF
        // is followed by 0000.
        snprintf(hex, sizeof hex, "%02X %02X 00 00 00 06 01 03 00 64 00 6E", (id + 1) >> 8 & 0xFF,
                 (id + 1) & 0xFF);
        return std::string(hex);
    };
    for (const Case& c : cases) {
        EXPECT_EQ(0, feeders::Poll(sm, {{nextRequest(), "00 01 00 00 00 DF " + c.reply}}))
            << c.name;
        // Checked after the probe and the bad reply, so neither poll may touch the block.
        EXPECT_EQ(All(7777), elec::Values(sm.m_aVal)) << c.name;
    }
    // The same reply with the unit and function asked is taken.
    EXPECT_EQ(1, feeders::Poll(sm, {{nextRequest(), "00 01 00 00 00 DF 01 03 DC" + registers}}));
    // Zeros are left out of the text, so an empty one means the 220 zero bytes replaced every
    // 7777.
    EXPECT_EQ("", elec::Values(sm.m_aVal));
}

// A null or closed channel and a request that is not written in full each end the poll with 0.
TEST(ElecPoll, ChannelChecks) {
    FakeClock clock;
    CSMElec sm;
    EXPECT_EQ(0, sm.DataGet(nullptr, 1, 0));
    vektest::FakeSer closed;
    closed.setOpen(false);
    EXPECT_EQ(0, sm.DataGet(&closed, 1, 0));
    // The open check comes before the purge, so a closed port is not touched.
    EXPECT_EQ(0, closed.purges());
    vektest::FakeSer shortWrite;
    // This driver has no record and polls as Mode 0, whose first request is this one. Its frame
    // has 8 bytes, so a write of 7 is short.
    shortWrite.failWrite(Req(3, 0, 20), 7);
    EXPECT_EQ(0, sm.DataGet(&shortWrite, 1, 0));
    // No sleep is recorded: the wait for a reply starts only after a complete write.
    EXPECT_TRUE(clock.sleeps().empty());
}

// DataGet drops what the line holds; the maps whose requests say so drop it
// again before those requests.
TEST(ElecPoll, Purges) {
    struct Case {
        int mode;
        std::vector<Exchange> script;
        // Includes the purge at the start of DataGet, so 2 means that one request of the script
        // asks for another.
        int purges;
    } cases[] = {
        {0, {Ask(3, 0, 20), Ask(3, 64, 2), Ask(3, 192, 15)}, 2},
        {7, {Ask(3, 6, 55)}, 1},
        {23,
         {Ask(3, 0, 18), Ask(3, 32, 16), Ask(3, 48, 8), Ask(3, 56, 8), Ask(3, 64, 2),
          Ask(3, 80, 4)},
         2},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        CSMElec sm;
        tagSMItem item = feeders::Item(1, 0x101, c.mode);
        sm.DoItem(&item, 0);
        vektest::FakeSer ser;
        // The port is passed in so that its purge count can be read after the poll.
        EXPECT_EQ(1, feeders::Poll(sm, c.script, 0, 1, &ser)) << c.mode;
        EXPECT_EQ(c.purges, ser.purges()) << c.mode;
    }
}

// Every Mode from 0 to 36 has a map whose tables and code read only
// registers their request asks for, in replies that fit their buffers.
TEST(ElecPoll, EveryMapReadsWithinItsRequests) {
    EXPECT_EQ(nullptr, ElecMapOf(-1));
    EXPECT_EQ(nullptr, ElecMapOf(37));
    for (int mode = 0; mode <= 36; mode++) {
        const tagElecMap* map = ElecMapOf(mode);
        // ASSERT, not EXPECT, because the map is dereferenced right after.
        ASSERT_NE(nullptr, map) << mode;
        EXPECT_LE(map->nReqs, ELEC_MAX_REQS) << mode;
        for (int i = 0; i < map->nReqs; i++) {
            const tagElecRequest& q = map->reqs[i];
            // codeRegs is the number of registers the map's code reads from the reply, which must
            // not exceed what was requested.
            EXPECT_LE(q.codeRegs, q.count) << mode << " request " << i;
            // The largest reply: 3 bytes before the data, two per register, 2 for the CRC and 6
            // more for a TCP header. For 110 registers over TCP that is 3 + 220 + 2 + 6 = 231.
            EXPECT_LE(3 + 2 * q.count + 2 + ((q.flags & ELEC_TCP) ? 6 : 0), MB_RTU_MAX) << mode;
            for (int k = 0; k < q.nDecode; k++) {
                const tagElecDecode& d = q.decode[k];
                // Registers taken by one value: one for EK_R and EK_S, four for EK_QW, two for any
                // other kind. A new kind of another width must be added here, or the bounds below
                // are checked with the wrong size.
                const int width = d.kind == EK_R || d.kind == EK_S ? 1 : d.kind == EK_QW ? 4 : 2;
                EXPECT_GE(d.reg, q.reg) << mode << " request " << i << " entry " << k;
                // The end is exclusive: a two-register value at 418 just fits a request for 54
                // registers from 366, since 418 + 2 = 366 + 54.
                EXPECT_LE(d.reg + width, q.reg + q.count)
                    << mode << " request " << i << " entry " << k;
                EXPECT_TRUE(d.val >= 0 && d.val < ELEC_NVALS) << mode << " entry " << k;
            }
        }
    }
}
