// The meter's tables, its store (row, status text, history), the meters that
// keep their row when a poll fails, the daily-energy ledger on the fake wall
// clock, VarEval and the setting command.
#include <gtest/gtest.h>

#include "elec_fixture.h"

using feeders::Crc;
using vektest::Gbk;
using vektest::Hex;

namespace {

const char kValueCols[] =
    "Ygzdn,Zyggl,Ayggl,Byggl,Cyggl,Zwggl,Awggl,Bwggl,Cwggl,Zszgl,Aszgl,Bszgl,Cszgl,Zglys,Aglys,"
    "Bglys,Cglys,Pl,Ady,Bdy,Cdy,Adl,Bdl,Cdl";

// The columns in order: eight that identify the row and its state, the 24 values, then the same 24
// names with an i in front. The comparison is by text, so a column that is moved, renamed or
// respaced fails the test.
const char kCreate[] =
    "create table tbElec(DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,Port INTEGER,Addr "
    "INTEGER,DateUpd DATETIME,State INTEGER,SnapID INTEGER,Ygzdn INTEGER,Zyggl INTEGER,Ayggl "
    "INTEGER,Byggl INTEGER,Cyggl INTEGER,Zwggl INTEGER,Awggl INTEGER,Bwggl INTEGER,Cwggl "
    "INTEGER,Zszgl INTEGER,Aszgl INTEGER,Bszgl INTEGER,Cszgl INTEGER,Zglys INTEGER,Aglys "
    "INTEGER,Bglys INTEGER,Cglys INTEGER,Pl INTEGER,Ady INTEGER,Bdy INTEGER,Cdy INTEGER,Adl "
    "INTEGER,Bdl INTEGER,Cdl INTEGER,iYgzdn INTEGER,iZyggl INTEGER,iAyggl INTEGER,iByggl "
    "INTEGER,iCyggl INTEGER,iZwggl INTEGER,iAwggl INTEGER,iBwggl INTEGER,iCwggl INTEGER,iZszgl "
    "INTEGER,iAszgl INTEGER,iBszgl INTEGER,iCszgl INTEGER,iZglys INTEGER,iAglys INTEGER,iBglys "
    "INTEGER,iCglys INTEGER,iPl INTEGER,iAdy INTEGER,iBdy INTEGER,iCdy INTEGER,iAdl INTEGER,iBdl "
    "INTEGER,iCdl INTEGER)";

// Tenths of a volt and hundredths of an ampere as the status text shows them: 2200 is 220.0V and
// 510 is 5.10A. Only the first phase has labels for voltage and current. The literal goes through
// Gbk before it is compared with the stored text.
const char kThreePhases[] = "电压: 220.0V ,电流:5.00A,B相: 221.0V 5.10A,C相: 222.0V 5.20A";

// A CREATE as sqlite_master keeps it: SQLite writes the keywords upper case.
std::string Kept(const std::string& create) { return "CREATE TABLE" + create.substr(12); }

// Joins a driver that has a record, the current and history databases and a fake wall clock. Tests
// call Good or Failed to store a poll without a serial port, then read back the rows.
class ElecDb : public feeders::DriverDb<CSMElec> {
protected:
    // SID 31 and Type 0x101, which the rows below show as 257.
    ElecDb() : DriverDb(31, 0x101) {}

    // Ygzdn 123456 Wh, Zyggl 3300 W, 220.0/221.0/222.0 V, 5.00/5.10/5.20 A.
    void Load(int energy = 123456) {
        // Clears the whole block first, so nothing from an earlier step remains in the values not
        // set below.
        elec::Fill(sm, 0);
        sm.m_aVal[ELEC_YGZDN] = energy;
        sm.m_aVal[ELEC_ZYGGL] = 3300;
        const int volts[] = {2200, 2210, 2220};
        const int amps[] = {500, 510, 520};
        // Relies on the three phases lying next to each other in the block, A, B, C, for voltages
        // and for currents.
        for (int ph = 0; ph < 3; ph++) {
            sm.m_aVal[ELEC_ADY + ph] = volts[ph];
            sm.m_aVal[ELEC_ADL + ph] = amps[ph];
        }
    }
    // Passing alarm bits, even all zero, is what marks the poll as good. A null pointer in their
    // place means that the poll failed.
    int Good(int energy, int flags = 0) {
        Load(energy);
        int bits[1] = {0};
        return sm.DataUpd(flags, bits, nullptr, -1, fx.his());
    }
    // Does not load the block, so DataUpd finds there what the last step left, as after a poll
    // that broke off.
    int Failed(int flags = 0) { return sm.DataUpd(flags, nullptr, nullptr, -1, fx.his()); }

