// The SF6/O2 monitor: three register maps by Mode, replies taken on their
// length alone, the "none" sentinels, the stored row and its status text.
#include <gtest/gtest.h>

#include "SMEnvirSF6.h"
#include "feeder_fixture.h"

using feeders::Crc;
using feeders::Exchange;
using feeders::Item;
using feeders::Poll;
using vektest::FakeSer;
using vektest::Gbk;
using vektest::Hex;

namespace {

// Drives the SF6 driver through scripted request and reply pairs and checks its values, data
// block, pauses, texts and stored rows. Mode in the device record picks the requests: the default
// map reads a value block and then a status word, while modes 1 and 2 use two short reads of their
// own. A poll fills the values that DataVal, VarEval and DataUpd work from, so tests of those load
// a reading first. The database tests run on a fixture that registers the driver with a device of
// SID 11.
const std::string kValuesReq = Crc("01 03 02 20 00 06");
const std::string kStatusReq = Crc("01 03 02 A0 00 01");
// Mode 1 uses function 3: one register for SF6, then two registers holding O2 and O3.
const std::string kMode1First = Crc("01 03 00 06 00 01");
const std::string kMode1Second = Crc("01 03 00 00 00 02");
// Mode 2 uses function 4 with one register per request, SF6 and then O2. O3 and the status have no
// request here and read 0.
const std::string kMode2First = Crc("01 04 00 00 00 01");
const std::string kMode2Second = Crc("01 04 00 06 00 01");

// SF6 500, O2 209, O3 0.
const std::string kValues = Crc("01 03 0C 00 00 01 F4 00 00 00 D1 00 00 00 00");

struct Reading {
    int sf6, o2, o3, st;
};

// Value numbers start at 1. The casts to int keep the sign of SF6, O2 and O3 and still hold a
// status of 65535.
Reading Read(CSMEnvirSF6& sm) {
    return {static_cast<int>(sm.DataVal(1)), static_cast<int>(sm.DataVal(2)),
            static_cast<int>(sm.DataVal(3)), static_cast<int>(sm.DataVal(4))};
}

// Joins the four values into one string, so that a single comparison shows the whole reading when
// a case fails.
std::string Text(const Reading& r) {
    return std::to_string(r.sf6) + "," + std::to_string(r.o2) + "," + std::to_string(r.o3) + "," +
           std::to_string(r.st);
}

}  // namespace

TEST(Sf6, TakesNoCommands) {
    CSMEnvirSF6 sm;
    FakeSer ser;
    EXPECT_EQ(0, sm.DoFunc(&ser, 1, 1, nullptr, 0));
    EXPECT_TRUE(ser.writes().empty());
}

