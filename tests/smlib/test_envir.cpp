// The temperature and humidity sensor driver: register maps by Mode, reply
// checks, the stored rows and the GBK status text byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "SMEnvir.h"
#include "fake_clock.h"
#include "host_db.h"
#include "vektest.h"

using vektest::FakeSer;
using vektest::Gbk;
using vektest::Hex;
using vektest::WithModbusCrc;

namespace {

// Registers 0x0226 (550) and 0x00FA (250) from slave 1.
const char kRegs[] = "01 03 04 02 26 00 FA";

// Takes a frame without its checksum and appends the two CRC bytes, so the six-byte requests used
// here go out as eight bytes. The text form has to match what the scripted line compares.
std::string Request(const char* frame) { return Hex(WithModbusCrc(frame)); }

// Value-initialising the record leaves every field not set here at zero. Type 0x501 (1281) and
// Port 3 come back in the device row, so changing them breaks the database tests below as well as
// the polls.
tagSMItem Item(int sid, int mode = 0, int addr = 1) {
    tagSMItem item = {};
    item.SID = sid;
    item.Type = 0x501;
    item.Mode = mode;
    item.Port = 3;
    item.Addr = addr;
    return item;
}

// Polls once with the given reply; the driver is left holding what it read.
int Poll(CSMEnvir& envir, const std::string& request, const std::string& reply, int wait = 0) {
    // Each poll gets a line of its own, so the purge count below belongs to this one call. The
    // driver must purge exactly once, including in the polls whose reply is bad.
    FakeSer ser;
    ser.expect(request, reply);
    const int r = envir.DataGet(&ser, 1, wait);
    // A request that differs from the script by a single byte stays pending, which is how these
    // tests check the frame that was sent and not only the values read.
    EXPECT_EQ(0u, ser.pending());
    EXPECT_EQ(1, ser.purges());
    return r;
}

}  // namespace

// A driver that has never polled has a zeroed four-byte block. Value 1 then reads 0, while indexes
// outside 1 and 2 give -1, so a caller can tell "no such value" from "nothing read yet". GetType
// answers with the group code 0x500 although the records use 0x501.
TEST(EnvirConstruction, IdentityAndValueBlock) {
    CSMEnvir envir;
    EXPECT_EQ(0x500, envir.GetType());
    EXPECT_STREQ("VEK-TH485", envir.GetNote());
    EXPECT_EQ(4, envir.DataSize());
    EXPECT_EQ(0, envir.GetMask());
    EXPECT_EQ("00 00 00 00", Hex(envir.Data(), 4));
    EXPECT_EQ(0, envir.DataVal(1));
    EXPECT_EQ(-1, envir.DataVal(3));
    EXPECT_EQ(-1, envir.DataVal(0));
    EXPECT_EQ(0, envir.DoFunc(5, nullptr, 0));
}

// The mode picks three things: function code 03 or 04, the start register, and which register
// holds the temperature. The reply words are 0x0226 = 550 and 0x00FA = 250. Mode 0 takes the
// second word as temperature, giving 250, and mode 2 takes the first, giving 550. Modes 5 and -1
// read as mode 2 does, so an out-of-range mode does not fall back to mode 0.
TEST(EnvirPoll, EveryModeReadsItsRegistersInItsOrder) {
    FakeClock clock;
    struct Case {
        int mode;
        const char* request;
        const char* reply;
        int tem, hum;
    } cases[] = {
        {0, "01 03 00 00 00 02", "01 03 04 02 26 00 FA", 250, 550},
        {1, "01 04 00 00 00 02", "01 04 04 02 26 00 FA", 550, 250},
        {2, "01 03 00 00 00 02", "01 03 04 02 26 00 FA", 550, 250},
        {3, "01 04 00 00 00 02", "01 04 04 02 26 00 FA", 250, 550},
        {4, "01 03 00 01 00 02", "01 03 04 02 26 00 FA", 550, 250},
        {5, "01 03 00 00 00 02", "01 03 04 02 26 00 FA", 550, 250},
        {-1, "01 03 00 00 00 02", "01 03 04 02 26 00 FA", 550, 250},
        // Unsigned: no sign conversion.
        {2, "01 03 00 00 00 02", "01 03 04 FF CE 00 01", 65486, 1},
    };
    // A new driver for each row keeps a value left by the previous row from satisfying the next
    // check.
    for (const Case& c : cases) {
        CSMEnvir envir;
        tagSMItem item = Item(1, c.mode);
        envir.DoItem(&item, 0);
        ASSERT_EQ(1, Poll(envir, Request(c.request), Hex(WithModbusCrc(c.reply)))) << c.mode;
        EXPECT_EQ(c.tem, envir.DataVal(1)) << c.mode;
        EXPECT_EQ(c.hum, envir.DataVal(2)) << c.mode;
        // The block is high byte first with temperature ahead of humidity, whatever order the
        // registers came in. In mode 0 the reply 02 26 00 FA is therefore held as 00 FA 02 26, the
        // two words swapped.
        unsigned char block[4] = {static_cast<unsigned char>(c.tem >> 8),
                                  static_cast<unsigned char>(c.tem),
                                  static_cast<unsigned char>(c.hum >> 8),
                                  static_cast<unsigned char>(c.hum)};
        EXPECT_EQ(Hex(block, 4), Hex(envir.Data(), 4)) << c.mode;
    }
}

