// The transformer temperature controller: its registration, the coil read
// and the temperature read with their readings of a faulty sensor, the flags
// of the four temperatures, the status text and a result that tells the
// truth about the statements.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include "SMManager_qrix.h"
#include "SMTransf.h"
#include "feeder_fixture.h"
#include "power_fixture.h"

using feeders::Crc;
using feeders::Exchange;
using feeders::Poll;
using feeders::Req;
using vektest::FakeSer;
using vektest::Gbk;
using vektest::Hex;

namespace {

// The coil byte is read from its lowest bit: 02 sets bit 1, which ends up in StWind, the tenth
// value.
const std::string kCoils = Crc("01 01 01 02");                       // fan on
// The raw words are the temperatures plus 40: 0x69 is 105 and reads as 65.
const std::string kTemps = Crc("01 04 08 00 69 00 64 00 5F 00 5A");  // 65, 60, 55, 50 °C

// One whole poll: four coils with function 1, then four input registers with function 4. The order
// matters to the failure cases below, where a bad coil reply must end the poll before the
// temperatures are asked for.
std::vector<Exchange> Script(const std::string& coils, const std::string& temps) {
    return {{Req(1, 0, 4), coils}, {Req(4, 0, 4), temps}};
}

// Joins all values in the order of DataVal, which counts from 1: four temperatures, four sensor
// states, then the four coils. A case can thus compare the whole state of the driver as one
// string.
std::string Values(CSMTransf& sm) {
    std::string s;
    for (int n = 1; n <= TRANSF_NVALS; n++)
        s += (n > 1 ? "," : "") + std::to_string(sm.DataVal(n));
    return s;
}

// Device 9 of type 0x103, which is 259 in decimal; both numbers come back in the rows that the
// tests below read from the databases.
class TransfDb : public feeders::DriverDb<CSMTransf> {
protected:
    TransfDb() : DriverDb(9, 0x103) {}

    // Brings the driver to 65, 60, 55 and 50 °C with the fan on, the state the database tests
    // start from. ASSERT_EQ leaves only this helper when it fails, not the test that calls it.
    void Poll65() { ASSERT_EQ(1, Poll(sm, Script(kCoils, kTemps))); }
};

}  // namespace

TEST(Transf, TypeTwoFiftyNineOnlyGetsTheController) {
    // The capture lasts until after FreeInstance, so that nothing printed while the manager is
    // built or released gets into the test's output.
    testing::internal::CaptureStdout();
    CSMManager* manager = CSMManager::GetInstance();
    ISMBase* sm = manager->GetSM(0x103);
    ASSERT_NE(nullptr, sm);
    EXPECT_EQ(0x103, sm->GetType());
    EXPECT_STREQ("VEK-Transf", sm->GetNote());
    EXPECT_EQ(12, sm->DataSize());
    EXPECT_EQ(0, sm->GetMask());
    // The group's other codes are the power meters'.
    ISMBase* meter = manager->GetSM(0x104);
    // The code asked for is 0x104, but the driver that comes back calls itself 0x100: one driver
    // stands for the other codes of the group, and 0x103 must not fall to it.
    ASSERT_NE(nullptr, meter);
    EXPECT_EQ(0x100, meter->GetType());
    // The checks on sm and meter come before this, since both were handed out by the manager that
    // is released here.
    CSMManager::FreeInstance();
    testing::internal::GetCapturedStdout();
}

