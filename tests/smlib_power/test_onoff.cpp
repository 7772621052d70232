// The on/off detector: its registration, the one read with a byte per
// channel, the stored row and words, and a history that keeps every alarm
// row but one row an hour otherwise.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include "SMManager_qrix.h"
#include "SMOnOff.h"
#include "feeder_fixture.h"
#include "power_fixture.h"

using feeders::Crc;
using feeders::Poll;
using feeders::Req;
using vektest::FakeSer;
using vektest::Gbk;
using vektest::Hex;

namespace {

const std::string kExample = Crc("01 04 06 00 01 00 00 00 00");
const std::string kNormal = Crc("01 04 06 00 00 00 00 00 00");

std::string Values(CSMOnOff& sm) {
    std::string s;
    for (int n = 1; n <= 6; n++) s += (n > 1 ? "," : "") + std::to_string(sm.DataVal(n));
    return s;
}

std::string Words(const char* utf8) { return Hex(Gbk(utf8)); }

// The quiet construction of a driver that announces itself.
struct QuietOnOff : CSMOnOff {
    static CSMOnOff* Make() {
        testing::internal::CaptureStdout();
        CSMOnOff* sm = new CSMOnOff();
        testing::internal::GetCapturedStdout();
        return sm;
    }
};

class OnOffDb : public feeders::DriverDb<CSMOnOff> {
protected:
    OnOffDb() : DriverDb(7, 0x201) {}

    // A poll of the reply (hex), then the store the host makes of it: alarm
    // bits when the poll worked, the alarm flag when a channel is open.
    int PollAndStore(const std::string& reply) {
        const bool ok = Poll(sm, {{Req(4, 0, 6), reply}}) == 1;
        int bits[1] = {0};
        bool open = false;
        for (int n = 1; n <= 6; n++) open = open || (ok && sm.DataVal(n) != 0);
        return sm.DataUpd(open ? SM_UPD_ALARM : 0, ok ? bits : nullptr, nullptr, -1, fx.his());
    }
    long long HisRows(int sid) {
        return fx.hisInt("select count(*) from tbOnoff where SID=" + std::to_string(sid));
    }

    FakeWall wall;
};

}  // namespace

TEST(OnOff, EveryTwoHundredCodeGetsTheOneDetectorObject) {
    testing::internal::CaptureStdout();
    CSMManager* manager = CSMManager::GetInstance();
    ISMBase* sm = manager->GetSM(0x201);
    ASSERT_NE(nullptr, sm);
    EXPECT_EQ(sm, manager->GetSM(0x200));
    EXPECT_EQ(sm, manager->GetSM(0x2FF));
    EXPECT_EQ(0x200, sm->GetType());
    EXPECT_STREQ("VEK-PD220-6", sm->GetNote());
    EXPECT_EQ(6, sm->DataSize());
    EXPECT_EQ(0, sm->GetMask());
    CSMManager::FreeInstance();
    const std::string printed = testing::internal::GetCapturedStdout();
    // Each code other than 0x200 builds a temporary object, which announces
    // itself too: 0x201 (kept), 0x2FF (deleted again).
    size_t lines = 0;
    for (size_t at = printed.find("SMOnOff new:"); at != std::string::npos;
         at = printed.find("SMOnOff new:", at + 1))
        lines++;
    EXPECT_EQ(2u, lines) << printed;
}

TEST(OnOff, ConstructionLineNamesTheObject) {
    testing::internal::CaptureStdout();
    CSMOnOff sm;
    char expected[64];
    snprintf(expected, sizeof expected, "SMOnOff new:%lu\n",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&sm)));
    EXPECT_EQ(expected, testing::internal::GetCapturedStdout());
    EXPECT_EQ(static_cast<void*>(sm.m_sd), sm.Data());
}