// No DoItem call is made, so the driver has no record to take a mode from. The temperature of 250
// shows that it then uses the order of mode 0 and not that of the out-of-range modes, which would
// give 550.
TEST(EnvirPoll, WithoutRecordReadsLikeModeZeroAndPrintsNothing) {
    FakeClock clock;
    CSMEnvir envir;
    testing::internal::CaptureStdout();
    ASSERT_EQ(1, Poll(envir, Request("01 03 00 00 00 02"), Hex(WithModbusCrc(kRegs))));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(250, envir.DataVal(1));
}

TEST(EnvirPoll, PrintsTheReadingOfTheRecord) {
    FakeClock clock;
    CSMEnvir envir;
    tagSMItem item = Item(1, 0, 1);
    envir.DoItem(&item, 0);
    testing::internal::CaptureStdout();
    Poll(envir, Request("01 03 00 00 00 02"), Hex(WithModbusCrc(kRegs)));
    // The line shows the raw integers, 250 and not 25.0, and ends in a space before CR LF.
    // Captured output is compared whole, so any extra print in the poll also fails here.
    EXPECT_EQ("[A01] SMEnvir: t=250  h=550 \r\n", testing::internal::GetCapturedStdout());
}

// Waits of 4 and below, negative ones included, are replaced by 100 ms; 5 is the first value used
// as given.
TEST(EnvirPoll, WaitsTheGivenTimeAbove4ElseAHundred) {
    struct Case {
        int wait, slept;
    } cases[] = {{4, 100}, {5, 5}, {0, 100}, {-3, 100}, {250, 250}};
    for (const Case& c : cases) {
        // The clock is made anew in the loop, so its list of sleeps starts empty. Comparing with a
        // one-element list also proves that the driver slept once and not in several steps.
        FakeClock clock;
        CSMEnvir envir;
        Poll(envir, Request("01 03 00 00 00 02"), Hex(WithModbusCrc(kRegs)), c.wait);
        EXPECT_EQ(std::vector<int>{c.slept}, clock.sleeps()) << c.wait;
    }
}

// Every case first reads a good reply and then a bad one on the same driver. The failed poll must
// return 0, print nothing and leave both the values and the raw block as the good poll set them.
TEST(EnvirPoll, BadRepliesFailAndKeepThePreviousValues) {
    FakeClock clock;
    const std::string req = Request("01 03 00 00 00 02");
    // The hex text takes three characters a byte except the last, so the nine-byte reply is 26
    // characters long. The "eight bytes" case keeps the first 8 * 3 - 1 = 23, which drops just the
    // last CRC byte.
    const std::string good = Hex(WithModbusCrc(kRegs));
    struct Case {
        const char* name;
        std::string reply;
    } cases[] = {
        {"eight bytes", good.substr(0, 8 * 3 - 1)},
        {"wrong crc", "01 03 04 02 26 00 FA 12 34"},
        {"from another slave", Hex(WithModbusCrc("02 03 04 02 26 00 FA"))},
        {"exception", Hex(WithModbusCrc("01 83 02"))},
        {"silence", ""},
    };
    for (const Case& c : cases) {
        CSMEnvir envir;
        tagSMItem item = Item(1);
        envir.DoItem(&item, 0);
        ASSERT_EQ(1, Poll(envir, req, good));
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, Poll(envir, req, c.reply)) << c.name;
        EXPECT_EQ("", testing::internal::GetCapturedStdout()) << c.name;
        EXPECT_EQ(250, envir.DataVal(1)) << c.name;
        EXPECT_EQ(550, envir.DataVal(2)) << c.name;
        EXPECT_EQ("00 FA 02 26", Hex(envir.Data(), 4)) << c.name;
    }
}