    // The ledger as SID|Type|Day|Val in the order the rows were inserted. Day 0 is the start row,
    // which holds the reading the next day's energy is counted from.
    std::string Ledger() {
        std::string s;
        for (const auto& row : fx.hisRows("select SID,Type,Day,Val from tbElecM order by DID"))
            s += (s.empty() ? "" : " ") + row[0] + "|" + row[1] + "|" + row[2] + "|" + row[3];
        return s;
    }

    // Stands at 15 March 2015 until a test sets it, which is why the first ledger rows carry the
    // key 1160373.
    elec::FakeWall wall;
};

}  // namespace

// tbElec has the same columns in both databases, while the ledger tbElecM exists only in the
// history.
TEST_F(ElecDb, TablesAndRegistrationRows) {
    EXPECT_EQ(Kept(kCreate), fx.dbStr("select sql from sqlite_master where name='tbElec'"));
    EXPECT_EQ(Kept(kCreate), fx.hisStr("select sql from sqlite_master where name='tbElec'"));
    EXPECT_EQ(
        Kept("create table tbElecM(DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,DateUpd "
             "DATETIME,Day INTEGER,Val INTEGER)"),
        fx.hisStr("select sql from sqlite_master where name='tbElecM'"));
    EXPECT_EQ(0, fx.dbInt("select count(*) from sqlite_master where name='tbElecM'"));
    EXPECT_EQ(feeders::GbkRows({{"256", "256", "电力检测 VEK-ELEC", "485接口..."}}),
              fx.dbRows("select * from tbSMType"));
    // Only the three voltages and three currents have alarm definitions, numbered 19 to 24 like
    // their values. The size is asserted because the first and last rows are indexed below.
    const vektest::Rows defs = fx.dbRows(feeders::kDefCols);
    ASSERT_EQ(6u, defs.size());
    EXPECT_EQ(feeders::GbkRows({{"256", "0", "19", "Ady", "1", "A相电压", "0", "10", "7", "100",
                                 "A相电压低于Vmin告警", "3900", "A相电压高于Vmax告警", "0", ""}})[0],
              defs[0]);
    EXPECT_EQ(feeders::GbkRows({{"256", "0", "24", "Cdl", "1", "C相电流", "0", "100", "7", "100",
                                 "C相电流低于Vmin告警", "25000", "C相电流高于Vmax告警", "0", ""}})[0],
              defs[5]);
    // The device has a row before its first poll, with State -1.
    EXPECT_EQ("31|257|2|1|-1", Row("SID,Type,Port,Addr,State", "tbElec"));
}

// Only the history is set here. ChkDb must then fail without creating anything there either.
TEST(ElecTables, NoCurrentDatabaseNoTables) {
    vektest::SqliteFixture fx;
    CSMElec sm;
    sm.SetDb(fx.his(), 1);
    EXPECT_EQ(0, sm.ChkDb(nullptr));
    EXPECT_EQ(0, fx.hisInt("select count(*) from sqlite_master"));
}

TEST_F(ElecDb, StoresRowTextAndHistory) {
    EXPECT_EQ(1, Good(123456));
    EXPECT_EQ("0|0|123456|3300|2200|2210|2220|500|510|520",
              Row("State,SnapID,Ygzdn,Zyggl,Ady,Bdy,Cdy,Adl,Bdl,Cdl", "tbElec"));
    // An empty string here means NULL: storing a reading does not fill the i columns.
    EXPECT_EQ("", Row("coalesce(iYgzdn,'')||coalesce(iCdl,'')", "tbElec"));
    // Both sides are compared as hex because the stored text is GBK, which would be unreadable in
    // a failure message.
    EXPECT_EQ(Hex(Gbk(kThreePhases)), Hex(Brief()));
    EXPECT_EQ("0", SubSysState());
    EXPECT_EQ("31|0|0|123456|3300|0|2200|520",
              LastHis("SID,State,SnapID,Ygzdn,Zyggl,Cyggl,Ady,Cdl", "tbElec"));
    // The history row is identified by its SID and leaves Type, Port and Addr NULL.
    EXPECT_EQ("||", LastHis("coalesce(Type,''),coalesce(Port,''),coalesce(Addr,'')", "tbElec"));

    int snap = 7;
    int bits[1] = {0};
    // Flag 0x01 makes the State 1 and flag 0x10 has the snap id stored. The second call passes the
    // same pointer without 0x10, and SnapID goes back to 0.
    EXPECT_EQ(1, sm.DataUpd(0x11, bits, &snap, -1, fx.his()));
    EXPECT_EQ("1|7", Row("State,SnapID", "tbElec"));
    EXPECT_EQ(1, sm.DataUpd(0x01, bits, &snap, -1, fx.his()));
    EXPECT_EQ("1|0", Row("State,SnapID", "tbElec"));
}

