// The air-conditioner controller read as a temperature and humidity source:
// humidity first, stale readings kept with State 2, rows in tbEnvir.
#include <gtest/gtest.h>

#include "SMAircKtc.h"
#include "feeder_fixture.h"

using feeders::Crc;
using feeders::Item;
using feeders::Poll;
using vektest::FakeSer;
using vektest::Gbk;
using vektest::Hex;

namespace {

// Feeds two-register replies to the driver and follows the readings into its values, its 8-byte
// block, the VarEval text and the stored rows. The readings live in two places, the members m_hum
// and m_tem and the block, and a good poll writes both. They part when an update reports no data:
// the block is cleared while the members keep the last reading, which the row and the status text
// go on showing. A poll therefore has to come before the updates that are checked.
const std::string kReq = Crc("01 03 00 00 00 02");
// Readings are tenths, high byte first: 02 26 is 550 for 55.0 and 00 FA is 250 for 25.0. The frame
// has 3 + 4 + 2 = 9 bytes.
const std::string kReply = Crc("01 03 04 02 26 00 FA");  // humidity 550, temperature 250

}  // namespace

// The block holds temperature first, the reverse of both the reply and the value numbers, where 1
// is humidity and 2 temperature. Readings are unsigned: FF CE gives 65486 and not -50.
TEST(AircKtc, RepliesToValues) {
    FakeClock clock;
    EXPECT_EQ("00 00 00 00 00 00 00 00", Hex(CSMAircKtc().Data(), 8));
    struct Case {
        const char* name;
        std::string reply;
        int result, hum, tem;
        const char* block;
    } cases[] = {
        {"humidity then temperature", kReply, 1, 550, 250, "00 FA 02 26 00 00 00 00"},
        {"unsigned", Crc("01 03 04 FF CE 80 00"), 1, 65486, 32768, "80 00 FF CE 00 00 00 00"},
        {"8 bytes", kReply.substr(0, 8 * 3 - 1), 0, 1, 2, "00 02 00 01 00 00 00 00"},
        {"wrong crc", "01 03 04 02 26 00 FA 00 00", 0, 1, 2, "00 02 00 01 00 00 00 00"},
        {"another slave", Crc("02 03 04 02 26 00 FA"), 0, 1, 2, "00 02 00 01 00 00 00 00"},
        {"silence", "", 0, 1, 2, "00 02 00 01 00 00 00 00"},
    };
    for (const Case& c : cases) {
        CSMAircKtc sm;
        // Members and block start with the same small readings, 1 and 2, so a rejected reply that
        // touched either of them would be seen.
        sm.m_hum = 1;
        sm.m_tem = 2;
        sm.m_block[1] = 2;
        sm.m_block[3] = 1;
        FakeSer ser;
        EXPECT_EQ(c.result, Poll(sm, {{kReq, c.reply}}, 0, 1, &ser)) << c.name;
        EXPECT_EQ(c.hum, sm.DataVal(1)) << c.name;
        EXPECT_EQ(c.tem, sm.DataVal(2)) << c.name;
        EXPECT_EQ(c.block, Hex(sm.Data(), 8)) << c.name;
        EXPECT_EQ(0, ser.purges()) << c.name;
        // The read asks for exactly the 9 bytes of a good reply.
        EXPECT_EQ(std::vector<int>{9}, ser.readMaxes()) << c.name;
    }
}

// A wait of 50 or less is skipped entirely and not raised to a minimum; 60 sleeps for 60.
TEST(AircKtc, WaitsOnlyAboveFifty) {
    struct Case {
        int wait;
        std::vector<int> slept;
    } cases[] = {{50, {}}, {60, {60}}, {0, {}}};
    for (const Case& c : cases) {
        // A new clock for each case, so the list of sleeps holds this poll alone.
        FakeClock clock;
        CSMAircKtc sm;
        Poll(sm, {{kReq, kReply}}, c.wait);
        EXPECT_EQ(c.slept, clock.sleeps()) << c.wait;
    }
}

// A command on an open channel counts as done although nothing is written; a closed or null
// channel gives 0.
TEST(AircKtc, TakesNoCommands) {
    CSMAircKtc sm;
    FakeSer ser;
    int v = 1;
    EXPECT_EQ(1, sm.DoFunc(&ser, 1, 65, &v, 0));
    EXPECT_TRUE(ser.writes().empty());
    ser.setOpen(false);
    EXPECT_EQ(0, sm.DoFunc(&ser, 1, 65, &v, 0));
    EXPECT_EQ(0, sm.DoFunc(nullptr, 1, 65, &v, 0));
}