// A raw word up to 240 gives the word less 40; above that the value is 0 and the sensor's own
// state is 1. So 0 reads as -40, 240 as 200, and 241 as 0 with StSenD's place in the list, the
// eighth value, set. The words count as unsigned: 0x8000 is a faulty sensor, not a negative
// number. StSen comes from coil bit 0 alone and stays 0 even when all four sensors are faulty.
TEST(Transf, ReadingsAboveTwoFortyAreAFaultySensor) {
    FakeClock clock;
    struct Case {
        const char* name;
        std::string coils;
        std::string temps;
        const char* values;  // TemA..TemI, StSenA..StSenI, StSen, StWind, StAlm, StTrip
    } cases[] = {
        {"105, 0, 240, 241", Crc("01 01 01 00"), Crc("01 04 08 00 69 00 00 00 F0 00 F1"),
         "65,-40,200,0,0,0,0,1,0,0,0,0"},
        {"coil byte 05", Crc("01 01 01 05"), kTemps, "65,60,55,50,0,0,0,0,1,0,1,0"},
        {"coil byte 0A", Crc("01 01 01 0A"), kTemps, "65,60,55,50,0,0,0,0,0,1,0,1"},
        {"coils beyond the fourth ignored", Crc("01 01 01 F0"), kTemps,
         "65,60,55,50,0,0,0,0,0,0,0,0"},
        {"every sensor faulty", kCoils, Crc("01 04 08 00 F1 01 00 FF FF 80 00"),
         "0,0,0,0,1,1,1,1,0,1,0,0"},
        {"40 is 0 °C", kCoils, Crc("01 04 08 00 28 00 29 00 27 00 00"),
         "0,1,-1,-40,0,0,0,0,0,1,0,0"},
    };
    // Driver and port are new for each case, so no value or counter is carried over from the one
    // before.
    for (const Case& c : cases) {
        CSMTransf sm;
        FakeSer ser;
        EXPECT_EQ(1, Poll(sm, Script(c.coils, c.temps), 300, 1, &ser))
            << c.name;
        EXPECT_EQ(c.values, Values(sm)) << c.name;
        // No purge and no pause, whatever the host's wait; at most 50 bytes.
        EXPECT_EQ(0, ser.purges()) << c.name;
        // One read for the coil reply and one for the temperature reply.
        EXPECT_EQ((std::vector<int>{50, 50}), ser.readMaxes()) << c.name;
    }
    // The clock is shared by all the cases, so this one check covers every poll above.
    EXPECT_TRUE(clock.sleeps().empty());
}

TEST(Transf, AFailedReadKeepsWhatItDidNotReach) {
    FakeClock clock;
    std::string badCrc = kTemps;
    // Changes the last hex digit to one that surely differs, so that only the CRC is wrong and the
    // data would otherwise be accepted.
    badCrc.back() = badCrc.back() == '0' ? '1' : '0';
    // The two reads are stored separately. A coil reply that is refused leaves all twelve values
    // alone. Once it is accepted, byte 05 puts 1,0,1,0 into the last four, and a temperature reply
    // that fails afterwards does not take them back; the first eight values keep their 7.
    struct Case {
        const char* name;
        std::vector<Exchange> script;
        const char* values;  // before: 7 everywhere
    } cases[] = {
        {"no coils", {{Req(1, 0, 4), ""}}, "7,7,7,7,7,7,7,7,7,7,7,7"},
        {"coils from another slave", {{Req(1, 0, 4), Crc("02 01 01 05")}},
         "7,7,7,7,7,7,7,7,7,7,7,7"},
        {"coil exception", {{Req(1, 0, 4), Crc("01 81 02")}}, "7,7,7,7,7,7,7,7,7,7,7,7"},
        {"coils with two bytes", {{Req(1, 0, 4), Crc("01 01 02 05 00")}},
         "7,7,7,7,7,7,7,7,7,7,7,7"},
        {"coils without a byte", {{Req(1, 0, 4), Crc("01 01 00")}}, "7,7,7,7,7,7,7,7,7,7,7,7"},
        // The coils of this poll stay; the temperatures keep the last ones.
        {"no temperatures", {{Req(1, 0, 4), Crc("01 01 01 05")}, {Req(4, 0, 4), ""}},
         "7,7,7,7,7,7,7,7,1,0,1,0"},
        {"three temperatures, well formed",
         {{Req(1, 0, 4), Crc("01 01 01 05")}, {Req(4, 0, 4), Crc("01 04 06 00 69 00 64 00 5F")}},
         "7,7,7,7,7,7,7,7,1,0,1,0"},
        {"temperatures, byte count too big",
         {{Req(1, 0, 4), Crc("01 01 01 05")}, {Req(4, 0, 4), Crc("01 04 0A 00 69 00 64 00 5F")}},
         "7,7,7,7,7,7,7,7,1,0,1,0"},
        {"temperatures, bad crc", {{Req(1, 0, 4), Crc("01 01 01 05")}, {Req(4, 0, 4), badCrc}},
         "7,7,7,7,7,7,7,7,1,0,1,0"},
        {"temperature exception",
         {{Req(1, 0, 4), Crc("01 01 01 05")}, {Req(4, 0, 4), Crc("01 84 02")}},
         "7,7,7,7,7,7,7,7,1,0,1,0"},
    };
    for (const Case& c : cases) {
        CSMTransf sm;
        // None of the replies above could produce a 7, so each 7 that is left marks a value the
        // poll did not touch.
        for (int& v : sm.m_vals) v = 7;
        // The result is 0 even where the coils were stored: a poll succeeds only with both
        // replies.
        EXPECT_EQ(0, Poll(sm, c.script)) << c.name;
        EXPECT_EQ(c.values, Values(sm)) << c.name;
    }
    CSMTransf sm;
    // A missing port and a closed one both give 0, and nothing is written to the closed one.
    EXPECT_EQ(0, sm.DataGet(nullptr, 1, 0));
    FakeSer closed;
    closed.setOpen(false);
    EXPECT_EQ(0, sm.DataGet(&closed, 1, 0));
    EXPECT_TRUE(closed.writes().empty());
}

