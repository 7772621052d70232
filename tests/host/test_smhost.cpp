// smhost end to end: the simulator plays a sensor on a pty, smhost polls it
// through the real plug-ins into SQLite files.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "child.h"
#include "host_db.h"
#include "vektest.h"

using vektest::Gbk;
using vektest::Hex;

namespace {

// This is an upper bound for each wait; the polling returns as soon as the condition holds.
const int kWaitMs = 20000;

// Joins the two programs: mbsim answers as slave 1 on a pty, smhost polls it and writes the
// current and history databases, and the tests read those files and the host's output. The
// simulator is up before any test body runs, while each test starts the host itself, after
// preparing its rows or device list.
class Smhost : public HostDb {
protected:
    void SetUp() override {
        // This override hides the base version, which therefore has to be called, and first, since
        // the lines below use fx.
        HostDb::SetUp();
        // 25.0 degrees and 55.0 %, humidity first (Mode 0).
        std::ofstream(fx.dir().file("image")) << "1 hr 0 0x0226 0x00FA\n";
        sim.reset(new Child("mbsim",
                            {"--link", fx.dir().file("ttyS7"), "--image", fx.dir().file("image"),
                             "--control", fx.dir().file("ctl")},
                            fx.dir().file("sim.out")));
        ASSERT_TRUE(WaitFor([&] { return access(fx.dir().file("ttyS7").c_str(), F_OK) == 0; },
                            kWaitMs))
            << sim->output();
        // Type 0x501 is 1281 in the database, and the final 1 is the address that the image
        // serves. A test may overwrite this file before StartHost.
        std::ofstream(fx.dir().file("devices.lst"))
            << "# sid type name mode channel addr\n3 0x501 Room 0 ttyS7:9600,n,8,1 1\n";
    }
    void TearDown() override {
        // The host goes first, so it does not poll a simulator that has gone. If a test has
        // already stopped it, stop() sends nothing and returns the stored status.
        if (host) host->stop(SIGKILL, kWaitMs);
        if (sim) sim->stop(SIGTERM, kWaitMs);
    }

    void StartHost(const std::string& current, const std::string& history) {
        // VEKSER_MAP ties the ttyS7 of the device list to the simulator's link. Only the first "="
        // ends the variable's name, so the value may contain another.
        host.reset(new Child("smhost",
                             {"-l", fx.dir().file("devices.lst"), "-d", current, "-H", history,
                              "-i", "100"},
                             fx.dir().file("host.out"),
                             {"VEKSER_MAP=ttyS7=" + fx.dir().file("ttyS7")}));
    }
    void Command(const std::string& line) {
        std::ofstream(fx.dir().file("ctl")) << line << "\n";
    }
    long long Int(const std::string& file, const std::string& sql) {
        // The result -100 fails the conditions the tests wait on, such as a count of at least 1 or
        // a State of 2, so a missing file or table just means another try.
        if (access(file.c_str(), F_OK) != 0) return -100;
        try {
            return vektest::RawInt(file, sql);
        } catch (const std::exception&) {
            return -100;  // not there yet
        }
    }
    std::string Str(const std::string& file, const std::string& sql) {
        // The empty string plays the same part here: it differs from the "ok" the tests expect.
        if (access(file.c_str(), F_OK) != 0) return "";
        try {
            return vektest::RawStr(file, sql);
        } catch (const std::exception&) {
            return "";
        }
    }

    std::unique_ptr<Child> sim;
    std::unique_ptr<Child> host;
};

}  // namespace