// Value n raises its alarm through bit n - 1: 1 << 18 is value 19, Ady, and 1 << 22 is value 23,
// Bdl. Modes 26, 30 and 35 show one phase only, yet an alarm on another phase is still named, as 1
// << 20 for phase C shows.
TEST_F(ElecDb, StatusTextByPhasesAndAlarms) {
    struct Case {
        int mode;
        int bits;
        std::string text;
    } cases[] = {
        {0, 0, kThreePhases},
        {27, 0, kThreePhases},
        {26, 0, "电压: 220.0V ,电流:5.00A"},
        {30, 0, "电压: 220.0V ,电流:5.00A"},
        {35, 0, "电压: 220.0V ,电流:5.00A"},
        // Values 19 (Ady) and 23 (Bdl).
        {0, 1 << 18 | 1 << 22, std::string(kThreePhases) + "告警:A相电压 B相电流"},
        {30, 1 << 20, "电压: 220.0V ,电流:5.00A告警:C相电压"},
    };
    for (const Case& c : cases) {
        // Changed in the record the driver already holds. DoItem is not called again, yet the text
        // must follow the new Mode.
        item.Mode = c.mode;
        Load();
        int bits[1] = {c.bits};
        EXPECT_EQ(1, sm.DataUpd(0, bits, nullptr, -1, fx.his())) << c.mode;
        EXPECT_EQ(Hex(Gbk(c.text)), Hex(Brief())) << c.mode;
    }
}

// A failed poll stores State 2 and cleared values, except for the meters
// whose row keeps its last good reading.
TEST_F(ElecDb, FailedPollClearsOrKeepsTheRow) {
    struct Case {
        int mode;
        bool keeps;
    } cases[] = {{0, false}, {5, false}, {11, true}, {20, true}, {21, true}, {23, false}};
    for (const Case& c : cases) {
        item.Mode = c.mode;
        // Gives the row a good reading first, so that keeping it and clearing it look different.
        ASSERT_EQ(1, Good(123456));
        // An old date in LastUpd shows whether the failed poll writes the status row again. It
        // must, even for the meters that keep their reading.
        vektest::RawExec(fx.dbPath(), "update tbSMBrief set LastUpd='2000-01-01' where SID=31");
        // The poll left part of a new reading in the block.
        sm.m_aVal[ELEC_ADY] = 1111;
        // The 1 means that the result was stored, not that the poll succeeded.
        EXPECT_EQ(1, Failed()) << c.mode;
        EXPECT_EQ("2", SubSysState()) << c.mode;
        EXPECT_NE("2000-01-01", fx.dbStr("select LastUpd from tbSMBrief where SID=31")) << c.mode;
        if (c.keeps) {
            // The row gets the new State but keeps 2200, not the 1111 left in the block.
            EXPECT_EQ("2|123456|2200|520", Row("State,Ygzdn,Ady,Cdl", "tbElec")) << c.mode;
            EXPECT_EQ(Hex(Gbk(kThreePhases)), Hex(Brief())) << c.mode;
            // The history takes the block as it is, so 1111 appears here although the current row
            // still has 2200.
            EXPECT_EQ("2|123456|1111|520", LastHis("State,Ygzdn,Ady,Cdl", "tbElec")) << c.mode;
        } else {
            // For the other meters the block is cleared before it is stored, so row, text and
            // history all show 0.
            EXPECT_EQ("2|0|0|0", Row("State,Ygzdn,Ady,Cdl", "tbElec")) << c.mode;
            EXPECT_EQ(Hex(Gbk("电压: 0.0V ,电流:0.00A,B相: 0.0V 0.00A,C相: 0.0V 0.00A")),
                      Hex(Brief()))
                << c.mode;
            EXPECT_EQ("2|0|0|0", LastHis("State,Ygzdn,Ady,Cdl", "tbElec")) << c.mode;
        }
    }
}

