// The cable leak detector: four register maps by Mode, the map 1 cable
// length programmed once, the stored row, status text and keys, and the
// register write of DoFunc.
#include <gtest/gtest.h>

#include "SMLeak.h"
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

// Joins DataVal(1) to DataVal(8) with commas, so one string comparison checks the whole register
// set and a failure prints all eight values.
std::string Values(CSMLeak& sm) {
    std::string s;
    for (int n = 1; n <= 8; n++) s += (n > 1 ? "," : "") + std::to_string(sm.DataVal(n));
    return s;
}

// Map 0 replies: w1..w4, Lmd, the two pair registers.
std::vector<Exchange> Map0(int w1, int w2, int w3, int w4, int rb = 0, int yg = 0) {
    char four[64], two[64];
    // Registers travel high byte first: 500 goes out as 01 F4. The 08 in front is the byte count
    // of four registers.
    snprintf(four, sizeof four, "01 04 08 %02X %02X %02X %02X %02X %02X %02X %02X", w1 >> 8,
             w1 & 0xFF, w2 >> 8, w2 & 0xFF, w3 >> 8, w3 & 0xFF, w4 >> 8, w4 & 0xFF);
    snprintf(two, sizeof two, "01 04 04 %02X %02X %02X %02X", rb >> 8, rb & 0xFF, yg >> 8, yg & 0xFF);
    // The order is the order of the poll: four input registers from 1, then one holding register,
    // whose 00 4D is the Lmd of 77 in the expected strings, then the pair registers at 4.
    return {{Req(4, 1, 4), Crc(four)}, {Req(3, 1, 1), Crc("01 03 02 00 4D")}, {Req(4, 4, 2), Crc(two)}};
}

// regs0 holds the first two registers: status, then position. Position and cable length are both
// stored times 1.3, so 00 64 (100) becomes Locate 130 and 00 C8 (200) becomes Cable 260. The last
// two registers come out unscaled as Lmd 5 and value 8.
std::vector<Exchange> Map1(const std::string& regs0 = "00 01 00 64") {
    return {{Req(3, 0, 2), Crc("01 03 04 " + regs0)},
            {Req(3, 8, 4), Crc("01 03 08 00 C8 00 00 00 05 00 09")}};
}

}  // namespace

