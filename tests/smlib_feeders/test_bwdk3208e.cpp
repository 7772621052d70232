// The dry-type transformer controller: nine register maps by Mode, the
// thresholds that keep a value from coming out of bytes that never arrived,
// and the stored row, history and status text.
#include <gtest/gtest.h>

#include <stdio.h>

#include "SMEnvirBWDK3208E.h"
#include "feeder_fixture.h"

using feeders::Crc;
using feeders::Exchange;
using feeders::Item;
using feeders::Poll;
using feeders::Req;
using vektest::FakeSer;
using vektest::Gbk;
using vektest::Hex;

namespace {

// A reply from slave 1: fc, byte count of data, data.
std::string Reply(int fc, const std::string& data) {
    // The byte count is taken from the data given, so Reply(4, "") is a well-formed frame of 5
    // bytes with count 0. Too few registers thus arrive with a matching count and a good CRC, and
    // the driver has to notice the missing ones itself.
    char head[16];
    snprintf(head, sizeof head, "01 %02X %02X ", fc, static_cast<int>(vektest::FromHex(data).size()));
    return Crc(head + data);
}

// TemA,TemB,TemC,TemH,iSw,iErr,iTh,iFan in value order 1,2,3,8,4,5,6,7.
std::string Values(CSMEnvirBWDK3208E& sm) {
    // Asking for value 8 in fourth place gives the order of m_vals, so the expected strings line
    // up with the arrays the tests copy into it.
    std::string s;
    for (int n : {1, 2, 3, 8, 4, 5, 6, 7}) s += (s.empty() ? "" : ",") + std::to_string(sm.DataVal(n));
    return s;
}

}  // namespace

TEST(Bwdk, ValueNumbersAreNotTheMemoryOrder) {
    CSMEnvirBWDK3208E sm;
    // Value numbers and memory order differ: 4 is iSw, 8 is TemH.
    sm.m_vals[BWDK_ISW] = 4;
    sm.m_vals[BWDK_TEMH] = 8;
    EXPECT_EQ(4, sm.DataVal(4));
    EXPECT_EQ(8, sm.DataVal(8));
    // Compares addresses, not contents: Data() hands out the driver's own array.
    EXPECT_EQ(sm.m_vals, sm.Data());
}