// The default map needs 17 bytes for the values (3 of header, 12 of data, 2 of CRC) and 7 for the
// status; 16 or 6 bytes make the poll fail. Leading bytes 40 80 80 count as zeros, so 40 80 80 05
// reads as 5, and a status of 40 40 reads as 0. Modes 1 and 2 still succeed when the second reply
// is too short, with the values it would have brought left at 0.
TEST(Sf6, RepliesToValuesByMode) {
    FakeClock clock;
    struct Case {
        const char* name;
        int mode;
        // Where the first reply is refused the script ends there, because the driver gives up
        // before its second request.
        std::vector<Exchange> script;
        int result;
        const char* values;  // SF6,O2,O3,St after the poll (SF6 was 77 before)
        int nData;
    } cases[] = {
        {"default map", 0, {{kValuesReq, kValues}, {kStatusReq, Crc("01 03 02 00 03")}}, 1,
         "500,209,0,3", 4},
        {"no record reads the default map too", -99,
         {{kValuesReq, kValues}, {kStatusReq, Crc("01 03 02 00 00")}}, 1, "500,209,0,0", 4},
        {"sentinel 40 80 80 before SF6", 0,
         {{kValuesReq, Crc("01 03 0C 40 80 80 05 00 00 00 D1 00 00 00 07")},
          {kStatusReq, Crc("01 03 02 00 00")}},
         1, "5,209,7,0", 4},
        {"status sentinel 40 40", 0, {{kValuesReq, kValues}, {kStatusReq, Crc("01 03 02 40 40")}},
         1, "500,209,0,0", 4},
        {"signed 32-bit values", 0,
         {{kValuesReq, Crc("01 03 0C FF FF FF FE 00 00 00 D1 80 00 00 00")},
          {kStatusReq, Crc("01 03 02 FF FF")}},
         1, "-2,209,-2147483648,65535", 4},
        {"a wrong CRC is taken as it comes", 0,
         {{kValuesReq, Hex(vektest::FromHex("01 03 0C 00 00 01 F4 00 00 00 D1 00 00 00 00 00 00"))},
          {kStatusReq, "01 03 02 00 01 00 00"}},
         1, "500,209,0,1", 4},
        {"first reply of 16 bytes", 0, {{kValuesReq, kValues.substr(0, 16 * 3 - 1)}}, 0,
         "77,0,0,0", 4},
        {"second reply of 6 bytes keeps the values", 0,
         {{kValuesReq, kValues}, {kStatusReq, "01 03 02 00 03 00"}}, 0, "500,209,0,0", 4},
        {"silent default map", 0, {{kValuesReq, ""}}, 0, "77,0,0,0", 4},
        {"mode 1", 1,
         {{kMode1First, Crc("01 03 02 01 2C")}, {kMode1Second, Crc("01 03 04 00 D2 00 11")}}, 1,
         "300,210,17,0", 3},
        {"mode 1 second reply of 5 bytes", 1,
         {{kMode1First, Crc("01 03 02 01 2C")}, {kMode1Second, "01 03 04 00 D2"}}, 1,
         "300,0,0,0", 3},
        // O3 would come from byte 6, which did not arrive: it stays absent.
        {"mode 1 second reply of 6 bytes", 1,
         {{kMode1First, Crc("01 03 02 01 2C")}, {kMode1Second, "01 03 04 00 D2 00"}}, 1,
         "300,210,0,0", 3},
        {"mode 1 silent second reply", 1, {{kMode1First, Crc("01 03 02 01 2C")}, {kMode1Second, ""}},
         1, "300,0,0,0", 3},
        {"mode 1 first reply of 4 bytes", 1, {{kMode1First, "01 03 02 01"}}, 0, "77,0,0,0", 3},
        {"mode 2", 2, {{kMode2First, "01 04 02 00 64"}, {kMode2Second, "01 04 02 00 C8 99"}}, 1,
         "100,200,0,0", 3},
        {"mode 2 second reply of 5 bytes", 2,
         {{kMode2First, "01 04 02 00 64"}, {kMode2Second, "01 04 02 00 C8"}}, 1, "100,0,0,0", 3},
    };
    for (const Case& c : cases) {
        CSMEnvirSF6 sm;
        // Old values are planted to show what a failed poll clears: after a refused first reply
        // SF6 is still 77, but O2, O3 and the status are 0.
        sm.m_sf6 = 77;
        sm.m_o2 = sm.m_o3 = 5;
        sm.m_st = 5;
        tagSMItem item = Item(1, 0x506, c.mode);
        // The mode -99 stands for a driver that was never given a record; it must poll with the
        // default map.
        if (c.mode != -99) sm.DoItem(&item, 0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.result, Poll(sm, c.script)) << c.name;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.values, Text(Read(sm))) << c.name;
        // The size follows the mode, not the success of the poll: 4 for the default map, and 3 for
        // modes 1 and 2, which have no status.
        EXPECT_EQ(c.nData, sm.DataSize()) << c.name;
    }
}