// A null history skips both the history row and the ledger, while the current row is still
// written.
TEST_F(ElecDb, WithoutHistoryOrRecord) {
    Load();
    int bits[1] = {0};
    EXPECT_EQ(1, sm.DataUpd(0, bits, nullptr, -1, nullptr));
    EXPECT_EQ(0, fx.hisInt("select count(*) from tbElecM"));
    EXPECT_EQ(0, fx.hisInt("select count(*) from tbElec"));
    EXPECT_EQ("0|2200", Row("State,Ady", "tbElec"));

    // No record: the meter reads as Mode 0, tbSubSysDetail has no type to key
    // its row by, the ledger takes the driver's type.
    CSMElec bare;
    bare.SetDb(fx.db(), 0);
    bare.SetDb(fx.his(), 1);
    bare.m_aVal[ELEC_YGZDN] = 500;
    // Sets a known State, so that the check below can tell that the driver left this row alone.
    vektest::RawExec(fx.dbPath(), "update tbSubSysDetail set State=-1 where sid=31");
    // With no record to take the SID from, the caller passes 31 in place of -1.
    EXPECT_EQ(1, bare.DataUpd(0, bits, nullptr, 31, fx.his()));
    EXPECT_EQ("0|500", Row("State,Ygzdn", "tbElec"));
    EXPECT_EQ("-1", SubSysState());
    // 256 is the driver's own type. With a record the ledger takes the record's type, 257.
    EXPECT_EQ("31|256|0|500 31|256|1160373|0", Ledger());
}

TEST_F(ElecDb, LedgerOverDays) {
    // 15 March 2015: the start row with the reading, today's row with 0.
    EXPECT_EQ(1, Good(1000));
    EXPECT_EQ("31|257|0|1000 31|257|1160373|0", Ledger());
    // The same day: nothing more.
    wall.set(2015, 3, 15, 23, 59);
    EXPECT_EQ(1, Good(1400));
    EXPECT_EQ("31|257|0|1000 31|257|1160373|0", Ledger());
    // A failed poll does not count, whatever the flags make its State.
    wall.set(2015, 3, 16, 0, 1);
    // The date is already the next day, so a poll that counted would add a row here. Flag 0x01
    // must not make it pass for a good one.
    EXPECT_EQ(1, Failed(0x01));
    EXPECT_EQ("31|257|0|1000 31|257|1160373|0", Ledger());
    // After midnight: the energy since the start reading, and a new start.
    wall.set(2015, 3, 16, 0, 5);
    // 2500 - 1000 = 1500 goes to the new day, and the start row moves on to 2500.
    EXPECT_EQ(1, Good(2500));
    EXPECT_EQ("31|257|0|2500 31|257|1160373|0 31|257|1160374|1500", Ledger());

    // A restart on the same day finds the day's row and writes nothing.
    CSMElec restarted;
    restarted.SetDb(fx.db(), 0);
    restarted.SetDb(fx.his(), 1);
    restarted.DoItem(&item, 0);
    // The reading differs from the start row, so a ledger written by mistake would show 2600 or a
    // difference of 100.
    restarted.m_aVal[ELEC_YGZDN] = 2600;
    int bits[1] = {0};
    EXPECT_EQ(1, restarted.DataUpd(0, bits, nullptr, -1, fx.his()));
    EXPECT_EQ("31|257|0|2500 31|257|1160373|0 31|257|1160374|1500", Ledger());
    // ... and remembers the day: a row of the day that goes missing now is
    // not written again on this day.
    vektest::RawExec(fx.hisPath(), "delete from tbElecM where Day=1160374");
    EXPECT_EQ(1, restarted.DataUpd(0, bits, nullptr, -1, fx.his()));
    EXPECT_EQ("31|257|0|2500 31|257|1160373|0", Ledger());
    // The next day counts from the start row.
    wall.set(2015, 12, 31, 8, 0);
    // The start row still holds 2500, as 2600 was never booked: 9000 - 2500 = 6500. The days
    // without a poll get no rows, and their energy falls to the day of this reading.
    restarted.m_aVal[ELEC_YGZDN] = 9000;
    EXPECT_EQ(1, restarted.DataUpd(0, bits, nullptr, -1, fx.his()));
    EXPECT_EQ("31|257|0|9000 31|257|1160373|0 31|257|1161564|6500", Ledger());
}