// Mode picks the requests and the meaning of the status bits. Map 2 reads whole degrees offset by
// 40 and stores tenths: 0x41 = 65 gives (65 - 40) * 10 = 250, 0xF0 = 240 gives 2000, while 30 and
// 241 lie outside 40 to 240 and give 0. Map 4 takes bits 2 and 3 as one number: 0x1C gives iTh 3
// and, from bit 4, iErr 1.
TEST(Bwdk, RegisterMapsByMode) {
    FakeClock clock;
    struct Case {
        const char* name;
        int mode;
        // Map 7 drops readings of 0 and those above 0x7FF8 and puts the rest into TemA, TemB, TemC
        // and TemH in turn. 0, 215, 0x7FFF, 230, 0, 240 thus fill three places and TemH keeps its
        // 99; in the second case four places are full and the last reading, 4, is dropped.
        std::vector<Exchange> script;
        const char* values;  // before: 1,2,3,99,5,5,5,5 (see below)
    } cases[] = {
        {"map 2: coils then whole degrees from 40", 2,
         {{Req(1, 0, 4), Reply(1, "0E")}, {Req(4, 0, 4), Reply(4, "00 41 00 1E 00 F1 00 28")}},
         "250,0,0,0,1,0,1,1"},
        {"map 2 inside the range", 2,
         {{Req(1, 0, 4), Reply(1, "01")}, {Req(4, 0, 4), Reply(4, "00 28 00 F0 00 50 00 3C")}},
         "0,2000,400,200,0,1,0,0"},
        {"map 3", 3,
         {{Req(3, 0, 3), Reply(3, "00 FA 01 04 01 0E")}, {Req(4, 0, 1), Reply(4, "00 0F")}},
         "250,260,270,0,1,1,1,1"},
        {"map 4: over-temperature 0 to 3, fault above it", 4,
         {{Req(3, 0, 4), Reply(3, "00 FA 01 04 01 0E 01 18")}, {Req(4, 0, 1), Reply(4, "00 1C")}},
         "250,260,270,280,0,1,3,0"},
        {"map 4 fan and trip", 4,
         {{Req(3, 0, 4), Reply(3, "00 FA 01 04 01 0E 01 18")}, {Req(4, 0, 1), Reply(4, "00 03")}},
         "250,260,270,280,1,0,0,1"},
        {"map 5", 5,
         {{Req(1, 0, 8), Reply(1, "33")}, {Req(4, 0, 4), Reply(4, "00 FA 01 04 01 0E 01 18")}},
         "250,260,270,280,1,1,1,1"},
        {"map 5 other bits ignored", 5,
         {{Req(1, 0, 8), Reply(1, "CC")}, {Req(4, 0, 4), Reply(4, "00 FA 01 04 01 0E 01 18")}},
         "250,260,270,280,0,0,0,0"},
        {"map 6: flags in the high byte of register 0", 6,
         {{Req(3, 0, 6), Reply(3, "09 00 01 18 00 FA 01 04 01 0E 00 00")}},
         "250,260,270,280,1,0,0,1"},
        {"map 6 fault and over-temperature", 6,
         {{Req(3, 0, 6), Reply(3, "06 FF 01 18 00 FA 01 04 01 0E 00 00")}},
         "250,260,270,280,0,1,1,0"},
        {"map 7: non-zero readings fill in turn", 7,
         {{Req(3, 1133, 6), Reply(3, "00 00 00 D7 7F FF 00 E6 00 00 00 F0")}},
         "215,230,240,99,5,5,5,5"},
        {"map 7: 0x7FF8 still counts", 7,
         {{Req(3, 1133, 6), Reply(3, "7F F8 7F F9 00 01 00 02 00 03 00 04")}},
         "32760,1,2,3,5,5,5,5"},
        {"map 8", 8, {{Req(3, 1501, 3), Reply(3, "00 FA 01 04 01 0E")}}, "250,260,270,99,5,5,5,5"},
        {"default map (mode 0)", 0,
         {{Req(3, 0, 5), Reply(3, "00 55 00 FA 01 04 01 0E 01 18")}}, "250,260,270,280,1,1,1,1"},
        {"default map (mode 1) other bits", 1,
         {{Req(3, 0, 5), Reply(3, "00 AA 00 FA 01 04 01 0E 01 18")}}, "250,260,270,280,0,0,0,0"},
        {"default map (mode 9)", 9,
         {{Req(3, 0, 5), Reply(3, "00 40 00 FA 01 04 01 0E 01 18")}}, "250,260,270,280,1,0,0,0"},
        {"temperatures unsigned", 0,
         {{Req(3, 0, 5), Reply(3, "00 00 FF CE 00 01 00 02 00 03")}}, "65486,1,2,3,0,0,0,0"},
    };
    for (const Case& c : cases) {
        CSMEnvirBWDK3208E sm;
        // 99 and the fives mark what a map does not write. Maps 7 and 8 have no status bits, so
        // their flags stay 5, whereas maps 2 and 3 have no TemH and must set it to 0 only where
        // the reply gives none.
        const unsigned short before[BWDK_NVALS] = {1, 2, 3, 99, 5, 5, 5, 5};
        memcpy(sm.m_vals, before, sizeof before);
        tagSMItem item = Item(1, 0x50C, c.mode);
        // Has to come before the poll, since the map is chosen by the Mode of this record.
        sm.DoItem(&item, 0);
        FakeSer ser;
        // Standard output is captured around the poll because the driver must print nothing while
        // it decodes.
        testing::internal::CaptureStdout();
        EXPECT_EQ(1, Poll(sm, c.script, 0, 1, &ser)) << c.name;
        EXPECT_EQ("", testing::internal::GetCapturedStdout()) << c.name;
        EXPECT_EQ(c.values, Values(sm)) << c.name;
        // One purge for the whole poll, also for maps 2 to 5, which send two requests.
        EXPECT_EQ(1, ser.purges()) << c.name;
    }
}