TEST(Sf6, DataBlockHoldsTheValueBytesAndStatus) {
    FakeClock clock;
    CSMEnvirSF6 sm;
    ASSERT_EQ(1, Poll(sm, {{kValuesReq, Crc("01 03 0C 40 80 80 05 00 00 00 D1 00 00 00 07")},
                           {kStatusReq, Crc("01 03 02 12 34")}}));
    // Twelve value bytes are followed by two status bytes. The sentinel is already zeroed in the
    // block itself: 40 80 80 05 has become 00 00 00 05.
    EXPECT_EQ("00 00 00 05 00 00 00 D1 00 00 00 07 12 34", Hex(sm.Data(), 14));
    // Modes 1 and 2 leave the block alone.
    tagSMItem item = Item(1, 0x506, 2);
    sm.DoItem(&item, 0);
    ASSERT_EQ(1, Poll(sm, {{kMode2First, "01 04 02 00 64"}, {kMode2Second, "01 04 02 00 C8 99"}}));
    // The mode 2 poll succeeded with SF6 100 and O2 200, yet the block still shows the earlier
    // reading.
    EXPECT_EQ("00 00 00 05 00 00 00 D1 00 00 00 07 12 34", Hex(sm.Data(), 14));
}

// A wait of 9 gives no pause, while 10 gives one for each of the two exchanges. On the default map
// a wait of 101 adds a third pause, which 100 does not. Mode 2 stays at two pauses even with 250.
TEST(Sf6, WaitsAboveNineAndTheStatusReplyAboveAHundred) {
    struct Case {
        int mode, wait;
        std::vector<int> slept;
    } cases[] = {
        {0, 9, {}},          {0, 10, {10, 10}},        {0, 100, {100, 100}},
        {0, 101, {101, 101, 101}}, {1, 9, {}},      {1, 10, {10, 10}},
        {2, 250, {250, 250}},
    };
    for (const Case& c : cases) {
        // A new clock per case, so that sleeps() lists the pauses of this poll alone.
        FakeClock clock;
        CSMEnvirSF6 sm;
        tagSMItem item = Item(1, 0x506, c.mode);
        sm.DoItem(&item, 0);
        std::vector<Exchange> script =
            c.mode == 0 ? std::vector<Exchange>{{kValuesReq, kValues},
                                                {kStatusReq, Crc("01 03 02 00 00")}}
            : c.mode == 1
                ? std::vector<Exchange>{{kMode1First, Crc("01 03 02 01 2C")},
                                        {kMode1Second, Crc("01 03 04 00 D2 00 11")}}
                : std::vector<Exchange>{{kMode2First, "01 04 02 00 64"},
                                        {kMode2Second, "01 04 02 00 C8 99"}};
        testing::internal::CaptureStdout();
        EXPECT_EQ(1, Poll(sm, script, c.wait));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.slept, clock.sleeps()) << c.mode << " " << c.wait;
    }
}

TEST(Sf6, ReadSizesPurgeAndPrintedLine) {
    FakeClock clock;
    CSMEnvirSF6 sm;
    // The record's address is 9 while the poll goes to slave 1, which shows that the printed [A09]
    // is taken from the record and not from the request.
    tagSMItem item = Item(1, 0x506, 0, 9);
    sm.DoItem(&item, 0);
    FakeSer ser;
    testing::internal::CaptureStdout();
    ASSERT_EQ(1, Poll(sm, {{kValuesReq, kValues}, {kStatusReq, Crc("01 03 02 00 03")}}, 0, 1, &ser));
    EXPECT_EQ("[A09] SMEnvirSF6 SF6=500 St=3\r\n", testing::internal::GetCapturedStdout());
    // Both reads leave room for 5 bytes more than the full reply: 22 for 17 and 12 for 7.
    EXPECT_EQ((std::vector<int>{22, 12}), ser.readMaxes());
    // One purge covers the whole poll; there is none between the two exchanges.
    EXPECT_EQ(1, ser.purges());
}

