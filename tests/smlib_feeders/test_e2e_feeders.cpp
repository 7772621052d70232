// End to end with real processes: mbsim plays the gas monitors, the
// transformer controller, the water-level transmitter and both
// air-conditioner controllers on one pty line, with the shipped register
// images; smhost polls them with the shipped device list through the real
// plug-ins into SQLite files, where the gateway reads them.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "bus_room.h"
#include "vektest.h"

using vektest::Gbk;
using vektest::Hex;

namespace {

const char* const kImages[] = {"sf6a", "o3", "bwdk3208e", "leakpv", "aircktc", "airc"};

class FeedersRoom : public BusRoom {
protected:
    void SetUp() override { StartSim("ttyUSB0", {std::begin(kImages), std::end(kImages)}); }
    void StartHost() { BusRoom::StartHost("feeders.lst"); }

    // Every table holds at least n history rows of its device.
    bool HistoryTurns(long long n) {
        for (const char* table : {"tbEnvirSF6", "tbEnvirO3", "tbEnvirBWDK3208E", "tbLeakPv",
                                  "tbEnvir", "tbAirc"})
            if (Int(his, std::string("select count(*) from ") + table) < n) return false;
        return true;
    }
};

}  // namespace

TEST_F(FeedersRoom, ValuesReachTheGatewayTablesAndAFaultShowsAsNoData) {
    StartHost();
    // Every driver has written its default definitions once a turn is stored;
    // site limits written earlier could meet a driver's defaults still to come.
    ASSERT_TRUE(WaitFor([&] { return HistoryTurns(1); }, kWaitMs)) << host->output();
    // Site limits where the defaults do not fit this room; the others keep
    // the drivers' defaults.
    vektest::RawExec(db,
                     "delete from tbSMDef where Type in (1286,1538,1796);"
                     "insert into tbSMDef(Type,SID,Fld,Note,ChkKind,MinVal,MaxVal) values"
                     "(1286,0,1,'SF6',6,0,1000),(1286,0,2,'O2',6,180,235),(1286,0,3,'O3',6,0,100),"
                     "(1286,0,4,'ST',0,0,0),(1538,0,1,'PV',6,20,150),(1538,0,2,'AH',4,0,0),"
                     "(1538,0,3,'AL',4,0,0),(1538,0,4,'AHH',4,0,0),(1538,0,5,'ALL',4,0,0),"
                     "(1796,0,1,'StatusV',6,100,900),(1796,0,2,'ExceptV',6,50,350)");
    // Two whole turns with the site limits in place.
    const long long before = std::max(0LL, Int(his, "select count(*) from tbAirc"));
    ASSERT_TRUE(WaitFor([&] { return HistoryTurns(before + 2); }, kWaitMs)) << host->output();

    EXPECT_EQ("21|1286|0|500|209|0|0", Row("select SID,Type,State,SF6,O2,O3,ST from tbEnvirSF6"));
    EXPECT_EQ(Hex(Gbk("SF6:5.00 ppm O2:20.90 %")), Hex(Brief(21)));
    EXPECT_EQ("22|1291|0|120|0", Row("select SID,Type,State,O3,iO3 from tbEnvirO3"));
    EXPECT_EQ(Hex(Gbk("气体浓度:1.20 ppm(正常)")), Hex(Brief(22)));
    EXPECT_EQ("23|1292|0|350|360|370|420|0|0|0|0",
              Row("select SID,Type,State,TemA,TemB,TemC,TemH,iSw,iErr,iTh,iFan "
                  "from tbEnvirBWDK3208E"));
    EXPECT_EQ(Hex(Gbk("温度A:35.0 (正常), 温度B:36.0 (正常), 温度C:37.0 (正常)")),
              Hex(Brief(23)));
    EXPECT_EQ("24|1538|0|123|1500|200|1800|100",
              Row("select SID,Type,State,PV,PAH,PAL,PAHH,PALL from tbLeakPv"));
    EXPECT_EQ(Hex(Gbk("水位:12.3 ")), Hex(Brief(24)));
    // The gateway's two readings of tbEnvir.
    EXPECT_EQ("25|0|250|550", Row("select SID,State,Tem,Hum from tbEnvir where Type=1796"));
    EXPECT_EQ(0, Int(db, "select count(*) from tbEnvir where Type<>1796"));
    EXPECT_EQ(Hex(Gbk("温度:25.0 ,湿度:55.0 ")), Hex(Brief(25)));
    EXPECT_EQ("26|1792|0|2100|2550|1|0|2|1|0|0|1",
              Row("select SID,Type,State,Sfkwd,Hfkwd,StatusV,ExceptV,StatusV2,Di1,Di2,Do1,Do2 "
                  "from tbAirc"));
    EXPECT_EQ(Hex(Gbk("空调(正常),送风口温度:21.00℃,空调状态:1(制冷),异常状态:0(正常)")),
              Hex(Brief(26)));
    EXPECT_EQ(0, Int(db, "select count(*) from tbSubSysDetail where State<>0"));

    // Every device but the ozone sensor falls silent.
    for (int addr : {1, 3, 4, 5, 6}) Command("fault " + std::to_string(addr) + " silent");
    ASSERT_TRUE(WaitFor([&] {
        return Int(db, "select count(*) from tbSubSysDetail where State=2") == 5;
    }, kWaitMs)) << host->output();
    // A device's state is stored before its row: let the turn finish, which
    // its last device's history row shows.
    const long long faulted = Int(his, "select count(*) from tbAirc");
    ASSERT_TRUE(WaitFor([&] { return Int(his, "select count(*) from tbAirc") > faulted; }, kWaitMs))
        << host->output();
    EXPECT_EQ("2|0|0|0|0", Row("select State,SF6,O2,O3,ST from tbEnvirSF6"));
    EXPECT_EQ("2|0|0|0|0|2|2|2|2", Row("select State,TemA,TemB,TemC,TemH,iTemA,iTemB,iTemC,iTemH "
                                       "from tbEnvirBWDK3208E"));
    EXPECT_EQ(Hex(Gbk("温度A:0.0 (故障), 温度B:0.0 (故障), 温度C:0.0 (故障)")), Hex(Brief(23)));
    EXPECT_EQ("2|0|0", Row("select State,PV,PAH from tbLeakPv"));
    // A stale reading keeps its values; State 2 says so.
    EXPECT_EQ("2|250|550", Row("select State,Tem,Hum from tbEnvir where Type=1796"));
    EXPECT_EQ("2|0|0", Row("select State,Sfkwd,StatusV from tbAirc"));
    EXPECT_EQ(Hex(Gbk("空调(故障),送风口温度:0.00℃,空调状态:0(关机),异常状态:0(正常)")),
              Hex(Brief(26)));
    EXPECT_EQ("0|120", Row("select State,O3 from tbEnvirO3"));

    EXPECT_EQ(0, host->stop(SIGINT, kWaitMs)) << host->output();
    EXPECT_EQ("ok", vektest::RawStr(db, "pragma integrity_check"));
    EXPECT_EQ("ok", vektest::RawStr(his, "pragma integrity_check"));
}