TEST(Transf, NoKeysAndNoCommands) {
    CSMTransf sm;
    FakeSer ser;
    tagSMItem item = feeders::Item(9, 0x103);
    item.pSer = &ser;
    // The driver has its device and port before the keys are tried, so the refusals below do not
    // come from a missing device.
    sm.DoItem(&item, 0);
    for (const char* key : {".TemA", ".StSen", ".A相温度", ""}) {
        // VarEval gets a writable buffer of the size it works with. A refused key must leave the
        // text in it as it was, which is compared after the call.
        char io[SM_VAREVAL_SIZE];
        snprintf(io, sizeof io, "%s", key);
        EXPECT_EQ(-1, sm.VarEval(io)) << key;
        EXPECT_STREQ(key, io);
    }
    int v = 1;
    // Both forms of DoFunc, with a port and without, refuse the command with 0 and send nothing.
    EXPECT_EQ(0, sm.DoFunc(&ser, 1, 128, &v, 4));
    EXPECT_EQ(0, sm.DoFunc(128, &v, 4));
    EXPECT_TRUE(ser.writes().empty());
}

TEST_F(TransfDb, RegistersItsTypeDefinitionsAndTables) {
    EXPECT_EQ(Hex(Gbk("259|256|变压器温控模块 VEK-Transf|485接口...")),
              Hex(feeders::Joined(fx.dbRows("select * from tbSMType"))));
    vektest::Rows defs;
    const char* const temps[][2] = {
        {"TemA", "A相温度"}, {"TemB", "B相温度"}, {"TemC", "C相温度"}, {"TemI", "铁心温度"}};
    // The field number runs on through both loops, 1 to 4 for the temperatures and 5 to 12 for the
    // states, the same order as DataVal.
    int fld = 1;
    for (const auto& t : temps)
        defs.push_back({"259", "0", std::to_string(fld++), t[0], "1", t[1], "0", "1", "6", "30",
                        std::string(t[1]) + "低于min告警", "150",
                        std::string(t[1]) + "高于max告警", "0", ""});
    const char* const states[][3] = {
        {"StSenA", "A相传感器状态", "0-正常 1-故障"}, {"StSenB", "B相传感器状态", "0-正常 1-故障"},
        {"StSenC", "C相传感器状态", "0-正常 1-故障"}, {"StSenI", "铁心传感器状态", "0-正常 1-故障"},
        {"StSen", "传感器状态", "0-正常 1-故障"},     {"StWind", "风机状态", "0-关机 1-开机"},
        {"StAlm", "报警状态", "0-正常 1-报警"},       {"StTrip", "跳闸状态", "0-正常 1-跳闸"},
    };
    // The states have no limits: both are 0, and the column that holds the low-alarm text of a
    // temperature holds the meaning of 0 and 1 here.
    for (const auto& s : states)
        defs.push_back({"259", "0", std::to_string(fld++), s[0], "1", s[1], "0", "1", "1", "0",
                        s[2], "0", "", "0", ""});
    EXPECT_EQ(feeders::GbkRows(defs), fx.dbRows(feeders::kDefCols));
    // The statement is compared as text, so column order, types and spacing all count. Both
    // databases must hold the same table.
    const std::string create =
        "create table tbTransf(DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,Port INTEGER,"
        "Addr INTEGER,DateUpd DATETIME,State INTEGER,SnapID INTEGER,TemA INTEGER,TemB INTEGER,"
        "TemC INTEGER,TemI INTEGER,StSenA INTEGER,StSenB INTEGER,StSenC INTEGER,StSenI INTEGER,"
        "StSen INTEGER,StWind INTEGER,StAlm INTEGER,StTrip INTEGER)";
    EXPECT_EQ(create, CreatedAs(fx.dbPath(), "tbTransf"));
    EXPECT_EQ(create, CreatedAs(fx.hisPath(), "tbTransf"));
    // A device that is registered but not yet stored has State -1.
    EXPECT_EQ("9|259|2|1|-1", Row("SID,Type,Port,Addr,State", "tbTransf"));
}