TEST(Sf6, FailuresBeforeAnyReply) {
    FakeClock clock;
    CSMEnvirSF6 sm;
    EXPECT_EQ(0, sm.DataGet(nullptr, 1, 0));
    FakeSer closed;
    closed.setOpen(false);
    EXPECT_EQ(0, sm.DataGet(&closed, 1, 0));
    FakeSer shortWrite;
    shortWrite.failWrite(kValuesReq, 5);
    EXPECT_EQ(0, sm.DataGet(&shortWrite, 1, 0));
    // Mode 1 accepts a missing second reply, but not a second request that
    // could not be sent.
    tagSMItem item = Item(1, 0x506, 1);
    sm.DoItem(&item, 0);
    FakeSer second;
    second.expect(kMode1First, Crc("01 03 02 01 2C")).failWrite(kMode1Second, 3);
    EXPECT_EQ(0, sm.DataGet(&second, 1, 0));
    // Nothing left in the script proves that the first exchange went through and that the failure
    // came from the second request.
    EXPECT_EQ(0u, second.pending());
}

// VarEval replaces the key in the caller's buffer with the value as text and returns its length:
// FF FF FF FB is -5, so the result is 2. An unknown key returns -1 and stays as it was. Case
// matters, so .St is known but .ST is not.
TEST(Sf6, VarEvalKeys) {
    FakeClock clock;
    CSMEnvirSF6 sm;
    testing::internal::CaptureStdout();
    Poll(sm, {{kValuesReq, Crc("01 03 0C FF FF FF FB 00 00 00 D1 00 00 00 00")},
              {kStatusReq, Crc("01 03 02 00 03")}});
    testing::internal::GetCapturedStdout();
    struct Case {
        const char* key;
        int len;
        const char* out;
    } cases[] = {{".SF6", 2, "-5"}, {".O2", 3, "209"}, {".O3", 1, "0"},
                 {".St", 1, "3"},   {".ST", -1, ".ST"}, {".sf6", -1, ".sf6"}};
    for (const Case& c : cases) {
        // The buffer is rebuilt for each key because the call overwrites it.
        char io[SM_VAREVAL_SIZE] = {};
        strcpy(io, c.key);
        EXPECT_EQ(c.len, sm.VarEval(io)) << c.key;
        EXPECT_STREQ(c.out, io) << c.key;
    }
}

// --- database ----------------------------------------------------------------