// Each case polls a fresh detector with a scripted conversation and compares the result and all
// eight values. The map 0 rows fix the edges: a leak needs a position below the cable's end, and a
// pair register counts as broken from 4096 on, not at 4095.
TEST(Leak, MapsByMode) {
    FakeClock clock;
    struct Case {
        const char* name;
        int mode;
        std::vector<Exchange> script;
        int result;
        const char* values;  // Kind,Status,LineRB,LineYG,Locate,Lmd,Cable,value 8
    } cases[] = {
        {"map 0: leak at 120 of 500", 0, Map0(120, 0, 0, 500), 1, "1,1,0,0,120,77,500,0"},
        {"map 0: w2 > 1000 and w3 <= 4 is dry", 0, Map0(120, 1200, 3, 500), 1, "1,0,0,0,0,77,500,0"},
        {"map 0: w1 at the cable's end is dry", 0, Map0(500, 0, 0, 500), 1, "1,0,0,0,0,77,500,0"},
        {"map 0: a cable of 1000 counts 0, Locate stays", 0, Map0(120, 0, 0, 1000), 1,
         "1,1,0,0,120,77,0,0"},
        {"map 0: broken pairs above 4095", 0, Map0(120, 0, 0, 500, 4096, 4095), 1,
         "1,1,1,0,120,77,500,0"},
        {"map 1: register 100 is 130", 1, Map1(), 1, "1,1,0,0,130,5,260,9"},
        {"map 1: bit 1 breaks both pairs", 1, Map1("00 02 00 00"), 1, "1,0,1,1,0,5,260,9"},
        {"map 2: leak byte and Lmd 24 kept", 2,
         {{Req(4, 0, 1), Crc("01 04 02 00 01")}, {Req(3, 0x1000, 1), Crc("01 03 02 00 18")}}, 1,
         "0,1,0,0,0,24,0,0"},
        {"map 2: Lmd 25 is divided", 2,
         {{Req(4, 0, 1), Crc("01 04 02 00 02")}, {Req(3, 0x1000, 1), Crc("01 03 02 00 19")}}, 1,
         "0,0,0,0,0,0,0,0"},
        {"map 2: Lmd 100 is 2", 2,
         {{Req(4, 0, 1), Crc("01 04 02 01 01")}, {Req(3, 0x1000, 1), Crc("01 03 02 00 64")}}, 1,
         "0,1,0,0,0,2,0,0"},
        {"map 3: bits 9 and 8 of register 2", 3,
         {{Req(4, 2, 1), Crc("01 04 02 03 00")}, {Req(4, 4, 1), Crc("01 04 02 00 0A")},
          {Req(4, 38, 1), Crc("01 04 02 00 64")}}, 1, "1,1,1,1,13,0,130,0"},
        {"a failed step keeps the steps before", 0,
         {Map0(120, 0, 0, 500)[0], {Req(3, 1, 1), ""}}, 0, "1,1,0,0,120,0,500,7"},
        {"map 1 bad crc", 1, {{Req(3, 0, 2), "01 03 04 00 01 00 64 00 00"}}, 0, "0,0,0,0,0,0,0,7"},
        {"map 3 too short for its register", 3, {{Req(4, 2, 1), Crc("01 04 00")}}, 0,
         "0,0,0,0,0,0,0,7"},
    };
    for (const Case& c : cases) {
        CSMLeak sm;
        sm.m_vals.extra = 7;  // value 8 survives a poll that does not read it
        // No expected string contains this 9, so a poll has to replace the old status even when it
        // fails. The 7 in value 8 shows only in the rows whose poll returns 0; successful polls
        // leave 0 there, or 9 on map 1.
        sm.m_vals.status = 9;
        tagSMItem item = Item(1, 0x600, c.mode);
        // The detector keeps working on this very item rather than on a copy, as the change of
        // Param1 in Map1ProgramsTheCableLengthOnce shows, so the item has to live as long as it is
        // polled.
        sm.DoItem(&item, 0);
        EXPECT_EQ(c.result, Poll(sm, c.script)) << c.name;
        EXPECT_EQ(c.values, Values(sm)) << c.name;
    }
}

// The Part takes the byte count on its word; bytes that never arrived would
// be summed into the CRC and taken as registers.
TEST(Leak, Map0BelievesTheByteCountOnlyAsFarAsBytesArrived) {
    struct Case {
        const char* name;
        std::string reply;
        int result;
    } cases[] = {
        {"the count claims more than came", Crc("01 04 0A 00 78 00 00 00 00 01 F4"), 0},
        {"padding after the frame is ignored", Crc("01 04 08 00 78 00 00 00 00 01 F4") + " 00 00", 1},
        {"fewer registers than the step takes", Crc("01 04 06 00 78 00 00 00 00"), 0},
    };
    for (const Case& c : cases) {
        CSMLeak sm;
        FakeSer ser;
        ser.expect(Req(4, 1, 4), c.reply);
        // The later steps are scripted only where the first reply is accepted. A refused first
        // reply has to end the poll at once, with nothing more asked.
        if (c.result) {
            ser.expect(Req(3, 1, 1), Crc("01 03 02 00 4D"));
            ser.expect(Req(4, 4, 2), Crc("01 04 04 00 00 00 00"));
        }
        EXPECT_EQ(c.result, sm.DataGet(&ser, 1, 0)) << c.name;
        // Value 5 is Locate: 00 78 is 120 when the reply is taken. After a refused reply it must
        // be 0, so no register of that reply may leak through.
        EXPECT_EQ(c.result ? 120 : 0, sm.DataVal(5)) << c.name;
    }
}

