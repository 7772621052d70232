// The gas-concentration sensor: its two requests, the reply without byte
// count, Mode 1's factor, the CRC check and the stored row and text.
#include <gtest/gtest.h>

#include "SMEnvirO3.h"
#include "feeder_fixture.h"

using feeders::Crc;
using feeders::Item;
using feeders::Poll;
using vektest::FakeSer;
using vektest::Gbk;
using vektest::Hex;

namespace {

// Mode 0, or no record at all, asks for one register at 0x0224; the other modes ask for two
// registers from 5.
const std::string kReq0 = Crc("01 03 02 24 00 01");
const std::string kReqOther = Crc("01 03 00 05 00 02");

}  // namespace

// A rejected reply keeps the old value and block, unlike the water-level driver, which starts from
// zero. Mode 1 multiplies by ten and wraps at 16 bits: 0x1A00 is 6656, times ten 66560, kept as
// 1024. The block holds the raw bytes, before the factor.
TEST(O3, RepliesToValue) {
    // Even a wait of 0 makes this driver sleep, so the fake clock keeps the cases quick.
    FakeClock clock;
    struct Case {
        const char* name;
        int mode;  // -1: no record
        std::string request, reply;
        int result, o3;
        const char* block;
    } cases[] = {
        {"mode 0", 0, kReq0, Crc("01 03 02 00 23"), 1, 35, "00 23"},
        {"no record", -1, kReq0, Crc("01 03 02 01 F4"), 1, 500, "01 F4"},
        {"mode 1 times ten", 1, kReqOther, Crc("01 03 04 00 23 00 00"), 1, 350, "00 23"},
        {"mode 1 kept to 16 bits", 1, kReqOther, Crc("01 03 04 1A 00 00 00"), 1,
         (0x1A00 * 10) & 0xFFFF, "1A 00"},
        {"mode 2 reads like mode 0 but without the factor", 2, kReqOther,
         Crc("01 03 04 00 23 00 00"), 1, 35, "00 23"},
        {"six bytes: no byte count", 0, kReq0, Crc("01 03 00 2A"), 1, 42, "00 2A"},
        {"five bytes", 0, kReq0, Crc("01 03 02"), 0, 9, "00 09"},
        {"wrong crc", 0, kReq0, "01 03 02 00 23 00 00", 0, 9, "00 09"},
        {"another slave", 0, kReq0, Crc("02 03 02 00 23"), 0, 9, "00 09"},
        {"silence", 0, kReq0, "", 0, 9, "00 09"},
    };
    for (const Case& c : cases) {
        CSMEnvirO3 sm;
        // Value and block both start at 9, so that a failed poll can be told from one that stored
        // zero.
        sm.m_o3 = 9;
        sm.m_block[1] = 9;
        tagSMItem item = Item(1, 0x50B, c.mode);
        // Mode -1 only marks the case: the driver is never given the item.
        if (c.mode >= 0) sm.DoItem(&item, 0);
        FakeSer ser;
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.result, Poll(sm, {{c.request, c.reply}}, 0, 1, &ser)) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        // The first line is printed once the request is out, whatever comes back; the second only
        // for an accepted reply.
        EXPECT_EQ(c.result ? "DataGet CO2 \n\rDataGet CO2 33\n\r" : "DataGet CO2 \n\r", out)
            << c.name;
        EXPECT_EQ(c.o3, sm.DataVal(1)) << c.name;
        EXPECT_EQ(c.block, Hex(sm.Data(), 2)) << c.name;
        EXPECT_EQ(1, ser.purges()) << c.name;
        // The read limit is 120 for both requests, not derived from the register count.
        EXPECT_EQ(std::vector<int>{120}, ser.readMaxes()) << c.name;
    }
}

// A wait of 100 or less is replaced by 500, so asking for 100 sleeps longer than asking for 101.
TEST(O3, WaitsAboveAHundredElseFiveHundred) {
    struct Case {
        int wait, slept;
    } cases[] = {{100, 500}, {101, 101}, {0, 500}, {800, 800}};
    for (const Case& c : cases) {
        FakeClock clock;
        CSMEnvirO3 sm;
        testing::internal::CaptureStdout();
        Poll(sm, {{kReq0, Crc("01 03 02 00 23")}}, c.wait);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::vector<int>{c.slept}, clock.sleeps()) << c.wait;
    }
}

