// End to end with real processes: mbsim plays the on/off detector and the
// transformer temperature controller on one pty line with the shipped
// images; smhost polls them with the shipped device list through the real
// plug-ins into SQLite files.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "bus_room.h"
#include "vektest.h"

using vektest::Gbk;
using vektest::Hex;

namespace {

const int kDetector = 31;
const int kController = 32;

class PowerRoom : public BusRoom {
protected:
    void SetUp() override {
        StartSim("ttyUSB3", {"onoff", "transf"});
        if (HasFatalFailure()) return;
        StartHost("onoff_transf.lst");
    }

    // State of each device's tbSubSysDetail row, by sid.
    std::string SubSysStates() {
        return Row("select group_concat(State,'|') from (select State from tbSubSysDetail "
                   "order by sid)");
    }
    long long Stores() { return Int(his, "select count(*) from tbTransf"); }
};

}  // namespace

TEST_F(PowerRoom, ReadingsAndAnOpenChannelAreStoredAndSilenceOrAShortReplyIsNoData) {
    // Once a turn is stored every driver has written its defaults; then the
    // site's limit for the controller's fan, which runs in ordinary service.
    ASSERT_TRUE(WaitFor([&] { return Stores() >= 1; }, kWaitMs)) << host->output();
    vektest::RawExec(db,
                     "delete from tbSMDef where Type=259 and Fld=10;"
                     "insert into tbSMDef(Type,SID,Fld,Note,ChkKind,MinVal,MaxVal) values"
                     "(259,0,10,'StWind',4,0,0)");
    const long long before = Stores();
    ASSERT_TRUE(WaitFor([&] { return Stores() >= before + 2; }, kWaitMs)) << host->output();

    // Channel 2 is open: the detector is in alarm, and each store keeps its
    // history row.
    EXPECT_EQ("31|513|3|8|1|0|1|0|0|0|0",
              Row("select SID,Type,Port,Addr,State,sd1,sd2,sd3,sd4,sd5,sd6 from tbOnoff"));
    EXPECT_EQ(Hex(Gbk("正常,断开,正常,正常,正常,正常")), Hex(Brief(kDetector)));
    const long long alarmRows = Int(his, "select count(*) from tbOnoff where SID=31 and State=1");
    EXPECT_GE(alarmRows, 3);
    EXPECT_EQ(alarmRows, Int(his, "select count(*) from tbOnoff"));
    EXPECT_EQ("32|259|0|65|60|55|50|0|0|0|0|0|1|0|0",
              Row("select SID,Type,State,TemA,TemB,TemC,TemI,StSenA,StSenB,StSenC,StSenI,StSen,"
                  "StWind,StAlm,StTrip from tbTransf"));
    EXPECT_EQ(Hex(Gbk("A相: 65℃(正常),B相: 60℃(正常),C相: 55℃(正常),铁心: 50℃(正常)")),
              Hex(Brief(kController)));
    EXPECT_EQ("1|0", SubSysStates());

    // The detector falls silent; the controller answers one register short.
    Command("fault 8 silent");
    Command("fault 9 fewer");
    const std::string detectorDown = Hex(Gbk("故障,故障,故障,故障,故障,故障"));
    const std::string controllerDown =
        Hex(Gbk("A相: 0℃(故障),B相: 0℃(故障),C相: 0℃(故障),铁心: 0℃(故障)"));
    ASSERT_TRUE(WaitFor([&] {
        return Hex(Brief(kDetector)) == detectorDown && Hex(Brief(kController)) == controllerDown;
    }, kWaitMs)) << host->output();
    ASSERT_TRUE(WaitFor([&] {
        return Int(his, "select count(*) from tbTransf where State=2") >= 1;
    }, kWaitMs)) << host->output();
    EXPECT_EQ("2|0|0|0|0|0|0", Row("select State,sd1,sd2,sd3,sd4,sd5,sd6 from tbOnoff"));
    EXPECT_EQ("2|0|0|0|0|0|0|0|0|0|0|0|0",
              Row("select State,TemA,TemB,TemC,TemI,StSenA,StSenB,StSenC,StSenI,StSen,StWind,"
                  "StAlm,StTrip from tbTransf"));
    EXPECT_EQ("2|2", SubSysStates());
    // The detector's newest history row is seconds old: no row for no data.
    EXPECT_EQ(0, Int(his, "select count(*) from tbOnoff where State=2"));

    EXPECT_EQ(0, host->stop(SIGINT, kWaitMs)) << host->output();
    EXPECT_EQ("ok", vektest::RawStr(db, "pragma integrity_check"));
    EXPECT_EQ("ok", vektest::RawStr(his, "pragma integrity_check"));
}