// A poll is not undone when a later step fails. Map 3 stores its temperatures and sets TemH to 0
// before it asks for the status, and map 2 stores the coils before it asks for the temperatures,
// so a failure in the second reply returns 0 with half of the values new. Maps that use one
// request leave the old values whole.
TEST(Bwdk, ShortOrBadRepliesFailAndKeepWhatEarlierStepsWrote) {
    FakeClock clock;
    // The complete frame has 3 + 6 + 2 = 11 bytes. Cutting it to 10 * 3 - 1 characters leaves ten
    // hex bytes without a trailing space, so the last CRC byte is gone.
    const std::string map3Good = Reply(3, "00 FA 01 04 01 0E");
    struct Case {
        const char* name;
        int mode;
        std::vector<Exchange> script;
        const char* values;
    } cases[] = {
        // Registers 0..2 end at byte 8 and the CRC follows: 11 bytes.
        {"map 3 reply of 10 bytes", 3, {{Req(3, 0, 3), map3Good.substr(0, 10 * 3 - 1)}},
         "1,2,3,99,5,5,5,5"},
        {"map 3 reply with 2 of 3 registers", 3, {{Req(3, 0, 3), Reply(3, "00 FA 01 04")}},
         "1,2,3,99,5,5,5,5"},
        {"map 3 status reply with no data", 3,
         {{Req(3, 0, 3), map3Good}, {Req(4, 0, 1), Reply(4, "")}}, "250,260,270,0,5,5,5,5"},
        {"map 2 coil reply with no data", 2, {{Req(1, 0, 4), Reply(1, "")}}, "1,2,3,99,5,5,5,5"},
        {"map 2 temperatures missing one register", 2,
         {{Req(1, 0, 4), Reply(1, "0F")}, {Req(4, 0, 4), Reply(4, "00 41 00 1E 00 F1")}},
         "1,2,3,99,1,1,1,1"},
        {"map 6 missing TemC", 6, {{Req(3, 0, 6), Reply(3, "09 00 01 18 00 FA 01 04")}},
         "1,2,3,99,5,5,5,5"},
        {"map 7 five registers", 7, {{Req(3, 1133, 6), Reply(3, "00 00 00 D7 7F FF 00 E6 00 00")}},
         "1,2,3,99,5,5,5,5"},
        {"map 8 two registers", 8, {{Req(3, 1501, 3), Reply(3, "00 FA 01 04")}},
         "1,2,3,99,5,5,5,5"},
        {"default map four registers", 0, {{Req(3, 0, 5), Reply(3, "00 55 00 FA 01 04 01 0E")}},
         "1,2,3,99,5,5,5,5"},
        {"wrong crc", 0, {{Req(3, 0, 5), "01 03 0A 00 55 00 FA 01 04 01 0E 01 18 00 00"}},
         "1,2,3,99,5,5,5,5"},
        {"another slave", 0,
         {{Req(3, 0, 5), Crc("02 03 0A 00 55 00 FA 01 04 01 0E 01 18")}}, "1,2,3,99,5,5,5,5"},
        {"exception", 0, {{Req(3, 0, 5), Crc("01 83 02")}}, "1,2,3,99,5,5,5,5"},
        {"silence", 0, {{Req(3, 0, 5), ""}}, "1,2,3,99,5,5,5,5"},
    };
    for (const Case& c : cases) {
        CSMEnvirBWDK3208E sm;
        const unsigned short before[BWDK_NVALS] = {1, 2, 3, 99, 5, 5, 5, 5};
        memcpy(sm.m_vals, before, sizeof before);
        tagSMItem item = Item(1, 0x50C, c.mode);
        sm.DoItem(&item, 0);
        // The cases with one exchange for maps 2 and 3 also show that a bad first reply stops the
        // poll, because a second request is not in the script.
        EXPECT_EQ(0, Poll(sm, c.script)) << c.name;
        EXPECT_EQ(c.values, Values(sm)) << c.name;
    }
}

// The wait is raised to at least 50 and slept once for each request, so map 3 with its two
// requests sleeps twice.
TEST(Bwdk, WaitsAtLeastFiftyAndReadsTwicePlusFive) {
    struct Case {
        int wait;
        std::vector<int> slept;
    } cases[] = {{30, {50, 50}}, {50, {50, 50}}, {51, {51, 51}}, {200, {200, 200}}};
    for (const Case& c : cases) {
        FakeClock clock;
        CSMEnvirBWDK3208E sm;
        tagSMItem item = Item(1, 0x50C, 3);
        sm.DoItem(&item, 0);
        FakeSer ser;
        EXPECT_EQ(1, Poll(sm, {{Req(3, 0, 3), Reply(3, "00 FA 01 04 01 0E")},
                               {Req(4, 0, 1), Reply(4, "00 0F")}},
                          c.wait, 1, &ser));
        EXPECT_EQ(c.slept, clock.sleeps()) << c.wait;
        // Two bytes for each register plus 5 for address, function, byte count and CRC: 3
        // registers give 11, one gives 7.
        EXPECT_EQ((std::vector<int>{11, 7}), ser.readMaxes());
    }
}