// As written, Mode 4 returns 1 and DataUpd stores "no leak" with State 0.
TEST(Leak, AModeOutsideTheMapsFailsThePoll) {
    // The maps are 0 to 3, so the modes tried lie just above, just below and far outside. The port
    // has no script, and the poll must fail without writing to it.
    for (int mode : {4, -1, 99}) {
        CSMLeak sm;
        tagSMItem item = Item(1, 0x600, mode);
        sm.DoItem(&item, 0);
        FakeSer ser;
        EXPECT_EQ(0, sm.DataGet(&ser, 1, 0)) << mode;
        EXPECT_TRUE(ser.writes().empty()) << mode;
    }
}

TEST(Leak, WaitsFromParam2AndMap2Default) {
    struct Case {
        int mode, param2;
        // One wait belongs to each exchange: map 0 has three and map 2 has two. Param2 gives its
        // length in place of the default, which is no wait on map 0 and 200 on map 2.
        std::vector<int> slept;
    } cases[] = {{0, 0, {}}, {0, 30, {30, 30, 30}}, {2, 0, {200, 200}}, {2, 50, {50, 50}}};
    for (const Case& c : cases) {
        // The clock is made anew for each case, so sleeps() holds the waits of this poll alone.
        FakeClock clock;
        CSMLeak sm;
        tagSMItem item = Item(1, 0x600, c.mode);
        item.Param2 = c.param2;
        sm.DoItem(&item, 0);
        FakeSer ser;
        const std::vector<Exchange> script =
            c.mode == 0 ? Map0(1, 0, 0, 5)
                        : std::vector<Exchange>{{Req(4, 0, 1), Crc("01 04 02 00 01")},
                                                {Req(3, 0x1000, 1), Crc("01 03 02 00 01")}};
        // Passing in the port, instead of leaving Poll to use its own, lets the test look at it
        // afterwards: these polls must not purge it.
        EXPECT_EQ(1, Poll(sm, script, 999, 1, &ser));
        EXPECT_EQ(c.slept, clock.sleeps()) << c.mode << " " << c.param2;
        EXPECT_EQ(0, ser.purges());
    }
}

TEST(Leak, Map1ProgramsTheCableLengthOnce) {
    FakeClock clock;
    // 300 is 01 2C. Map 1 puts a register count, 00 01, between the address and the value, while
    // the device's echo comes back without it. The CRC is spelled out here and checked against the
    // helper on the next line, so the two confirm each other.
    const std::string frame = "01 06 00 08 00 01 01 2C 57 8B";
    EXPECT_EQ(frame, Hex(vektest::WithModbusCrc("01 06 00 08 00 01 01 2C")));
    struct Case {
        const char* name;
        std::string echo;
        // The sign of Param1 is the memory of the write: 300 means still to be sent, -300 means
        // the device has confirmed it. Anything but a good echo leaves it positive.
        int param1After;
    } cases[] = {
        {"a good echo", Crc("01 06 00 08 01 2C"), -300},
        {"silence: sent again next poll", "", 300},
        {"a bad crc", "01 06 00 08 01 2C 00 00", 300},
        // A refusal is not an echo, CRC intact or not.
        {"an exception reply", Crc("01 86 03"), 300},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        CSMLeak sm;
        tagSMItem item = Item(1, 0x601, 1);
        item.Param1 = 300;
        sm.DoItem(&item, 0);
        // The write comes before the two reads of the same poll. The poll still returns 1 when the
        // write is not confirmed, because the readings do not depend on it.
        std::vector<Exchange> script = {{frame, c.echo}};
        for (const Exchange& e : Map1()) script.push_back(e);
        EXPECT_EQ(1, Poll(sm, script)) << c.name;
        EXPECT_EQ(c.param1After, item.Param1) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        // The log line appears exactly when the length is confirmed. It shows the value in decimal
        // and then as its high and low byte, 01 and 2c.
        EXPECT_EQ(c.param1After < 0, out.find("SMLeak len:300 0x01 2c\r\n") != std::string::npos)
            << c.name << out;
        // The same detector polls again with a script that has no write in it, so a length sent a
        // second time would not match the first expected request.
        if (item.Param1 < 0) {
            EXPECT_EQ(1, Poll(sm, Map1())) << "only the two reads";
        }
    }
}