TEST_F(TransfDb, EachTemperatureIsFlaggedByItsAlarmBit) {
    // Bits 0 to 3 of the alarm word belong to the phases A, B, C and the core, in the order of the
    // values. One of them marks its temperature in the text and sets State to 1: 1 << 1 marks
    // phase B alone. 0xFF0 covers bits 4 to 11, the sensor and coil values, which leave State at 0
    // unless SM_UPD_ALARM is passed too.
    struct Case {
        const char* name;
        int bits;   // alarm-bit word 0
        int flags;  // DataUpd flags
        int state;
        const char* text;  // UTF-8
    } cases[] = {
        {"no alarm", 0, 0, 0, "A相: 65℃(正常),B相: 60℃(正常),C相: 55℃(正常),铁心: 50℃(正常)"},
        {"phase B", 1 << 1, 0, 1, "A相: 65℃(正常),B相: 60℃(告警),C相: 55℃(正常),铁心: 50℃(正常)"},
        {"phase A and core", 1 << 0 | 1 << 3, 0, 1,
         "A相: 65℃(告警),B相: 60℃(正常),C相: 55℃(正常),铁心: 50℃(告警)"},
        {"phase C", 1 << 2, 0, 1, "A相: 65℃(正常),B相: 60℃(正常),C相: 55℃(告警),铁心: 50℃(正常)"},
        // Sensor and coil bits flag no temperature; the host's flag still
        // puts the device in alarm.
        {"sensor and coil bits alone", 0xFF0, 0, 0,
         "A相: 65℃(正常),B相: 60℃(正常),C相: 55℃(正常),铁心: 50℃(正常)"},
        {"sensor bits with the host's flag", 0xFF0, SM_UPD_ALARM, 1,
         "A相: 65℃(正常),B相: 60℃(正常),C相: 55℃(正常),铁心: 50℃(正常)"},
    };
    for (const Case& c : cases) {
        Poll65();
        int bits[1] = {c.bits};
        EXPECT_EQ(1, sm.DataUpd(c.flags, bits, nullptr, -1, fx.his())) << c.name;
        EXPECT_EQ(std::to_string(c.state) + "|65|60|55|50|0|0|0|0|0|1|0|0",
                  Row("State,TemA,TemB,TemC,TemI,StSenA,StSenB,StSenC,StSenI,StSen,StWind,StAlm,"
                      "StTrip",
                      "tbTransf"))
            << c.name;
        EXPECT_EQ(Hex(Gbk(c.text)), Hex(Brief())) << c.name;
        EXPECT_EQ(std::to_string(c.state), SubSysState()) << c.name;
        // The history row must carry the same state and values as the current row.
        EXPECT_EQ(std::to_string(c.state) + "|65|50|1",
                  LastHis("State,TemA,TemI,StWind", "tbTransf"))
            << c.name;
    }
}