TEST(OnOff, ReadTakesOneWholeReplyOfAByteAChannel) {
    FakeClock clock;
    const std::string examplePlusOne = kExample + " 00";
    std::string badCrc = kExample;
    badCrc.back() = badCrc.back() == '0' ? '1' : '0';
    struct Case {
        const char* name;
        std::string reply;
        int result;
        const char* values;  // before: 9 on every channel
    } cases[] = {
        {"the example: channel 2 open", kExample, 1, "0,1,0,0,0,0"},
        {"every byte is a channel", Crc("01 04 06 01 02 03 04 05 FF"), 1, "1,2,3,4,5,255"},
        {"ten bytes, five channels", Crc("01 04 05 00 01 00 00 00"), 0, "9,9,9,9,9,9"},
        {"ten bytes, count of six", Crc("01 04 06 00 01 00 00 00"), 0, "9,9,9,9,9,9"},
        {"two bytes a register", Crc("01 04 0C 00 00 00 01 00 00 00 00 00 00 00 00"), 0,
         "9,9,9,9,9,9"},
        {"a byte after the crc", examplePlusOne, 0, "9,9,9,9,9,9"},
        {"bad crc", badCrc, 0, "9,9,9,9,9,9"},
        {"another slave", Crc("02 04 06 00 01 00 00 00 00"), 0, "9,9,9,9,9,9"},
        {"another function", Crc("01 03 06 00 01 00 00 00 00"), 0, "9,9,9,9,9,9"},
        {"exception", Crc("01 84 02"), 0, "9,9,9,9,9,9"},
        {"silence", "", 0, "9,9,9,9,9,9"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CSMOnOff> sm(QuietOnOff::Make());
        memset(sm->m_sd, 9, sizeof sm->m_sd);
        FakeSer ser;
        EXPECT_EQ(c.result, Poll(*sm, {{Req(4, 0, 6), c.reply}}, 500, 1, &ser)) << c.name;
        EXPECT_EQ(c.values, Values(*sm)) << c.name;
        // No purge and no pause, whatever the host's wait; at most 20 bytes.
        EXPECT_EQ(0, ser.purges()) << c.name;
        EXPECT_EQ(std::vector<int>{20}, ser.readMaxes()) << c.name;
    }
    EXPECT_TRUE(clock.sleeps().empty());
}

TEST(OnOff, NoChannelNoRequest) {
    std::unique_ptr<CSMOnOff> sm(QuietOnOff::Make());
    EXPECT_EQ(0, sm->DataGet(nullptr, 1, 0));
    FakeSer closed;
    closed.setOpen(false);
    EXPECT_EQ(0, sm->DataGet(&closed, 1, 0));
    EXPECT_TRUE(closed.writes().empty());
    FakeSer ser;
    ser.failWrite(Req(4, 0, 6), 3);
    EXPECT_EQ(0, sm->DataGet(&ser, 1, 0));
    EXPECT_TRUE(ser.readMaxes().empty());
}

TEST(OnOff, CommandsAnswerOneWithoutTheLine) {
    std::unique_ptr<CSMOnOff> sm(QuietOnOff::Make());
    FakeSer ser;
    tagSMItem item = feeders::Item(7, 0x201);
    item.pSer = &ser;
    EXPECT_EQ(1, sm->DoFunc(5, nullptr, 0)) << "before any record";
    sm->DoItem(&item, 0);
    int v = 1;
    EXPECT_EQ(1, sm->DoFunc(&ser, 1, 128, &v, 4));
    EXPECT_EQ(1, sm->DoFunc(3, &v, 4));
    EXPECT_TRUE(ser.writes().empty());
    EXPECT_EQ(0, ser.purges());
}

TEST(OnOff, VarEvalWordsAgreeWithTheFlags) {
    std::unique_ptr<CSMOnOff> sm(QuietOnOff::Make());
    ASSERT_EQ(1, Poll(*sm, {{Req(4, 0, 6), kExample}}));
    struct Case {
        const char* key;
        int result;
        const char* text;  // UTF-8; the key itself when unknown
    } cases[] = {
        {".sd2", 4, "断开"}, {".sd1", 4, "闭合"}, {".sd6", 4, "闭合"},
        {".sd7", -1, ".sd7"}, {".SD2", -1, ".SD2"}, {"sd2", -1, "sd2"}, {".sd", -1, ".sd"},
    };
    for (const Case& c : cases) {
        char io[SM_VAREVAL_SIZE];
        snprintf(io, sizeof io, "%s", c.key);
        EXPECT_EQ(c.result, sm->VarEval(io)) << c.key;
        EXPECT_EQ(Words(c.text), Hex(std::string(io))) << c.key;
    }
    EXPECT_EQ(-1, sm->VarEval(nullptr));
}

TEST_F(OnOffDb, RegistersItsTypeAndChannelRowsAndTables) {
    EXPECT_EQ(Hex(Gbk("512|2048|VEK-PD220-6 VEK-PD220-6|485接口...")),
              Hex(feeders::Joined(fx.dbRows("select * from tbSMType"))));
    vektest::Rows defs;
    for (int n = 1; n <= 6; n++) {
        const std::string f = std::to_string(n);
        defs.push_back({"512", "0", f, "sd" + f, "1", "断开标志", "0", "1", "1", "0", "0正常", "0",
                        "", "0", ""});
    }
    EXPECT_EQ(feeders::GbkRows(defs), fx.dbRows(feeders::kDefCols));
    const std::string create =
        "create table tbOnoff(DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,Port INTEGER,"
        "Addr INTEGER,DateUpd DATETIME,State INTEGER,SnapID INTEGER,sd1 INTEGER,sd2 INTEGER,"
        "sd3 INTEGER,sd4 INTEGER,sd5 INTEGER,sd6 INTEGER)";
    EXPECT_EQ(create, CreatedAs(fx.dbPath(), "tbOnoff"));
    EXPECT_EQ(create, CreatedAs(fx.hisPath(), "tbOnoff"));
    EXPECT_EQ("7|513|2|1|-1", Row("SID,Type,Port,Addr,State", "tbOnoff"));
}

TEST_F(OnOffDb, WithoutTheCurrentDatabaseNothingIsChecked) {
    std::unique_ptr<CSMOnOff> other(QuietOnOff::Make());
    other->SetDb(fx.his(), 1);
    EXPECT_EQ(0, other->ChkDb(nullptr));
    EXPECT_EQ(0, other->ChkDb(&item));
}

TEST_F(OnOffDb, StoreWritesTheRowTheWordsAndTheState) {
    struct Case {
        const char* name;
        bool polled;
        int flags;
        const char* row;   // State,SnapID,sd1..sd6
        const char* text;  // UTF-8
    } cases[] = {
        {"channel 2 open", true, 0, "0|5|0|1|0|0|0|0", "正常,断开,正常,正常,正常,正常"},
        {"channel 2 open, in alarm", true, SM_UPD_ALARM | SM_UPD_SNAP, "1|5|0|1|0|0|0|0",
         "正常,断开,正常,正常,正常,正常"},
        {"no data", false, 0, "2|0|0|0|0|0|0|0", "故障,故障,故障,故障,故障,故障"},
        {"no data, in alarm", false, SM_UPD_ALARM, "1|0|0|0|0|0|0|0",
         "正常,正常,正常,正常,正常,正常"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(1, Poll(sm, {{Req(4, 0, 6), kExample}}));
        int bits[1] = {0};
        int snap = 5;
        EXPECT_EQ(1, sm.DataUpd(c.flags | (c.polled ? SM_UPD_SNAP : 0), c.polled ? bits : nullptr,
                                &snap, -1, nullptr))
            << c.name;
        EXPECT_EQ(c.row, Row("State,SnapID,sd1,sd2,sd3,sd4,sd5,sd6", "tbOnoff")) << c.name;
        EXPECT_EQ(Words(c.text), Hex(Brief())) << c.name;
        EXPECT_EQ(std::string(c.row, 1), SubSysState()) << c.name;
    }
}

TEST_F(OnOffDb, HistoryKeepsAnHourlyRowWhileNormalAndEveryAlarmRow) {
    struct Step {
        int minutes;  // the wall clock moves on by this much first
        std::string reply;
        long long rows;  // history rows of the device after the store
    } steps[] = {
        {0, kNormal, 1},    // minute 0: the first store
        {30, kNormal, 1},
        {29, kNormal, 1},   // 59: the newest row is not an hour old
        {2, kNormal, 2},    // 61
        {59, "", 2},        // 120, no data: not an alarm either
        {2, "", 3},         // 122
        {1, kExample, 4},   // 123, a channel open: every store
        {0, kExample, 5},
        {1, kExample, 6},   // 124
        {1, kNormal, 6},    // 125: the newest row is the alarm row of 124
        {60, kNormal, 7},   // 185
    };
    int i = 0;
    for (const Step& s : steps) {
        wall.advanceMinutes(s.minutes);
        EXPECT_EQ(1, PollAndStore(s.reply)) << "step " << i;
        EXPECT_EQ(s.rows, HisRows(7)) << "step " << i;
        i++;
    }
    // Rows carry the wall clock's time, the states and values of their stores.
    EXPECT_EQ("2015-03-15 08:00:00|0|0|0", feeders::Joined(fx.hisRows(
        "select datetime(DateUpd,'utc'),State,sd2,SnapID from tbOnoff order by DID limit 1")));
    EXPECT_EQ(3, fx.hisInt("select count(*) from tbOnoff where State=1 and sd2=1"));
    EXPECT_EQ(1, fx.hisInt("select count(*) from tbOnoff where State=2"));
}

TEST_F(OnOffDb, AnotherDevicesRowsDoNotMakeARowDue) {
    ASSERT_EQ(1, PollAndStore(kNormal));
    wall.advanceMinutes(90);
    // SID 8's newest row is a minute old, SID 7's 90 minutes.
    vektest::RawExec(fx.hisPath(),
                     "insert into tbOnoff(SID,DateUpd,State) values(8,datetime(1426406400+89*60,"
                     "'unixepoch','localtime'),0)");
    ASSERT_EQ(1, PollAndStore(kNormal));
    EXPECT_EQ(2, HisRows(7));
    EXPECT_EQ(1, HisRows(8));
}

TEST_F(OnOffDb, AlarmRowsOutsideTheNewestThousandAreThinnedOut) {
    struct Case {
        const char* name;
        int rows;         // rows of other devices before the store
        int oldestState;  // the oldest of them
        long long left;   // rows of other devices after the store
    } cases[] = {
        {"1001 rows, oldest in alarm", 1001, 1, 1000},
        {"1001 rows, oldest normal", 1001, 0, 1001},
        {"1001 rows, oldest without data", 1001, 2, 1001},
        {"1000 rows", 1000, 1, 1000},
        {"1003 rows in alarm", 1003, 1, 1000},
    };
    for (const Case& c : cases) {
        vektest::RawExec(fx.hisPath(), "delete from tbOnoff");
        // One row a minute up to an hour before the wall clock; the oldest
        // with the case's state, the others in alarm.
        std::string sql = "insert into tbOnoff(SID,DateUpd,State) values";
        for (int k = 0; k < c.rows; k++) {
            char row[96];
            snprintf(row, sizeof row,
                     "%s(%d,datetime(1426406400,'unixepoch','localtime','-%d minutes'),%d)",
                     k ? "," : "", 100 + k % 3, 60 + c.rows - k, k == 0 ? c.oldestState : 1);
            sql += row;
        }
        vektest::RawExec(fx.hisPath(), sql);
        ASSERT_EQ(1, PollAndStore(kNormal)) << c.name;
        EXPECT_EQ(c.left, fx.hisInt("select count(*) from tbOnoff where SID<>7")) << c.name;
        EXPECT_EQ(1, HisRows(7)) << c.name;
        // The rows gone are the oldest.
        EXPECT_EQ(c.left == c.rows ? 1 : 0,
                  fx.hisInt("select count(*) from tbOnoff where DateUpd=datetime(1426406400,"
                            "'unixepoch','localtime','-" + std::to_string(60 + c.rows) +
                            " minutes')"))
            << c.name;
    }
}

TEST_F(OnOffDb, StoreFailsWhenTheHistoryStatementFails) {
    vektest::RawExec(fx.hisPath(), "drop table tbOnoff");
    EXPECT_EQ(0, PollAndStore(kExample));
    EXPECT_EQ("1|0|1", Row("State,sd1,sd2", "tbOnoff")) << "the row is stored all the same";
    EXPECT_EQ(1, sm.DataUpd(0, nullptr, nullptr, -1, nullptr)) << "without history";
}