// cmd carries the function in its upper part and the register in the lower 16 bits: 0x060010 is
// function 6 on register 0x10. The value 500 goes out as 01 F4. Function 5 sends nothing on any
// map tried, yet returns 1 on maps 0 and 1 and 0 on map 3.
TEST(Leak, DoFuncWritesOneRegister) {
    struct Case {
        const char* name;
        int mode, cmd;
        std::string request, reply;
        int result;
    } cases[] = {
        {"map 0: plain function 6", 0, 0x060010, Crc("01 06 00 10 01 F4"), Crc("01 06 00 10 01 F4"), 1},
        {"map 2 silence", 2, 0x060010, Crc("01 06 00 10 01 F4"), "", 0},
        {"map 1: the counted frame", 1, 0x060008, Crc("01 06 00 08 00 01 01 F4"),
         Crc("01 06 00 08 01 F4"), 1},
        {"map 1 exception", 1, 0x060008, Crc("01 06 00 08 00 01 01 F4"), Crc("01 86 02"), 0},
        {"function 5 on map 0: nothing sent", 0, 0x050010, "", "", 1},
        {"function 5 on map 1", 1, 0x050010, "", "", 1},
        {"function 5 on map 3", 3, 0x050010, "", "", 0},
        {"function 6 on map 3", 3, 0x060010, "", "", 0},
    };
    for (const Case& c : cases) {
        CSMLeak sm;
        tagSMItem item = Item(1, 0x600, c.mode);
        sm.DoItem(&item, 0);
        FakeSer ser;
        if (!c.request.empty()) ser.expect(c.request, c.reply);
        int value = 500;
        EXPECT_EQ(c.result, sm.DoFunc(&ser, 1, c.cmd, &value, 0)) << c.name;
        EXPECT_EQ(c.request.empty(), ser.writes().empty()) << c.name;
        EXPECT_EQ(0u, ser.pending()) << c.name;
    }
    CSMLeak sm;
    FakeSer ser;
    EXPECT_EQ(0, sm.DoFunc(&ser, 1, 0x060010, nullptr, 0));
    // &ser is only some non-null address for the value, so the missing port alone has to cause the
    // 0.
    EXPECT_EQ(0, sm.DoFunc(nullptr, 1, 0x060010, &ser, 0));
}

class LeakDb : public feeders::DriverDb<CSMLeak> {
protected:
    LeakDb() : DriverDb(31, 0x601) {}
    // Fills the values directly, so DataUpd can be tested without a poll. The two line values are
    // not set here and keep what the previous case left in them.
    void Set(int status, int locate, int cable) {
        sm.m_vals.kind = 1;
        sm.m_vals.status = static_cast<unsigned char>(status);
        sm.m_vals.locate = locate;
        sm.m_vals.cable = cable;
        sm.m_vals.lmd = 4;
    }
};

// Type 1536 is 0x600. The sub-numbers 2, 3 and 4 of the definition rows match the DataVal numbers
// of Status, LineRB and LineYG.
TEST_F(LeakDb, RegistrationRows) {
    EXPECT_EQ(feeders::GbkRows({{"1536", "1536", "漏水检测 VEK-LEAK", "485接口..."}}),
              fx.dbRows("select * from tbSMType"));
    EXPECT_EQ(feeders::GbkRows({
                  {"1536", "0", "2", "status", "1", "泄漏状态值", "0", "1", "1", "0", "1泄漏状态", "0", "", "0", ""},
                  {"1536", "0", "3", "LineRB", "1", "红黑线断线值", "0", "1", "1", "0", "1红黑线断", "0", "", "0", ""},
                  {"1536", "0", "4", "LineYG", "1", "黄绿线断线值", "0", "1", "1", "0", "1黄绿线断", "0", "", "0", ""},
              }),
              fx.dbRows(feeders::kDefCols));
    EXPECT_EQ("DID,SID,Type,Port,Addr,DateUpd,State,SnapID,Kind,Status,LineRB,LineYG,Locate,Lmd,Cable",
              fx.hisStr("select group_concat(name) from pragma_table_info('tbLeak')"));
}