// No device record is set here, and the request is that of the default map: five registers from 0.
TEST(Bwdk, NoChannelOrShortWrite) {
    FakeClock clock;
    CSMEnvirBWDK3208E sm;
    EXPECT_EQ(0, sm.DataGet(nullptr, 1, 0));
    FakeSer closed;
    closed.setOpen(false);
    EXPECT_EQ(0, sm.DataGet(&closed, 1, 0));
    FakeSer shortWrite;
    // The request has 8 bytes, so a write of 7 counts as failed.
    shortWrite.failWrite(Req(3, 0, 5), 7);
    EXPECT_EQ(0, sm.DataGet(&shortWrite, 1, 0));
    // The pause belongs between a complete request and its reply; a poll that fails before that
    // must not sleep.
    EXPECT_TRUE(clock.sleeps().empty());
}

// Answers have one decimal and keep the leading zero: 7 gives 0.7 and 1000 gives 100.0. The
// Chinese keys are matched as they stand, .温度A but .湿度B and .湿度C, so .温度B is unknown. TemH has no
// key. An unknown key returns -1 and stays in the buffer.
TEST(Bwdk, VarEval) {
    CSMEnvirBWDK3208E sm;
    sm.m_vals[BWDK_TEMA] = 251;
    sm.m_vals[BWDK_TEMB] = 7;
    sm.m_vals[BWDK_TEMC] = 1000;
    struct Case {
        std::string key;
        int len;
        std::string out;
    } cases[] = {{".TemA", 4, "25.1"},       {Gbk(".温度A"), 4, "25.1"}, {".TemB", 3, "0.7"},
                 {Gbk(".湿度B"), 3, "0.7"},  {".TemC", 5, "100.0"},     {Gbk(".湿度C"), 5, "100.0"},
                 {".TemH", -1, ".TemH"},      {Gbk(".温度B"), -1, Gbk(".温度B")}};
    for (const Case& c : cases) {
        char io[SM_VAREVAL_SIZE] = {};
        strcpy(io, c.key.c_str());
        EXPECT_EQ(c.len, sm.VarEval(io)) << c.out;
        EXPECT_EQ(c.out, io);
    }
}

class BwdkDb : public feeders::DriverDb<CSMEnvirBWDK3208E> {
protected:
    BwdkDb() : DriverDb(13, 0x50C) {}
    // Fills the values directly in memory order, TemA, TemB, TemC, TemH, iSw, iErr, iTh, iFan, so
    // these tests need no poll.
    void Load() {
        const unsigned short vals[BWDK_NVALS] = {251, 262, 273, 284, 1, 0, 1, 0};
        memcpy(sm.m_vals, vals, sizeof vals);
    }
};

// Type 0x50C = 1292 is registered under the parent type 1280. Limits are in tenths like the
// values: 300 to 380 for TemA means 30.0 to 38.0, and 350 to 780 for TemH 35.0 to 78.0.
TEST_F(BwdkDb, RegistrationRows) {
    EXPECT_EQ(feeders::GbkRows({{"1292", "1280", "干式变压器电子温湿度 VEK-BWDK3208E",
                                 "485接口,量程..."}}),
              fx.dbRows("select * from tbSMType"));
    const vektest::Rows defs = fx.dbRows(feeders::kDefCols);
    ASSERT_EQ(8u, defs.size());
    EXPECT_EQ(feeders::GbkRows({{"1292", "0", "1", "TemA", "1", "A相温度值", "0", "10", "10", "300",
                                 "最小值|允许最低温度,低于此值告警", "380",
                                 "最大值|允许最高温度,超过此值告警", "0", ""}})[0],
              defs[0]);
    EXPECT_EQ(feeders::GbkRows({{"1292", "0", "4", "iSw", "1", "下位机已经跳闸", "0", "1", "0", "0",
                                 "0-否, 1-是", "0", "", "0", ""}})[0],
              defs[3]);
    EXPECT_EQ(feeders::GbkRows({{"1292", "0", "8", "TemH", "1", "历史最大湿度值", "0", "10", "10",
                                 "350", "最小值|允许最低湿度,低于此值告警", "780",
                                 "最大值|允许最高湿度,超过此值告警", "0", ""}})[0],
              defs[7]);
    std::string names;
    for (const auto& row : defs) names += row[3] + " ";
    // Rows sorted by Fld follow the value numbers, so TemH comes last although it is fourth in
    // memory.
    EXPECT_EQ("TemA TemB TemC iSw iErr iTh iFan TemH ", names);
}