TEST_F(TransfDb, NoDataStoresZerosAndFaultyTemperatures) {
    Poll65();
    int snap = 3;
    // A null alarm word means that there is no data. State becomes 2, and the values polled just
    // before are zeroed in the row, in the history and in the driver itself. The text then calls
    // every temperature faulty although the stored sensor states are 0.
    EXPECT_EQ(1, sm.DataUpd(SM_UPD_SNAP, nullptr, &snap, -1, fx.his()));
    EXPECT_EQ("2|3|0|0|0|0|0|0|0|0|0|0|0|0",
              Row("State,SnapID,TemA,TemB,TemC,TemI,StSenA,StSenB,StSenC,StSenI,StSen,StWind,"
                  "StAlm,StTrip",
                  "tbTransf"));
    EXPECT_EQ(Hex(Gbk("A相: 0℃(故障),B相: 0℃(故障),C相: 0℃(故障),铁心: 0℃(故障)")), Hex(Brief()));
    EXPECT_EQ("9|2|3|0", LastHis("SID,State,SnapID,TemA", "tbTransf"));
    EXPECT_EQ("0,0,0,0,0,0,0,0,0,0,0,0", Values(sm));
    // A negative reading reads as such in the text.
    ASSERT_EQ(1, Poll(sm, Script(kCoils, Crc("01 04 08 00 00 00 64 00 5F 00 5A"))));
    // Bit 0 flags phase A, whose raw word 0 reads as -40; the text shows it as an alarm and not as
    // a faulty sensor.
    int bits[1] = {1};
    EXPECT_EQ(1, sm.DataUpd(0, bits, nullptr, 9, nullptr));
    EXPECT_EQ(Hex(Gbk("A相: -40℃(告警),B相: 60℃(正常),C相: 55℃(正常),铁心: 50℃(正常)")),
              Hex(Brief()));
}

TEST_F(TransfDb, HistoryOnlyWhereItsTableIsAndTheResultCountsEveryStatement) {
    int bits[1] = {0};
    Poll65();
    // Rows are counted as a difference, so the check does not depend on what the table held
    // before.
    const long long before = fx.hisInt("select count(*) from tbTransf");
    EXPECT_EQ(1, sm.DataUpd(0, bits, nullptr, -1, fx.his()));
    EXPECT_EQ(before + 1, fx.hisInt("select count(*) from tbTransf"));

    // A history table that takes no row of this driver fails the store.
    vektest::RawExec(fx.hisPath(), "drop table tbTransf; create table tbTransf(DID INTEGER)");
    // The table exists but lacks the columns, so the insert fails and the result is 0, while the
    // current row is still updated.
    EXPECT_EQ(0, sm.DataUpd(0, bits, nullptr, -1, fx.his()));
    EXPECT_EQ("0|65", Row("State,TemA", "tbTransf")) << "the row is stored all the same";

    // No table in the history database: no row there, and no failure.
    vektest::RawExec(fx.hisPath(), "drop table tbTransf");
    EXPECT_EQ(1, sm.DataUpd(0, bits, nullptr, -1, fx.his()));
    // The store must not create the missing table by itself; that is left to ChkDb below.
    EXPECT_EQ(0, fx.hisInt("select count(*) from sqlite_master where name='tbTransf'"));

    // A failed row update fails the store although the history row is kept.
    vektest::RawExec(fx.hisPath(), "drop table if exists tbTransf");
    // ChkDb with the history database set creates the table again, empty, so the single row
    // counted at the end can only come from the last store.
    sm.SetDb(fx.his(), 1);
    ASSERT_EQ(1, sm.ChkDb(nullptr));
    vektest::RawExec(fx.dbPath(), "drop table tbTransf");
    // The opposite of the earlier failure: now the current table is gone and the history insert
    // works. Either failing is enough for 0, and neither stops the other.
    EXPECT_EQ(0, sm.DataUpd(0, bits, nullptr, -1, fx.his()));
    EXPECT_EQ(1, fx.hisInt("select count(*) from tbTransf"));
}