// A day's row found while the driver remembers an older day settles the day.
TEST_F(ElecDb, LedgerSettlesADayFoundOnTheDatabase) {
    EXPECT_EQ(1, Good(1000));
    wall.set(2015, 3, 16, 9, 0);
    // 77 differs from the 500 the driver would compute, 1500 - 1000, so the row proves that it was
    // left alone.
    vektest::RawExec(fx.hisPath(),
                     "insert into tbElecM(SID,Type,DateUpd,Day,Val) values(31,257,'x',1160374,77)");
    // Finding the day's row leaves the start row at 1000 too, and the day is remembered from then
    // on.
    EXPECT_EQ(1, Good(1500));
    EXPECT_EQ("31|257|0|1000 31|257|1160373|0 31|257|1160374|77", Ledger());
    vektest::RawExec(fx.hisPath(), "delete from tbElecM where Day=1160374");
    // With the row gone the day is still settled in memory, so 1600 is not booked.
    EXPECT_EQ(1, Good(1600));
    EXPECT_EQ("31|257|0|1000 31|257|1160373|0", Ledger());
}

// The keys fit (year - 1899) * 10000 + month * 100 + the day of the year counted from 0. For 15
// March 2015 that is 1160000 + 300 + 73 = 1160373. 31 December 2016 ends in 1565 because a leap
// year's last day is 365. The hour has no influence.
TEST(ElecLedger, DayKeys) {
    elec::FakeWall wall;
    struct Case {
        int year, month, day, hour;
        int key;
    } cases[] = {
        {2015, 3, 15, 0, 1160373}, {2015, 3, 15, 23, 1160373}, {2015, 12, 31, 12, 1161564},
        {2016, 1, 1, 0, 1170100},  {2016, 12, 31, 12, 1171565},
    };
    for (const Case& c : cases) {
        wall.set(c.year, c.month, c.day, c.hour, 0);
        EXPECT_EQ(c.key, ElecDayKey(wall.now())) << c.year << "-" << c.month << "-" << c.day;
    }
}

// VarEval replaces the key in the buffer with the value and its unit and returns the new length.
// Keys are case-sensitive: voltages and currents start with a capital, the others are lower case.
// An unknown spelling returns -1 and leaves the text unchanged.
TEST(ElecVarEval, KeysUnitsAndDivisors) {
    CSMElec sm;
    sm.m_aVal[ELEC_ADY] = 2205;
    sm.m_aVal[ELEC_YGZDN] = 123456;
    sm.m_aVal[ELEC_PL] = 5000;
    sm.m_aVal[ELEC_ZGLYS] = 950;
    sm.m_aVal[ELEC_CDL] = 512;
    sm.m_aVal[ELEC_ZWGGL] = -1500;
    sm.m_aVal[ELEC_BSZGL] = 7;
    struct Case {
        const char* key;
        int len;
        const char* out;
    } cases[] = {
        {".Ady", 6, "220.5V"},   {".ygzdn", 10, "123.456KWH"}, {".pl", 8, "50.000Hz"},
        {".zglys", 5, "0.950"},  {".Cdl", 5, "5.12A"},         {".zwggl", 10, "-1.500KVar"},
        {".bszgl", 8, "0.007KVA"}, {".ady", -1, ".ady"},       {".Ygzdn", -1, ".Ygzdn"},
    };
    for (const Case& c : cases) {
        // The full buffer size is needed, as the result can be longer than the key: .ygzdn becomes
        // 123.456KWH.
        char io[SM_VAREVAL_SIZE] = {};
        strcpy(io, c.key);
        EXPECT_EQ(c.len, sm.VarEval(io)) << c.key;
        EXPECT_STREQ(c.out, io) << c.key;
    }
    // DataVal counts from 1, so 19 is Ady. Numbers outside 1 to 24 give -1.
    EXPECT_EQ(2205, sm.DataVal(19));
    EXPECT_EQ(-1, sm.DataVal(0));
    EXPECT_EQ(-1, sm.DataVal(25));
    EXPECT_EQ(24, sm.DataSize());
    EXPECT_EQ(sm.m_aVal, sm.Data());
}