// The channel check and the write come before the first printed line and the sleep, so a poll that
// fails there leaves no trace of either.
TEST(O3, NoChannelOrShortWritePrintsNothing) {
    FakeClock clock;
    CSMEnvirO3 sm;
    FakeSer closed;
    closed.setOpen(false);
    FakeSer shortWrite;
    shortWrite.failWrite(kReq0, 2);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, sm.DataGet(nullptr, 1, 0));
    EXPECT_EQ(0, sm.DataGet(&closed, 1, 0));
    EXPECT_EQ(0, sm.DataGet(&shortWrite, 1, 0));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_TRUE(clock.sleeps().empty());
}

// The stored number is given unscaled, "350", although the status text shows the same value as
// 3.50. Keys are case sensitive, and an unknown one leaves the buffer as it was.
TEST(O3, VarEval) {
    CSMEnvirO3 sm;
    sm.m_o3 = 350;
    char io[SM_VAREVAL_SIZE] = ".O3";
    EXPECT_EQ(3, sm.VarEval(io));
    EXPECT_STREQ("350", io);
    char other[SM_VAREVAL_SIZE] = ".o3";
    EXPECT_EQ(-1, sm.VarEval(other));
    EXPECT_STREQ(".o3", other);
}

class O3Db : public feeders::DriverDb<CSMEnvirO3> {
protected:
    // Device 12 in Mode 1, so polls in these tests use the second request and the factor of ten.
    O3Db() : DriverDb(12, 0x50B, 1) {}
};

// 1291 is 0x50B under parent 1280, 0x500. The default maximum of 800 is in the stored hundredths,
// 8.00 ppm.
TEST_F(O3Db, RegistrationRows) {
    EXPECT_EQ(feeders::GbkRows({{"1291", "1280", "臭氧O3 VEK-O3", "485接口,量程..."}}),
              fx.dbRows("select * from tbSMType"));
    EXPECT_EQ(feeders::GbkRows({{"1291", "0", "1", "O3", "1", "气体浓度", "0", "100", "10", "0",
                                 "最小值,低于此值告警", "800", "最大值,超过此值告警", "0", ""}}),
              fx.dbRows(feeders::kDefCols));
}

// Only the lowest bit belongs to the gas value: 1 sets iO3 and State, 2 sets neither. The text
// follows iO3, so the device flag raises State to 1 while the text stays normal. SnapID stays 0
// even under the snapshot flag, unlike in the water-level table.
TEST_F(O3Db, StoredRowsHistoryAndText) {
    FakeClock clock;
    testing::internal::CaptureStdout();
    // One poll serves all the cases: 0x0023 is 35, times ten 350.
    ASSERT_EQ(1, Poll(sm, {{kReqOther, Crc("01 03 04 00 23 00 00")}}));
    testing::internal::GetCapturedStdout();
    int none[1] = {0};
    int alarm[1] = {1};
    int other[1] = {2};
    struct Case {
        const char* name;
        int flags;
        int* bits;
        const char* row;  // State|SnapID|O3|iO3
        const char* brief;
    } cases[] = {
        {"normal", 0, none, "0|0|350|0", "气体浓度:3.50 ppm(正常)"},
        {"alarm", 0, alarm, "1|0|350|1", "气体浓度:3.50 ppm(告警)"},
        {"bit of no value of its own", 0, other, "0|0|350|0", "气体浓度:3.50 ppm(正常)"},
        {"device flag", SM_UPD_ALARM, none, "1|0|350|0", "气体浓度:3.50 ppm(正常)"},
        {"snapshot not stored", SM_UPD_SNAP, none, "0|0|350|0", "气体浓度:3.50 ppm(正常)"},
        {"no data", 0, nullptr, "2|0|0|2", "气体浓度:0.00 ppm(故障)"},
    };
    int snap = 5;
    for (const Case& c : cases) {
        EXPECT_EQ(1, sm.DataUpd(c.flags, c.bits, &snap, 12, fx.his())) << c.name;
        EXPECT_EQ(c.row, Row("State,SnapID,O3,iO3", "tbEnvirO3")) << c.name;
        EXPECT_EQ(std::string("12|") + c.row, LastHis("SID,State,SnapID,O3,iO3", "tbEnvirO3"))
            << c.name;
        EXPECT_EQ(std::string(c.row, 1), SubSysState()) << c.name;
        EXPECT_EQ(Hex(Gbk(c.brief)), Hex(Brief())) << c.name;
    }
    // The no-data case ran last and wrote 0 to the tables, yet the driver still holds 350.
    EXPECT_EQ(350, sm.DataVal(1)) << "a store never clears the driver's value";
}