// The position in the text is Locate divided by 13, which undoes the factor 1.3 and turns tenths
// into metres: 130 gives 10.0 and 1001 gives 77.0. In mode 0 a Locate beyond the cable or of 1001
// is stored as 0 and drops out of the text; mode 2 keeps it even with a cable of 0.
TEST_F(LeakDb, StoredRowsAndStatusText) {
    struct Case {
        const char* name;
        int mode, status, locate, cable;
        bool alarms;
        const char* row;  // State,Kind,Status,LineRB,LineYG,Locate,Lmd,Cable
        const char* brief;
    } cases[] = {
        {"map 1 leak at 130", 1, 1, 130, 260, true, "0|1|1|0|0|130|4|260",
         "漏水状态:泄漏 泄漏位置:10.0米 (报警)"},
        {"no leak", 0, 0, 0, 500, true, "0|1|0|0|0|0|4|500", "漏水状态:未泄漏 (正常)"},
        {"Locate above the cable is cleared", 0, 1, 120, 0, true, "0|1|1|0|0|0|4|0",
         "漏水状态:泄漏 (报警)"},
        {"Locate 1001 of 2000 is cleared", 0, 1, 1001, 2000, true, "0|1|1|0|0|0|4|2000",
         "漏水状态:泄漏 (报警)"},
        {"map 2 keeps Locate", 2, 1, 1001, 0, true, "0|1|1|0|0|1001|4|0",
         "漏水状态:泄漏 泄漏位置:77.0米 (报警)"},
        {"Status above 1 is a broken cable", 0, 3, 100, 500, true, "0|1|1|1|1|0|0|0",
         "漏水状态:泄漏 (报警)"},
        {"no data clears", 0, 1, 120, 500, false, "2|0|0|0|0|0|0|0", "漏水状态:未泄漏 (正常)"},
    };
    for (const Case& c : cases) {
        item.Mode = c.mode;
        Set(c.status, c.locate, c.cable);
        // The alarm array doubles as the sign that data arrived: with a null pointer DataUpd
        // stores State 2 and zeroes, whatever Set put in.
        int almBits[1] = {0};
        EXPECT_EQ(1, sm.DataUpd(0, c.alarms ? almBits : nullptr, nullptr, -1, fx.his())) << c.name;
        EXPECT_EQ(c.row, Row("State,Kind,Status,LineRB,LineYG,Locate,Lmd,Cable", "tbLeak")) << c.name;
        EXPECT_EQ("31|" + std::string(c.row),
                  LastHis("SID,State,Kind,Status,LineRB,LineYG,Locate,Lmd,Cable", "tbLeak"))
            << c.name;
        EXPECT_EQ(Hex(Gbk(c.brief)), Hex(Brief())) << c.name;
        // This state tells whether data came in, not whether there is a leak: it is 0 in the alarm
        // cases too.
        EXPECT_EQ(c.alarms ? "0" : "2", SubSysState()) << c.name;
    }
}

// The key in io is overwritten by its value, and the return value is the length of that text: 130
// becomes "13.0", 4 characters. Unlike the status text, this divides by 10 only. An unknown key
// such as .Cable gives -1.
TEST_F(LeakDb, VarEvalDividesByTen) {
    Set(1, 130, 260);
    for (const std::string& key : {std::string(".Locate"), Gbk(".位置")}) {
        char io[SM_VAREVAL_SIZE] = {};
        strcpy(io, key.c_str());
        EXPECT_EQ(4, sm.VarEval(io));
        EXPECT_STREQ("13.0", io);
    }
    char io[SM_VAREVAL_SIZE] = ".Cable";
    EXPECT_EQ(-1, sm.VarEval(io));
}