// The three failures stop at different points: a null channel and a closed one before anything is
// written, a short write before the driver starts waiting for an answer.
TEST(EnvirPoll, NoChannelClosedChannelOrShortWrite) {
    FakeClock clock;
    CSMEnvir envir;
    EXPECT_EQ(0, envir.DataGet(nullptr, 1, 0));
    FakeSer closed;
    closed.setOpen(false);
    EXPECT_EQ(0, envir.DataGet(&closed, 1, 0));
    EXPECT_TRUE(closed.writes().empty());
    FakeSer shortWrite;
    // The request is eight bytes with its CRC, so 7 is one byte short. The empty list of waits
    // shows that the driver gives up at once instead of waiting for a reply to a broken request.
    shortWrite.failWrite(Request("01 03 00 00 00 02"), 7);
    EXPECT_EQ(0, envir.DataGet(&shortWrite, 1, 0));
    EXPECT_TRUE(shortWrite.waits().empty());
}

TEST(EnvirPoll, BusAddressIsTakenAsOneByte) {
    FakeClock clock;
    CSMEnvir envir;
    FakeSer ser;
    ser.expect(Request("05 03 00 00 00 02"), Hex(WithModbusCrc("05 03 04 02 26 00 FA")));
    // 0x105 is cut to its low byte, 05, both in the request and in the check of the answering
    // slave. The single read asks for 9 bytes: 3 of header, 4 of data and 2 of CRC.
    EXPECT_EQ(1, envir.DataGet(&ser, 0x105, 0));
    EXPECT_EQ(std::vector<int>{9}, ser.readMaxes());
}

TEST(EnvirVarEval, KeysAndValues) {
    FakeClock clock;
    CSMEnvir envir;
    // These words are 0x022C = 556 and 0x00FB = 251, whose last digits are not zero. A lost
    // decimal in "55.6" or "25.1" would therefore show.
    Poll(envir, Request("01 03 00 00 00 02"), Hex(WithModbusCrc("01 03 04 02 2C 00 FB")));
    ASSERT_EQ(556, envir.DataVal(2));
    struct Case {
        std::string key;
        int len;
        std::string out;
    } cases[] = {
        {".Hum", 4, "55.6"},        {".Tem", 4, "25.1"},     {Gbk(".温度"), 4, "25.1"},
        {Gbk(".湿度"), 4, "55.6"}, {".hum", -1, ".hum"},    {".Tem ", -1, ".Tem "},
        {"", -1, ""},
    };
    for (const Case& c : cases) {
        // One buffer carries the key in and the text out. On a match it is overwritten and the
        // text length returned, 4 for "55.6". On an unknown key the result is -1 and the key stays
        // untouched. Matching is exact: ".hum" and ".Tem " with a trailing space both fail.
        char io[SM_VAREVAL_SIZE] = {};
        strcpy(io, c.key.c_str());
        EXPECT_EQ(c.len, envir.VarEval(io)) << c.key;
        EXPECT_EQ(c.out, io) << c.key;
    }
}

// --- database ----------------------------------------------------------------

class EnvirDb : public HostDb {
protected:
    // The order matters. Both databases are set before ChkDb creates the tables, the host's device
    // row for SID 7 exists before ChkDb is given the record, and the record is selected before the
    // poll. Each test thus starts with 250 and 550 held in the driver but not yet stored.
    void SetUp() override {
        HostDb::SetUp();
        envir.SetDb(fx.db(), 0);
        envir.SetDb(fx.his(), 1);
        ASSERT_EQ(0, envir.RegDb(fx.db(), 0));
        ASSERT_EQ(1, envir.ChkDb(nullptr));
        ASSERT_EQ(0, HostDeviceRow(fx.db(), 7, 0x501));
        ASSERT_EQ(1, envir.ChkDb(&item));
        envir.DoItem(&item, 0);
        Poll(envir, Request("01 03 00 00 00 02"), Hex(WithModbusCrc(kRegs)));
    }
    // Joins the columns with bars so that a case can state its whole row as one text. With no row
    // for SID 7, at(0) throws and ends the test instead of reading past the result.
    std::string Row() {
        auto r = fx.dbRows("select State,SnapID,Tem,Hum,iTem,iHum from tbEnvir where SID=7");
        EXPECT_EQ(1u, r.size());
        std::string s;
        for (const auto& v : r.at(0)) s += (s.empty() ? "" : "|") + v;
        return s;
    }