// Command 128 writes one byte. Modes 0 and 2 send it in a single register write, while Mode 1
// first reads the register and puts the byte in front of the low byte it found: AB CD becomes 34
// CD. A failed read must stop the write, as the byte to preserve is then unknown.
TEST(ElecDoFunc, WritesTheSettingByte) {
    struct Case {
        const char* name;
        int mode;  // -2: no record
        int cmd;
        std::vector<feeders::Exchange> script;
        int result;
    } cases[] = {
        {"Mode 0: register 11", 0, 128, {{Crc("01 06 00 0B 00 34"), Crc("01 06 00 0B 00 34")}}, 1},
        {"no record counts as Mode 0", -2, 128,
         {{Crc("01 06 00 0B 00 34"), Crc("01 06 00 0B 00 34")}}, 1},
        {"Mode 2: register 256", 2, 128, {{Crc("01 06 01 00 00 34"), Crc("01 06 01 00 00 34")}}, 1},
        {"Mode 0: an exception reply", 0, 128, {{Crc("01 06 00 0B 00 34"), Crc("01 86 02")}}, 0},
        {"Mode 2: silence", 2, 128, {{Crc("01 06 01 00 00 34"), ""}}, 0},
        {"Mode 0: bad CRC", 0, 128, {{Crc("01 06 00 0B 00 34"), "01 06 00 0B 00 34 00 00"}}, 0},
        {"Mode 1: read, then write the byte before the unchanged low byte", 1, 128,
         {{Crc("01 03 00 01 00 01"), Crc("01 03 02 AB CD")},
          {Crc("01 10 00 01 00 01 02 34 CD"), Crc("01 10 00 01 00 01")}},
         1},
        {"Mode 1: an exception to the read writes nothing", 1, 128,
         {{Crc("01 03 00 01 00 01"), Crc("01 83 02")}}, 0},
        {"Mode 1: a read of another byte count writes nothing", 1, 128,
         {{Crc("01 03 00 01 00 01"), Crc("01 03 04 AB CD 00 00")}}, 0},
        {"Mode 1: a short read writes nothing", 1, 128,
         {{Crc("01 03 00 01 00 01"), Crc("01 03 02 AB")}}, 0},
        {"Mode 1: an exception to the write", 1, 128,
         {{Crc("01 03 00 01 00 01"), Crc("01 03 02 AB CD")},
          {Crc("01 10 00 01 00 01 02 34 CD"), Crc("01 90 02")}},
         0},
        {"another command", 0, 5, {}, 1},
        {"a Mode without the command", 3, 128, {}, 1},
    };
    for (const Case& c : cases) {
        CSMElec sm;
        tagSMItem item = feeders::Item(1, 0x101, c.mode);
        // Without DoItem the driver has no record and must act as Mode 0.
        if (c.mode != -2) sm.DoItem(&item, 0);
        vektest::FakeSer ser;
        for (const auto& e : c.script) ser.expect(e.first, e.second);
        // Only the low byte, 0x34, may reach the meter. The 0x12 shows that the rest is dropped.
        int value = 0x1234;
        EXPECT_EQ(c.result, sm.DoFunc(&ser, 1, c.cmd, &value, 0)) << c.name;
        // Together with the count of writes this proves that the whole script was used and nothing
        // beyond it was sent. For the cases with an empty script it means no traffic at all.
        EXPECT_EQ(0u, ser.pending()) << c.name;
        EXPECT_EQ(c.script.size(), ser.writes().size()) << c.name;
    }
    CSMElec sm;
    vektest::FakeSer ser;
    int value = 1;
    // A null value or a null port gives 0 before anything is written.
    EXPECT_EQ(0, sm.DoFunc(&ser, 1, 128, nullptr, 0));
    EXPECT_EQ(0, sm.DoFunc(nullptr, 1, 128, &value, 0));
    EXPECT_TRUE(ser.writes().empty());
}
