// End to end with real processes: mbsim plays four power meters (Modes 0,
// 16, 20 and 23), an on/off detector and a transformer temperature
// controller on one pty line with the shipped images; smhost polls them with
// the shipped device list through the real plug-ins into SQLite files.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "bus_room.h"
#include "vektest.h"

using vektest::Gbk;
using vektest::Hex;

namespace {

const char* const kImages[] = {"elec_hc", "elec_ent500m", "elec_ats", "onoff", "transf"};
const char kValues[] =
    "Ygzdn,Zyggl,Ayggl,Byggl,Cyggl,Zwggl,Awggl,Bwggl,Cwggl,Zszgl,Aszgl,Bszgl,Cszgl,Zglys,Aglys,"
    "Bglys,Cglys,Pl,Ady,Bdy,Cdy,Adl,Bdl,Cdl";
// The float meters' values after their voltages and currents.
const char kEnt500m[] =
    "123456|4800|1500|1600|1700|330|100|110|120|5000|1600|1700|1800|0|0|0|0|5000";

class ElecRoom : public BusRoom {
protected:
    void SetUp() override {
        StartSim("ttyUSB4", {std::begin(kImages), std::end(kImages)});
        if (HasFatalFailure()) return;
        StartHost("elec.lst");
    }

    std::string Meter(int sid) {
        return Row(db, std::string("select State,") + kValues + " from tbElec where SID=" +
                           std::to_string(sid));
    }
    // Stores of the turn's last device.
    long long Turns() { return Int(his, "select count(*) from tbTransf"); }
};

}  // namespace

TEST_F(ElecRoom, MetersDetectorAndControllerStoreTheirReadingsAndASilentMeterIsNoData) {
    // Once a turn is stored every driver has written its defaults. Then the
    // site's limits: the Mode 0 meter reads the 2200 V primary side, and the
    // controller's fan runs in ordinary service.
    ASSERT_TRUE(WaitFor([&] { return Turns() >= 1; }, kWaitMs)) << host->output();
    vektest::RawExec(db,
                     "insert into tbSMDef(Type,SID,Fld,Note,ChkKind,MinVal,MaxVal) values"
                     "(256,41,19,'Ady',7,100,30000),(256,41,20,'Bdy',7,100,30000),"
                     "(256,41,21,'Cdy',7,100,30000);"
                     "delete from tbSMDef where Type=259 and Fld=10;"
                     "insert into tbSMDef(Type,SID,Fld,Note,ChkKind,MinVal,MaxVal) values"
                     "(259,0,10,'StWind',4,0,0)");
    const long long before = Turns();
    ASSERT_TRUE(WaitFor([&] { return Turns() >= before + 2; }, kWaitMs)) << host->output();

    EXPECT_EQ("41|257|4|11", Row(db, "select SID,Type,Port,Addr from tbElec where SID=41"));
    EXPECT_EQ("0|100000|7500|2500|2500|2500|1500|0|0|0|8250|0|0|0|980|0|0|0|5000|22000|22100|"
              "22200|500|510|520",
              Meter(41));
    EXPECT_EQ(std::string("0|") + kEnt500m + "|2305|2310|2295|550|525|575", Meter(42));
    EXPECT_EQ(std::string("0|") + kEnt500m + "|2200|2210|2220|550|525|575", Meter(43));
    EXPECT_EQ("0|7654321|3300|1000|1100|1200|330|100|110|120|3330|1010|1110|1210|960|950|940|"
              "930|5000|2200|2210|2220|500|510|520",
              Meter(44));
    EXPECT_EQ(Hex(Gbk("电压: 2200.0V ,电流:5.00A,B相: 2210.0V 5.10A,C相: 2220.0V 5.20A")),
              Hex(Brief(41)));
    EXPECT_EQ(Hex(Gbk("电压: 220.0V ,电流:5.50A,B相: 221.0V 5.25A,C相: 222.0V 5.75A")),
              Hex(Brief(43)));
    // Every meter's history, and its daily energy: the start reading and
    // today's row with nothing counted yet.
    for (int sid = 41; sid <= 44; sid++) {
        const std::string s = std::to_string(sid);
        EXPECT_GE(Int(his, "select count(*) from tbElec where State=0 and SID=" + s), 2) << sid;
        EXPECT_EQ(Int(db, "select Ygzdn from tbElec where SID=" + s),
                  Int(his, "select Val from tbElecM where Day=0 and SID=" + s))
            << sid;
        EXPECT_EQ(1, Int(his, "select count(*) from tbElecM where Day>0 and Val=0 and SID=" + s))
            << sid;
        EXPECT_EQ(2, Int(his, "select count(*) from tbElecM where SID=" + s)) << sid;
    }
    EXPECT_EQ("45|513|1|0|1|0|0|0|0",
              Row(db, "select SID,Type,State,sd1,sd2,sd3,sd4,sd5,sd6 from tbOnoff"));
    EXPECT_EQ(Hex(Gbk("正常,断开,正常,正常,正常,正常")), Hex(Brief(45)));
    EXPECT_EQ("46|259|0|65|60|55|50|0|1|0|0",
              Row(db, "select SID,Type,State,TemA,TemB,TemC,TemI,StSen,StWind,StAlm,StTrip "
                      "from tbTransf"));
    EXPECT_EQ("0|0|0|0|1|0",
              Row(db, "select group_concat(State,'|') from (select State from tbSubSysDetail "
                      "order by sid)"));

    // The meters fall silent, but for the Mode 20 meter, which answers one
    // register short. It keeps its last reading, marked State 2; the others'
    // rows are cleared.
    for (int addr : {11, 12, 14}) Command("fault " + std::to_string(addr) + " silent");
    Command("fault 13 fewer");
    ASSERT_TRUE(WaitFor([&] {
        return Int(db, "select count(*) from tbElec where State=2") == 4;
    }, kWaitMs)) << host->output();
    EXPECT_EQ(std::string("2|") + kEnt500m + "|2200|2210|2220|550|525|575", Meter(43));
    EXPECT_EQ(Hex(Gbk("电压: 220.0V ,电流:5.50A,B相: 221.0V 5.25A,C相: 222.0V 5.75A")),
              Hex(Brief(43)));
    for (int sid : {41, 42, 44})
        EXPECT_EQ("2|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0", Meter(sid)) << sid;
    EXPECT_EQ(Hex(Gbk("电压: 0.0V ,电流:0.00A,B相: 0.0V 0.00A,C相: 0.0V 0.00A")),
              Hex(Brief(42)));
    EXPECT_EQ("2|2|2|2|1|0",
              Row(db, "select group_concat(State,'|') from (select State from tbSubSysDetail "
                      "order by sid)"));
    // No reading, no daily energy.
    EXPECT_EQ(8, Int(his, "select count(*) from tbElecM"));

    EXPECT_EQ(0, host->stop(SIGINT, kWaitMs)) << host->output();
    EXPECT_EQ("ok", vektest::RawStr(db, "pragma integrity_check"));
    EXPECT_EQ("ok", vektest::RawStr(his, "pragma integrity_check"));
}