    FakeClock clock;
    CSMEnvir envir;
    tagSMItem item = Item(7);
};

// The registration rows carry the group code, 1280 = 0x500, and not the 1281 of a device record.
TEST_F(EnvirDb, RegistrationRows) {
    EXPECT_EQ(vektest::Rows({{"1280", "1280", Gbk("温湿度 VEK-TH485"), Gbk("485接口,量程...")}}),
              fx.dbRows("select * from tbSMType"));
    EXPECT_EQ(vektest::Rows({{"1280", "0", "1", "Tem", "1", Gbk("温度值"), "0", "10", "6", "300",
                              Gbk("最小值|允许最低温度,低于此值告警"), "380",
                              Gbk("最大值|允许最高温度,超过此值告警"), "0", ""},
                             {"1280", "0", "2", "Hum", "1", Gbk("湿度值"), "0", "10", "6", "350",
                              Gbk("最小值|允许最低湿度,低于此值告警"), "780",
                              Gbk("最大值|允许最高湿度,超过此值告警"), "0", ""}}),
              fx.dbRows("select * from tbSMDef order by Fld"));
    // SetUp has already registered the type once. A second call must succeed without adding rows,
    // because a host may register again on a database that is already filled.
    EXPECT_EQ(0, envir.RegDb(fx.db(), 0));
    EXPECT_EQ(1, fx.dbInt("select count(*) from tbSMType"));
    EXPECT_EQ(2, fx.dbInt("select count(*) from tbSMDef"));
}

// State -1 means that nothing has been stored yet. SetUp has polled by now, so the empty Tem and
// the empty history table also show that a poll alone writes nothing to either database.
TEST_F(EnvirDb, DeviceRowStartsUnset) {
    EXPECT_EQ(vektest::Rows({{"7", "1281", "3", "1", "-1", ""}}),
              fx.dbRows("select SID,Type,Port,Addr,State,Tem from tbEnvir"));
    EXPECT_EQ(0, fx.hisInt("select count(*) from tbEnvir"));
}