// Setting the members without touching the block is enough, so the answers come from m_tem and
// m_hum. They have one decimal: 251 gives 25.1. StatusV is the name humidity is registered under,
// but it is no key here.
TEST(AircKtc, VarEval) {
    CSMAircKtc sm;
    sm.m_tem = 251;
    sm.m_hum = 556;
    struct Case {
        std::string key;
        int len;
        std::string out;
    } cases[] = {{".Tem", 4, "25.1"}, {Gbk(".温度"), 4, "25.1"}, {".Hum", 4, "55.6"},
                 {Gbk(".湿度"), 4, "55.6"}, {".StatusV", -1, ".StatusV"}};
    for (const Case& c : cases) {
        char io[SM_VAREVAL_SIZE] = {};
        strcpy(io, c.key.c_str());
        EXPECT_EQ(c.len, sm.VarEval(io));
        EXPECT_EQ(c.out, io);
    }
}

class AircKtcDb : public feeders::DriverDb<CSMAircKtc> {
protected:
    AircKtcDb() : DriverDb(16, 0x704) {}
};

// Go by Fld and the note, not by the column name: humidity is Fld 1 under StatusV and temperature
// Fld 2 under ExceptV, matching DataVal 1 and 2. Scale 10 fits the tenths of the reply.
TEST_F(AircKtcDb, RegistrationRows) {
    EXPECT_EQ(feeders::GbkRows({{"1796", "1796", "空调控制 QX-AIRCKTC", "485接口..."}}),
              fx.dbRows("select * from tbSMType"));
    EXPECT_EQ(feeders::GbkRows({
                  {"1796", "0", "1", "StatusV", "1", "湿度", "0", "10", "1", "0", "环境湿度值", "0", "", "0", ""},
                  {"1796", "0", "2", "ExceptV", "1", "温度", "0", "10", "1", "0", "环境温度值", "0", "", "0", ""},
              }),
              fx.dbRows(feeders::kDefCols));
}

TEST_F(AircKtcDb, StoredRowsKeepTheLastReadingWhenThePollFails) {
    FakeClock clock;
    ASSERT_EQ(1, Poll(sm, {{kReq, kReply}}));
    int bits[1] = {3};  // the alarm bits change nothing but State
    // Passed in each of the four updates but stored in the SM_UPD_SNAP one alone; the other rows
    // have SnapID 0.
    int snap = 4;
    struct Case {
        const char* name;
        int flags;
        int* bits;
        const char* row;  // State|SnapID|Tem|Hum|iTem|iHum
        const char* block;
    } cases[] = {
        {"normal", 0, bits, "0|0|250|550||", "00 FA 02 26 00 00 00 00"},
        {"snapshot", SM_UPD_SNAP, bits, "0|4|250|550||", "00 FA 02 26 00 00 00 00"},
        {"alarm flag", SM_UPD_ALARM, bits, "1|0|250|550||", "00 FA 02 26 00 00 00 00"},
        {"failed poll: stale values, State 2", 0, nullptr, "2|0|250|550||",
         "00 00 00 00 00 00 00 00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(1, sm.DataUpd(c.flags, c.bits, &snap, 16, fx.his())) << c.name;
        EXPECT_EQ(c.row, Row("State,SnapID,Tem,Hum,iTem,iHum", "tbEnvir")) << c.name;
        EXPECT_EQ(std::string("16|") + c.row,
                  LastHis("SID,State,SnapID,Tem,Hum,iTem,iHum", "tbEnvir"))
            << c.name;
        // c.row is a char pointer, so this constructor takes its first character, the State. On a
        // std::string the same arguments would mean the text from position 1 onwards.
        EXPECT_EQ(std::string(c.row, 1), SubSysState()) << c.name;
        EXPECT_EQ(Hex(Gbk("温度:25.0 ,湿度:55.0 ")), Hex(Brief())) << c.name;
        EXPECT_EQ(c.block, Hex(sm.Data(), 8)) << c.name;
    }
    EXPECT_EQ(550, sm.DataVal(1));
    EXPECT_EQ(250, sm.DataVal(2));
    // Each of the four updates added one history row, the one without data included.
    EXPECT_EQ(4, fx.hisInt("select count(*) from tbEnvir"));
    // The update below has good bits and a working main database, so the missing history table is
    // what turns its result into 0.
    vektest::RawExec(fx.hisPath(), "drop table tbEnvir");
    EXPECT_EQ(0, sm.DataUpd(0, bits, nullptr, 16, fx.his())) << "the history insert decides";
}