// Bit n - 1 of the alarm bits belongs to value n: 2 is TemB, 0x80 is TemH and 0x78 covers the four
// flags, values 4 to 7. The TemB bit sets both iTemB and State 1, the TemH bit sets iTemH alone,
// and the flag bits change neither. SM_UPD_ALARM raises State without marking a phase. With null
// bits the readings become 0 and State and the four alarm columns 2.
TEST_F(BwdkDb, StoredRowsHistoryAndText) {
    int none[1] = {0};
    int temB[1] = {2};
    int temH[1] = {0x80};
    int flagsOnly[1] = {0x78};
    const char* cols = "State,SnapID,TemA,TemB,TemC,TemH,iTemA,iTemB,iTemC,iTemH,iSw,iErr,iTh,iFan";
    struct Case {
        const char* name;
        int flags;
        int* bits;
        int mode;
        const char* row;
        const char* brief;
    } cases[] = {
        {"normal", 0, none, 0, "0|0|251|262|273|284|0|0|0|0|1|0|1|0",
         "温度A:25.1 (正常), 温度B:26.2 (正常), 温度C:27.3 (正常)"},
        {"phase B alarm", 0, temB, 0, "1|0|251|262|273|284|0|1|0|0|1|0|1|0",
         "温度A:25.1 (正常), 温度B:26.2 (告警), 温度C:27.3 (正常)"},
        {"TemH alone leaves the device normal", 0, temH, 0, "0|0|251|262|273|284|0|0|0|1|1|0|1|0",
         "温度A:25.1 (正常), 温度B:26.2 (正常), 温度C:27.3 (正常)"},
        {"flag bits do not count", 0, flagsOnly, 0, "0|0|251|262|273|284|0|0|0|0|1|0|1|0",
         "温度A:25.1 (正常), 温度B:26.2 (正常), 温度C:27.3 (正常)"},
        {"device flag", SM_UPD_ALARM | SM_UPD_SNAP, none, 0, "1|0|251|262|273|284|0|0|0|0|1|0|1|0",
         "温度A:25.1 (正常), 温度B:26.2 (正常), 温度C:27.3 (正常)"},
        {"mode 7 text without phase C", 0, none, 7, "0|0|251|262|273|284|0|0|0|0|1|0|1|0",
         "温度A:25.1 (正常), 温度B:26.2 (正常)"},
        {"no data clears everything", 0, nullptr, 0, "2|0|0|0|0|0|2|2|2|2|0|0|0|0",
         "温度A:0.0 (故障), 温度B:0.0 (故障), 温度C:0.0 (故障)"},
    };
    // Although this number is passed each time, the rows keep SnapID 0, also in the case that sets
    // SM_UPD_SNAP together with SM_UPD_ALARM.
    int snap = 3;
    for (const Case& c : cases) {
        // Reloaded for each case, because an update without data clears the values.
        Load();
        // DoItem is not called again, yet the next text follows the new Mode: the driver reads the
        // caller's record, which therefore has to outlive its use. Mode 7 shortens the text alone;
        // TemC is still stored.
        item.Mode = c.mode;
        EXPECT_EQ(1, sm.DataUpd(c.flags, c.bits, &snap, 13, fx.his())) << c.name;
        EXPECT_EQ(c.row, Row(cols, "tbEnvirBWDK3208E")) << c.name;
        EXPECT_EQ(c.row, LastHis(cols, "tbEnvirBWDK3208E")) << c.name;
        EXPECT_EQ(std::string(c.row, 1), SubSysState()) << c.name;
        EXPECT_EQ(std::string(c.row, 1), fx.dbStr("select St from tbSMBrief where SID=13"));
        EXPECT_EQ(Hex(Gbk(c.brief)), Hex(Brief())) << c.name;
    }
    // Holds because the case without data is the last in the table; nothing reloads the values
    // after it.
    EXPECT_EQ("0,0,0,0,0,0,0,0", Values(sm)) << "no data clears the driver's values";
    EXPECT_EQ("13|||", LastHis("SID,Type,Port,Addr", "tbEnvirBWDK3208E"));
}