// A null bits pointer means no data: state 2 and zero values. A bits word of 2 has bit 1 set,
// which marks the second value, humidity, and raises the state to 1. SM_UPD_ALARM raises the state
// alone, so both values still read as normal in the text. The snapshot number 99 is never stored.
TEST_F(EnvirDb, StoredRowHistoryStateAndTextByCase) {
    int none[1] = {0};
    int humAlarm[1] = {2};
    struct Case {
        const char* name;
        int flags;
        int* bits;
        const char* row;  // State|SnapID|Tem|Hum|iTem|iHum
        const char* brief;
    } cases[] = {
        {"normal", 0, none, "0|0|250|550|0|0", "温度:25.0 (正常),湿度:55.0 (正常)"},
        {"no data", 0, nullptr, "2|0|0|0|2|2", "温度:0.0 (故障),湿度:0.0 (故障)"},
        {"humidity alarm", 0, humAlarm, "1|0|250|550|0|1", "温度:25.0 (正常),湿度:55.0 (告警)"},
        {"device flag", SM_UPD_ALARM, none, "1|0|250|550|0|0", "温度:25.0 (正常),湿度:55.0 (正常)"},
        {"snapshot ignored", SM_UPD_SNAP, none, "0|0|250|550|0|0",
         "温度:25.0 (正常),湿度:55.0 (正常)"},
    };
    int snap = 99;
    int turn = 0;
    // The cases run on one driver and one pair of databases. The current row is overwritten each
    // time while history gains a row, hence the running count in turn.
    for (const Case& c : cases) {
        EXPECT_EQ(1, envir.DataUpd(c.flags, c.bits, &snap, 7, fx.his())) << c.name;
        turn++;
        EXPECT_EQ(c.row, Row()) << c.name;
        // The state is one digit at the start of the expected row, and the same digit must reach
        // the subsystem row and the brief.
        const std::string state = std::string(c.row).substr(0, 1);
        EXPECT_EQ(state, fx.dbStr("select State from tbSubSysDetail where sid=7 and type=1281"))
            << c.name;
        EXPECT_EQ(state, fx.dbStr("select St from tbSMBrief where SID=7")) << c.name;
        EXPECT_EQ(Hex(Gbk(c.brief)), Hex(fx.dbStr("select Brief from tbSMBrief where SID=7")))
            << c.name;
        auto h = fx.hisRows("select SID,State,SnapID,Tem,Hum,iTem,iHum,Type,Port,Addr,DateUpd "
                            "from tbEnvir order by DID desc limit 1");
        ASSERT_EQ(1u, h.size());
        std::string his;
        // Column 0 is the SID, so columns 1 to 6 line up with the expected row text. Type, Port
        // and Addr follow and stay empty in history, unlike in the current table.
        for (int i = 1; i < 7; i++) his += (i > 1 ? "|" : "") + h[0][i];
        EXPECT_EQ("7", h[0][0]);
        EXPECT_EQ(c.row, his) << c.name;
        EXPECT_EQ("|||", h[0][7] + "|" + h[0][8] + "|" + h[0][9] + "|");
        EXPECT_FALSE(h[0][10].empty());
        EXPECT_EQ(turn, fx.hisInt("select count(*) from tbEnvir"));
        // This holds after the "no data" case too: zeros go to the tables only, and the next case
        // stores 250 and 550 again without a new poll.
        EXPECT_EQ(250, envir.DataVal(1)) << "a store never clears the driver's values";
    }
}

// SID -1 falls back to the SID of the selected record, 7 here.
TEST_F(EnvirDb, NegativeSidIsTheRecordsAndResultFollowsTheLastCountedStatement) {
    int bits[1] = {0};
    EXPECT_EQ(1, envir.DataUpd(0, bits, nullptr, -1, nullptr));
    EXPECT_EQ("0|0|250|550|0|0", Row());
    vektest::RawExec(fx.hisPath(), "drop table tbEnvir");
    // The current row is still written, but the history insert comes later and its failure decides
    // the result. With a null history database that step drops out and the result is 1 again.
    EXPECT_EQ(0, envir.DataUpd(0, bits, nullptr, 7, fx.his()));
    // tbSubSysDetail and tbSMBrief do not count.
    vektest::RawExec(fx.dbPath(), "drop table tbSMBrief; drop table tbSubSysDetail");
    EXPECT_EQ(1, envir.DataUpd(0, bits, nullptr, 7, nullptr));
    CSMEnvir noDb;
    // With no database set there is no statement that could fail, so the result is 1 and not an
    // error.
    EXPECT_EQ(1, noDb.DataUpd(0, bits, nullptr, 7, nullptr));
}

// The tables were made by SetUp, so only their presence is checked here. A driver without a
// database reports 0 from both forms of ChkDb, unlike DataUpd, which gives 1.
TEST_F(EnvirDb, ChkDbCreatesTheTableInBothDatabases) {
    EXPECT_EQ(1, fx.hisInt("select count(*) from sqlite_master where name='tbEnvir'"));
    CSMEnvir none;
    EXPECT_EQ(0, none.ChkDb(nullptr));
    EXPECT_EQ(0, none.ChkDb(&item));
}

// The new driver has neither polled nor been given a record, so it stores zeros with state 0,
// keyed by the SID argument. The subsystem row keeps its -1.
TEST_F(EnvirDb, StoreWithoutARecordKeysTheRowBySidAndLeavesTheStateRowAlone) {
    CSMEnvir fresh;
    fresh.SetDb(fx.db(), 0);
    int bits[1] = {0};
    EXPECT_EQ(1, fresh.DataUpd(0, bits, nullptr, 7, fx.his()));
    EXPECT_EQ("0|0|0|0|0|0", Row());
    EXPECT_EQ("-1", fx.dbStr("select State from tbSubSysDetail where sid=7"));
    EXPECT_EQ(1, fx.hisInt("select count(*) from tbEnvir"));
}