class Sf6Db : public feeders::DriverDb<CSMEnvirSF6> {
protected:
    Sf6Db() : DriverDb(11, 0x506) {}
    // Returns void because the ASSERT macros can only leave a function of that type.
    void Load() {
        testing::internal::CaptureStdout();
        ASSERT_EQ(1, Poll(sm, {{kValuesReq, kValues}, {kStatusReq, Crc("01 03 02 00 03")}}));
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(Sf6Db, RegistrationRows) {
    // The type numbers are stored in decimal: 1286 is 0x506 and 1280 is 0x500.
    EXPECT_EQ(feeders::GbkRows({{"1286", "1280", "SF6 QX-SF6A", "485接口,量程..."}}),
              fx.dbRows("select * from tbSMType"));
    EXPECT_EQ(feeders::GbkRows({
                  {"1286", "0", "1", "SF6", "1", "SF6值", "0", "100", "6", "300",
                   "最小值|允许最低SF6,低于此值告警", "380", "最大值|允许最高SF6,超过此值告警", "0", ""},
                  {"1286", "0", "2", "O2", "1", "O2值", "0", "100", "6", "300",
                   "最小值|允许最低O2,低于此值告警", "380", "最大值|允许最高O2,超过此值告警", "0", ""},
                  {"1286", "0", "3", "O3", "1", "O3值", "0", "100", "6", "300",
                   "最小值|允许最低O3,低于此值告警", "380", "最大值|允许最高O3,超过此值告警", "0", ""},
                  {"1286", "0", "4", "ST", "1", "状态", "0", "1", "0", "0", "状态值,非0有告警", "0",
                   "", "0", ""},
              }),
              fx.dbRows(feeders::kDefCols));
    EXPECT_EQ(0, sm.RegDb(fx.db(), 0)) << "existing definitions stay";
    EXPECT_EQ(0, sm.RegDb(fx.db(), 1)) << "forced: rewritten, last row's result";
    // Still four rows after the forced call, so it replaces the definitions and does not add to
    // them.
    EXPECT_EQ(4, fx.dbInt("select count(*) from tbSMDef"));
    EXPECT_EQ(1, fx.dbInt("select count(*) from tbSMType"));
    // The device has its row before any reading is stored, with State -1 until the first DataUpd.
    EXPECT_EQ("11|1286|2|1|-1", Row("SID,Type,Port,Addr,State", "tbEnvirSF6"));
    EXPECT_EQ(1, fx.hisInt("select count(*) from sqlite_master where name='tbEnvirSF6'"));
}

// One reading is stored under different flags, bits and modes. Any of the flags 1, 2 and 4 gives
// State 1, even without data; null bits without a flag give State 2 and zeros. The text shows SF6
// divided by 100 and O2 by 10, so 500 becomes 5.00 and 209 becomes 20.90.
TEST_F(Sf6Db, StoredRowsHistoryAndText) {
    Load();
    int bits[1] = {0};
    int alarmBits[1] = {1};
    struct Case {
        const char* name;
        int flags;
        int* bits;
        int mode;
        const char* row;  // State|SnapID|SF6|O2|O3|ST
        const char* brief;
    } cases[] = {
        {"normal", 0, bits, 0, "0|0|500|209|0|3", "SF6:5.00 ppm O2:20.90 %"},
        {"alarm bits are not examined", 0, alarmBits, 0, "0|0|500|209|0|3",
         "SF6:5.00 ppm O2:20.90 %"},
        {"flag 4", 4, bits, 0, "1|0|500|209|0|3", "SF6:5.00 ppm O2:20.90 %"},
        {"flag 2", 2, bits, 0, "1|0|500|209|0|3", "SF6:5.00 ppm O2:20.90 %"},
        {"snapshot not stored", SM_UPD_SNAP, bits, 0, "0|0|500|209|0|3",
         "SF6:5.00 ppm O2:20.90 %"},
        {"mode 1 text", 0, bits, 1, "0|0|500|209|0|3", "SF6:5.00 ppm"},
        {"no data", 0, nullptr, 0, "2|0|0|0|0|0", "SF6:0.00 ppm O2:0.00 %"},
        {"no data in alarm", 1, nullptr, 0, "1|0|0|0|0|0", "SF6:0.00 ppm O2:0.00 %"},
    };
    // A snapshot number that must not turn up: SnapID stays 0 even in the case that passes
    // SM_UPD_SNAP.
    int snap = 42;
    for (const Case& c : cases) {
        // Changed in the fixture's own record with no new DoItem; the driver sees the new mode
        // when it builds the text.
        item.Mode = c.mode;
        EXPECT_EQ(1, sm.DataUpd(c.flags, c.bits, &snap, -1, fx.his())) << c.name;
        EXPECT_EQ(c.row, Row("State,SnapID,SF6,O2,O3,ST", "tbEnvirSF6")) << c.name;
        EXPECT_EQ(c.row, LastHis("State,SnapID,SF6,O2,O3,ST", "tbEnvirSF6")) << c.name;
        // History rows carry the SID but leave Type, Port and Addr empty, unlike the current row.
        EXPECT_EQ("11|||", LastHis("SID,Type,Port,Addr", "tbEnvirSF6")) << c.name;
        // State is the first column and has one digit, so the first character of the expected row
        // is the expected state.
        const std::string state(c.row, 1);
        EXPECT_EQ(state, SubSysState()) << c.name;
        EXPECT_EQ(state, fx.dbStr("select St from tbSMBrief where SID=11")) << c.name;
        EXPECT_EQ(Hex(Gbk(c.brief)), Hex(Brief())) << c.name;
        // A store without data writes zeros to the row but leaves the last polled values in the
        // driver.
        EXPECT_EQ(500, sm.DataVal(1)) << "the driver keeps its values: " << c.name;
    }
    // One history row per store for all eight cases, the normal ones included.
    EXPECT_EQ(8, fx.hisInt("select count(*) from tbEnvirSF6"));
}