TEST_F(Smhost, PollsTheSensorUntilItFallsSilentAndStopsCleanly) {
    // Site limits: 5.0 to 38.0 degrees, so 25.0 is normal.
    vektest::RawExec(fx.dbPath(),
                     "insert into tbSMDef(Type,SID,Fld,Note,ChkKind,MinVal,MaxVal) values"
                     "(1280,0,1,'Tem',6,50,380),(1280,0,2,'Hum',6,350,780)");
    StartHost(fx.dbPath(), fx.hisPath());
    const std::string& db = fx.dbPath();
    const std::string& his = fx.hisPath();

    // Three history rows prove repeated polling, not just one pass at the start.
    ASSERT_TRUE(WaitFor([&] { return Int(his, "select count(*) from tbEnvir") >= 3; }, kWaitMs))
        << host->output();
    // The current table holds one row for the device although history has at least three. Port 7
    // comes from the channel name ttyS7, and 250 and 550 are tenths.
    EXPECT_EQ(vektest::Rows({{"3", "1281", "7", "1", "0", "250", "550", "0", "0"}}),
              fx.dbRows("select SID,Type,Port,Addr,State,Tem,Hum,iTem,iHum from tbEnvir"));
    EXPECT_EQ("0", fx.dbStr("select State from tbSubSysDetail where sid=3 and type=1281"));
    const std::string normal = Gbk("温度:25.0 (正常),湿度:55.0 (正常)");
    // Both sides are compared as hex, so a mismatch in GBK text stays readable in the test output.
    EXPECT_EQ(Hex(normal), Hex(fx.dbStr("select Brief from tbSMBrief where SID=3")));
    // This counts the rows that deviate, so 0 checks the whole history at once.
    EXPECT_EQ(0, fx.hisInt("select count(*) from tbEnvir where SID<>3 or State<>0 or Tem<>250 "
                           "or Hum<>550 or Type is not null"));
    EXPECT_EQ(2, fx.dbInt("select count(*) from tbSMDef")) << "site limits are kept";
    // The count is taken again, and a larger one shows that the host goes on polling after the
    // checks above.
    const long long turns = fx.hisInt("select count(*) from tbEnvir");
    ASSERT_TRUE(WaitFor([&] { return Int(his, "select count(*) from tbEnvir") > turns; },
                        kWaitMs));
    EXPECT_NE(std::string::npos, host->output().find("sid=3 Room type=0x501 ok: " + normal))
        << host->output();

    // Silence must turn State and both value marks to 2 and the stored values to 0, so that the
    // last good reading is not taken for a current one.
    Command("fault 1 silent");
    const std::string failed = Gbk("温度:0.0 (故障),湿度:0.0 (故障)");
    // The row is stored before the status text: wait for both.
    ASSERT_TRUE(WaitFor([&] {
        return Int(db, "select State from tbEnvir where SID=3") == 2 &&
               fx.dbStr("select Brief from tbSMBrief where SID=3") == failed;
    }, kWaitMs))
        << host->output();
    EXPECT_EQ(Hex(failed), Hex(fx.dbStr("select Brief from tbSMBrief where SID=3")));
    EXPECT_EQ("2", fx.dbStr("select State from tbSubSysDetail where sid=3"));
    EXPECT_EQ(vektest::Rows({{"0", "0", "2", "2"}}),
              fx.dbRows("select Tem,Hum,iTem,iHum from tbEnvir"));
    // The log line is waited for separately, since its arrival in the output file is not tied to
    // the database writes.
    ASSERT_TRUE(WaitFor([&] {
        return host->output().find("sid=3 Room type=0x501 no reply: " + failed) !=
               std::string::npos;
    }, kWaitMs)) << host->output();

    // SIGINT has to end in a normal exit with 0; a host killed by the signal would give -1.
    EXPECT_EQ(0, host->stop(SIGINT, kWaitMs)) << host->output();
    EXPECT_NE(std::string::npos, host->output().find("[smhost] stopped"));
    // The integrity checks come after the stop, when the host no longer writes to the files.
    EXPECT_EQ("ok", Str(db, "pragma integrity_check"));
    EXPECT_EQ("ok", Str(his, "pragma integrity_check"));
}

TEST_F(Smhost, FreshDatabasesGetHostTablesDefaultsAndAlarmState) {
    // Under a folder that does not exist yet, as tmp/ on a fresh board.
    const std::string db = fx.dir().file("tmp/dbDat0.db3");
    const std::string his = fx.dir().file("tmp/dbHis0.db3");
    StartHost(db, his);
    // Until the host has created folder, file and table, Int returns -100 and the wait goes on.
    ASSERT_TRUE(WaitFor([&] { return Int(his, "select count(*) from tbEnvir") >= 1; }, kWaitMs))
        << host->output();
    EXPECT_EQ(0, host->stop(SIGINT, kWaitMs)) << host->output();

    // No rows were put in beforehand, so these two definitions must come from the host. They stand
    // under 1280 (0x500), although the device's own type is 1281.
    EXPECT_EQ(2, vektest::RawInt(db, "select count(*) from tbSMDef where Type=1280"));
    EXPECT_EQ(1, vektest::RawInt(db, "select count(*) from tbSMType where Type=1280"));
    // The default low limit is 30.0 degrees: 25.0 is an alarm.
    EXPECT_EQ(vektest::Rows({{"1", "250", "550", "1", "0"}}),
              vektest::RawRows(db, "select State,Tem,Hum,iTem,iHum from tbEnvir"));
    // One value in alarm is enough to set the device's state to 1, while the humidity of 55.0
    // stays normal.
    EXPECT_EQ("1", vektest::RawStr(db, "select State from tbSubSysDetail where sid=3"));
    EXPECT_EQ(Hex(Gbk("温度:25.0 (告警),湿度:55.0 (正常)")),
              Hex(vektest::RawStr(db, "select Brief from tbSMBrief where SID=3")));
    EXPECT_EQ("ok", vektest::RawStr(db, "pragma integrity_check"));
    EXPECT_EQ("ok", vektest::RawStr(his, "pragma integrity_check"));
}

TEST_F(Smhost, MalformedListLineIsNamedAndTheRestPolled) {
    // This replaces the list from SetUp. The first line lacks its addr and must be refused; the
    // second, with sid 4, is complete.
    std::ofstream(fx.dir().file("devices.lst"))
        << "3 0x501 Room 0 ttyS7:9600,n,8,1\n4 0x501 Room2 0 ttyS7:9600,n,8,1 1\n";
    StartHost(fx.dbPath(), fx.hisPath());
    ASSERT_TRUE(WaitFor([&] { return Int(fx.hisPath(), "select count(*) from tbEnvir") >= 1; },
                        kWaitMs))
        << host->output();
    EXPECT_EQ(0, host->stop(SIGINT, kWaitMs));
    // The message names the list by the path given with -l, followed by the line number.
    EXPECT_NE(std::string::npos, host->output().find(fx.dir().file("devices.lst") +
                                                     ":1: expected: sid type name mode channel"))
        << host->output();
    // Only sid 4 may have a row, so nothing of the refused line reached the database.
    EXPECT_EQ(vektest::Rows({{"4"}}), fx.dbRows("select SID from tbEnvir"));
}
