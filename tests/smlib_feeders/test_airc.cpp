// The infrared air-conditioner controller: its byte-map register read and
// vendor read, the stored row and status text, the command frames of fc 11
// and fc 8, and the GBK answers of VarEval.
#include <gtest/gtest.h>

#include "SMAirc.h"
#include "feeder_fixture.h"

using feeders::Crc;
using feeders::Exchange;
using feeders::Item;
using feeders::Poll;
using vektest::Bytes;
using vektest::FakeSer;
using vektest::Gbk;
using vektest::Hex;
using vektest::WithModbusCrc;

namespace {

// Plays the controller's serial dialogue from hex scripts and checks what the driver makes of it
// at each stage. A poll is two exchanges, the register read and then the vendor read; Area builds
// the reply to the first, and DataVal, DataUpd and VarEval are checked against the bytes put into
// it. Mode and the address used without an explicit channel come from the device record, so DoItem
// has to run before they matter. The database tests get this from their fixture, which registers
// the driver first.
const std::string kReadReq = Crc("01 04 00 00 00 3C");
// The vendor answer carries two data bytes, 5A 00, and value 27 is the first of them: 0x5A = 90.
const std::string kVendorReq = Crc("01 09 00 40 00 01");
const std::string kVendorReply = Crc("01 09 02 5A 00");

// The 60-byte data area of the register read.
struct Area {
    Bytes data = Bytes(60, 0);
    // Two-byte fields go low byte first: 34 08 is 0x0834 = 2100 and 02 01 is 0x0102 = 258. The
    // current is a single byte, 123 for 1.23 A. The 0xEE at offsets 7, 9 and 10 belongs to no
    // expected value, so a shifted offset or a current read as two bytes shows up. Unit 2 repeats
    // the layout 24 bytes further on.
    Area() {
        // Unit 1: supply 21.00, return 25.50, set 24, limits 30/16, current
        // 1.23 A, current limits 9 and 0x0102, cooling, no exception.
        Put(0, {0x34, 0x08, 0xF6, 0x09, 24, 30, 16, 0xEE, 123, 0xEE, 0xEE, 9, 0x02, 0x01, 1, 0});
        // Unit 2: supply 18.00, return 20.00, set 26, 32/18, 0.50 A, 8, 5,
        // heating, temperature exception.
        Put(24, {0x08, 0x07, 0xD0, 0x07, 26, 32, 18, 0xEE, 50, 0xEE, 0xEE, 8, 5, 0, 2, 1});
        // Di1, Di2, Do1 and Do2, which become values 23 to 26. The 7 is kept as it is in the
        // values and the stored row; VarEval reports it as closed, like the 1 in Di1.
        Put(48, {1, 0, 0, 7});
    }
    // Returns the area so that calls can be chained. The bytes must end within the 60 of data,
    // because they are copied by index.
    Area& Put(size_t at, const Bytes& bytes) {
        for (size_t i = 0; i < bytes.size(); i++) data[at + i] = bytes[i];
        return *this;
    }
    // len counts the whole frame: 3 header bytes, the data and 2 CRC bytes, so 65 is the complete
    // reply. A smaller len (at least 2) cuts the data but leaves the byte count at 0x3C, so the
    // driver has to go by the length it received.
    std::string Reply(size_t len = 65) const {
        Bytes frame(3 + data.size());
        frame[0] = 0x01;
        frame[1] = 0x04;
        frame[2] = 0x3C;
        std::copy(data.begin(), data.end(), frame.begin() + 3);
        Bytes full = WithModbusCrc(frame);
        if (len < full.size()) {
            // A shorter frame, still with a good CRC over what it holds.
            frame.resize(len - 2);
            full = WithModbusCrc(frame);
        }
        return Hex(full);
    }
};

// Both ends are included: 1 to 11 is unit 1, 12 to 22 unit 2, 23 to 26 the inputs and outputs, 27
// the vendor byte.
std::string Values(CSMAirc& sm, int from, int to) {
    std::string s;
    for (int n = from; n <= to; n++) s += (n > from ? "," : "") + std::to_string(sm.DataVal(n));
    return s;
}

}  // namespace

TEST(Airc, RegisterReadAndVendorReadToValues) {
    FakeClock clock;
    CSMAirc sm;
    sm.m_block.unit[0].ot = 9;
    FakeSer ser;
    ASSERT_EQ(1, Poll(sm, {{kReadReq, Area().Reply()}, {kVendorReq, kVendorReply}}, 500, 1, &ser));
    // Value 6 has to read 0 after the poll in spite of the non-zero preset above; the other ten
    // come from the bytes of unit 1 in Area.
    EXPECT_EQ("2100,2550,24,30,16,0,123,9,258,1,0", Values(sm, 1, 11));
    EXPECT_EQ("1800,2000,26,32,18,0,50,8,5,2,1", Values(sm, 12, 22));
    EXPECT_EQ("1,0,0,7,90", Values(sm, 23, 27));
    EXPECT_EQ(0, ser.purges());
    EXPECT_TRUE(clock.sleeps().empty()) << "the wait argument is not used";
    // Each read allows up to 100 bytes, although the full replies have 65 and 7.
    EXPECT_EQ((std::vector<int>{100, 100}), ser.readMaxes());
}

// A failed register read ends the poll: those scripts hold no vendor exchange, so sending that
// request would break the script. A failed vendor read also makes the result 0, but the register
// values already taken stay.
TEST(Airc, RepliesThatFail) {
    FakeClock clock;
    struct Case {
        const char* name;
        // In the hex text a byte takes three characters with its space, so substr(0, 64 * 3) keeps
        // 64 bytes and the appended 00 stands in place of the last CRC byte.
        std::vector<Exchange> script;
        const char* unit1;  // values 1..11 after the poll; 27 stays 3
    } cases[] = {
        {"56 bytes: Do2 missing", {{kReadReq, Area().Reply(56)}}, "0,0,0,0,0,0,0,0,0,0,0"},
        {"wrong crc", {{kReadReq, Area().Reply().substr(0, 64 * 3) + "00"}}, "0,0,0,0,0,0,0,0,0,0,0"},
        {"exception", {{kReadReq, Crc("01 84 02")}}, "0,0,0,0,0,0,0,0,0,0,0"},
        {"silence", {{kReadReq, ""}}, "0,0,0,0,0,0,0,0,0,0,0"},
        {"vendor read of 5 bytes keeps the register values",
         {{kReadReq, Area().Reply()}, {kVendorReq, Crc("01 09 00")}},
         "2100,2550,24,30,16,0,123,9,258,1,0"},
        {"vendor read with a wrong crc", {{kReadReq, Area().Reply()}, {kVendorReq, "01 09 02 5A 00 00 00"}},
         "2100,2550,24,30,16,0,123,9,258,1,0"},
    };
    for (const Case& c : cases) {
        CSMAirc sm;
        // A start value that differs from both 0 and the 90 of the scripted reply, so value 27
        // shows whether a failed poll wrote to it.
        sm.m_block.vendor = 3;
        EXPECT_EQ(0, Poll(sm, c.script)) << c.name;
        EXPECT_EQ(c.unit1, Values(sm, 1, 11)) << c.name;
        EXPECT_EQ(3, sm.DataVal(27)) << c.name;
    }
    // 57 bytes hold everything through Do2.
    CSMAirc sm;
    // Do2 is data byte 51, frame byte 54, so 55 bytes and the CRC make 57. The byte count in this
    // frame still says 60, and the poll must accept it all the same.
    EXPECT_EQ(1, Poll(sm, {{kReadReq, Area().Reply(57)}, {kVendorReq, kVendorReply}}));
    EXPECT_EQ("1,0,0,7", Values(sm, 23, 26));
}

// With Mode 1 a current of 0 overrides the reported state of unit 1: state 2 becomes 0. Unit 2
// also has current 0 here but keeps its 2, and with Mode 0 neither unit is changed.
TEST(Airc, ModeOneTurnsUnitOneOffWithoutCurrent) {
    FakeClock clock;
    struct Case {
        int mode;
        const char* status;  // StatusV, StatusV2
    } cases[] = {{1, "0,2"}, {0, "2,2"}};
    for (const Case& c : cases) {
        CSMAirc sm;
        tagSMItem item = Item(1, 0x701, c.mode);
        sm.DoItem(&item, 0);
        Area area;
        // Offsets 8 and 14 are the current and state of unit 1, and 24 + 8 is the current of unit
        // 2, whose state is already 2 from the constructor.
        area.Put(8, {0}).Put(14, {2}).Put(24 + 8, {0});
        ASSERT_EQ(1, Poll(sm, {{kReadReq, area.Reply()}, {kVendorReq, kVendorReply}}));
        EXPECT_EQ(c.status, std::to_string(sm.DataVal(10)) + "," + std::to_string(sm.DataVal(21)))
            << c.mode;
    }
}

// The low 16 bits of cmd are the register and the bits above them an optional function code.
// Register 42 sends three bytes, high byte first (0x010203 as 01 02 03), with fc 11 unless cmd
// names another. Registers 65 and 0x1234 send the low byte of the value with fc 8, so 0x1FF goes
// out as FF. Register 10 succeeds without a frame.
TEST(Airc, CommandsSendTheExactFrames) {
    struct Case {
        const char* name;
        int cmd, value;
        const char* frame;  // without CRC; "" sends nothing
        std::string reply;
        int result;
    } cases[] = {
        {"register 42, default fc 11", 42, 0x010203, "01 0B 00 2A 00 03 01 02 03",
         Crc("01 0B 00 2A 00 03"), 1},
        {"register 42 with fc 12", (12 << 16) | 42, 0x010203, "01 0C 00 2A 00 03 01 02 03",
         Crc("01 0C 00 2A 00 03"), 1},
        {"register 65, one byte with fc 8", 65, 0x1FF, "01 08 00 41 00 01 FF",
         Crc("01 08 00 41 00 01"), 1},
        {"fc bits ignored above 63", (12 << 16) | 0x1234, 0x7F, "01 08 12 34 00 01 7F",
         Crc("01 08 12 34 00 01"), 1},
        {"register 10: nothing to send", 10, 1, "", "", 1},
        {"no answer", 65, 1, "01 08 00 41 00 01 01", "", 0},
        {"answer of 4 bytes", 65, 1, "01 08 00 41 00 01 01", "01 08 00 41", 0},
        {"answer with a wrong crc", 65, 1, "01 08 00 41 00 01 01", "01 08 00 41 00 01 00 00", 0},
    };
    for (const Case& c : cases) {
        CSMAirc sm;
        FakeSer ser;
        if (*c.frame) ser.expect(Crc(c.frame), c.reply);
        int v = c.value;
        EXPECT_EQ(c.result, sm.DoFunc(&ser, 1, c.cmd, &v, 0)) << c.name;
        EXPECT_EQ(0u, ser.pending()) << c.name;
        EXPECT_EQ(*c.frame ? 1u : 0u, ser.writes().size()) << c.name;
        if (*c.frame) {
            // The read limit equals the length of the command sent, 9 bytes for register 65 and 11
            // for register 42, while the good answers have 8: the first six bytes echoed and a
            // CRC.
            const int sent = static_cast<int>(vektest::FromHex(c.frame).size()) + 2;
            EXPECT_EQ(std::vector<int>{sent}, ser.readMaxes()) << c.name;
        }
    }
}

// The short form of DoFunc takes channel and address from the record given to DoItem, here address
// 5, and returns 0 before there is one. The long form takes both as arguments.
TEST(Airc, CommandThroughTheRecordAndRefusals) {
    CSMAirc sm;
    int v = 1;
    EXPECT_EQ(0, sm.DoFunc(65, &v, 0)) << "no record";
    FakeSer ser;
    ser.expect(Crc("05 08 00 41 00 01 01"), Crc("05 08 00 41 00 01"));
    tagSMItem item = Item(1, 0x700, 0, 5);
    item.pSer = &ser;
    sm.DoItem(&item, 0);
    EXPECT_EQ(1, sm.DoFunc(65, &v, 0));
    EXPECT_EQ(0, sm.DoFunc(&ser, 5, 65, nullptr, 0));
    FakeSer closed;
    closed.setOpen(false);
    // Register 10 has nothing to send and would return 1 on an open channel; the 0 shows that the
    // channel is checked before the register.
    EXPECT_EQ(0, sm.DoFunc(&closed, 5, 10, &v, 0));
    FakeSer shortWrite;
    // The whole command has 9 bytes; a write that ends after 4 must fail the call.
    shortWrite.failWrite(Crc("05 08 00 41 00 01 01"), 4);
    EXPECT_EQ(0, sm.DoFunc(&shortWrite, 5, 65, &v, 0));
}

// The frame is address, function, register, count, data and CRC, which is 8 bytes more than the
// data: 2 bytes give 10, 56 give 64. A count of 57 would need 65 and is refused with 0. The array
// holds 56 bytes, so that refusal has to come before the copy.
TEST(Airc, ModBusCmdNCopiesCountBytesAndKeepsToTheBuffer) {
    CSMAirc sm;
    const unsigned char data[56] = {0xAA, 0xBB};
    EXPECT_EQ(10, sm.ModBusCmdN(3, 0x41, 0x0102, 2, data));
    EXPECT_EQ(Hex(WithModbusCrc("03 41 01 02 00 02 AA BB")), Hex(sm.m_cmd, 10));
    EXPECT_EQ(64, sm.ModBusCmdN(3, 0x41, 0, 56, data));
    EXPECT_EQ(0, sm.ModBusCmdN(3, 0x41, 0, 57, data));
}

// VarEval works in place: the key in the buffer is replaced by the answer, and the result is its
// length in GBK bytes, so two Chinese characters count as 4. An unknown key returns -1 and leaves
// the buffer as it was. Keys are case-sensitive: .DI1 is known, .di1 is not.
TEST(Airc, VarEvalAnswersInGbk) {
    FakeClock clock;
    CSMAirc sm;
    Area area;
    area.Put(14, {5});  // a state the controller should not report
    ASSERT_EQ(1, Poll(sm, {{kReadReq, area.Reply()}, {kVendorReq, kVendorReply}}));
    struct Case {
        const char* key;  // UTF-8
        int len;
        const char* out;  // UTF-8
    } cases[] = {
        {".送风口温度1", 5, "21.00"}, {".sfkwd1", 5, "21.00"},   {".回风口温度1", 5, "25.50"},
        {".hfkwd1", 5, "25.50"},     {".设置温度1", 2, "24"},    {".ct1", 2, "24"},
        {".上限温度1", 2, "30"},     {".ht1", 2, "30"},          {".下限温度1", 2, "16"},
        {".lt1", 2, "16"},           {".当前电流1", 4, "1.23"},   {".dl1", 4, "1.23"},
        {".电流上限1", 1, "9"},      {".hdl1", 1, "9"},          {".电流下限1", 3, "258"},
        {".ldl1", 3, "258"},         {".空调状态1", 4, "未知"},   {".status1", 4, "未知"},
        {".送风口温度2", 5, "18.00"}, {".sfkwd2", 5, "18.00"},   {".回风口温度2", 5, "20.00"},
        {".hfkwd2", 5, "20.00"},     {".设置温度2", 2, "26"},    {".ct2", 2, "26"},
        {".上限温度2", 2, "32"},     {".ht2", 2, "32"},          {".下限温度2", 2, "18"},
        {".lt2", 2, "18"},           {".当前电流2", 4, "0.50"},   {".dl2", 4, "0.50"},
        {".电流上限2", 1, "8"},      {".hdl2", 1, "8"},          {".电流下限2", 1, "5"},
        {".ldl2", 1, "5"},           {".空调状态2", 4, "制热"},   {".status2", 4, "制热"},
        {".DI1", 4, "闭合"},         {".DI2", 4, "断开"},        {".DO1", 4, "断开"},
        {".DO2", 4, "闭合"},         {".di1", -1, ".di1"},       {".status3", -1, ".status3"},
    };
    for (const Case& c : cases) {
        char io[SM_VAREVAL_SIZE] = {};
        strcpy(io, Gbk(c.key).c_str());
        EXPECT_EQ(c.len, sm.VarEval(io)) << c.key;
        EXPECT_EQ(Hex(Gbk(c.out)), Hex(std::string(io))) << c.key;
    }
    int bits[1] = {0};
    // The poll keeps state 5, which reads as unknown above. DataUpd corrects it to 0, even with no
    // database passed, so the same key now answers "off".
    sm.DataUpd(0, bits, nullptr, 1, nullptr);
    char io[SM_VAREVAL_SIZE] = ".status1";
    EXPECT_EQ(4, sm.VarEval(io));
    EXPECT_EQ(Hex(Gbk("关机")), Hex(std::string(io))) << "the store turns state 5 into 0";
}

class AircDb : public feeders::DriverDb<CSMAirc> {
protected:
    AircDb() : DriverDb(15, 0x701) {}
    // A failed ASSERT here leaves Load but not the test that called it, so the checks after the
    // call still run.
    void Load(const Area& area = Area()) {
        ASSERT_EQ(1, Poll(sm, {{kReadReq, area.Reply()}, {kVendorReq, kVendorReply}}));
    }
};

// The device has type 0x701 = 1793, yet the rows stand under 1792 and SID 0: they are defaults of
// the driver, and adding the device adds none of its own. Fld is the DataVal number, 10 and 11 for
// unit 1, 21 and 22 for unit 2.
TEST_F(AircDb, RegistrationRows) {
    EXPECT_EQ(feeders::GbkRows({{"1792", "1792", "空调控制 VEK-AIRC", "485接口..."}}),
              fx.dbRows("select * from tbSMType"));
    EXPECT_EQ(feeders::GbkRows({
                  {"1792", "0", "10", "StatusV", "1", "空调状态", "0", "1", "4", "1", "0关机 1制冷 2制热", "0", "", "0", ""},
                  {"1792", "0", "11", "ExceptV", "1", "异常状态", "0", "1", "1", "0", "0无异常", "0", "", "0", ""},
                  {"1792", "0", "21", "StatusV2", "1", "空调状态2", "0", "1", "4", "1", "0关机 1制冷 2制热", "0", "", "0", ""},
                  {"1792", "0", "22", "ExceptV2", "1", "异常状态2", "0", "1", "1", "0", "0无异常", "0", "", "0", ""},
              }),
              fx.dbRows(feeders::kDefCols));
}

TEST_F(AircDb, StoredRowAndHistoryCarryEveryColumn) {
    FakeClock clock;
    Load();
    int bits[1] = {0};
    int snap = 6;
    // The snapshot number reaches the row because SM_UPD_SNAP is set. Temperatures and currents
    // are stored unscaled, 2100 and not 21.00.
    EXPECT_EQ(1, sm.DataUpd(SM_UPD_SNAP, bits, &snap, 15, fx.his()));
    const char* cols =
        "State,SnapID,Hfkwd,Sfkwd,Ht,Lt,Ot,Ct,Dl,Hdl,Ldl,ExceptV,StatusV,Hfkwd2,Sfkwd2,Ht2,Lt2,Ot2,"
        "Ct2,Dl2,Hdl2,Ldl2,ExceptV2,StatusV2,Di1,Di2,Do1,Do2";
    const char* row = "0|6|2550|2100|30|16|0|24|123|9|258|0|1|2000|1800|32|18|0|26|50|8|5|1|2|1|0|0|7";
    EXPECT_EQ(row, Row(cols, "tbAirc"));
    EXPECT_EQ(row, LastHis(cols, "tbAirc"));
    // The history row identifies the device by SID; Type, Port and Addr come out empty.
    EXPECT_EQ("15|||", LastHis("SID,Type,Port,Addr", "tbAirc"));
    EXPECT_EQ("0", SubSysState());
}

// State comes from the call and not from the controller's exception code: code 32 without
// SM_UPD_ALARM is still stored as normal, and null bits mean no data, State 2. Exception codes are
// matched as whole numbers, so 3 is unknown and not 1 and 2 together.
TEST_F(AircDb, StatusTextByState) {
    FakeClock clock;
    int none[1] = {0};
    struct Case {
        const char* name;
        int flags;
        int* bits;
        int status, except;
        const char* brief;
    } cases[] = {
        {"normal", 0, none, 1, 0, "空调(正常),送风口温度:21.00℃,空调状态:1(制冷),异常状态:0(正常)"},
        {"alarm flag, heating", SM_UPD_ALARM, none, 2, 1,
         "空调(报警),送风口温度:21.00℃,空调状态:2(制热),异常状态:1(温度异常)"},
        {"off, current exception", 0, none, 0, 32,
         "空调(正常),送风口温度:21.00℃,空调状态:0(关机),异常状态:32电流异常"},
        {"upper limit", 0, none, 1, 2, "空调(正常),送风口温度:21.00℃,空调状态:1(制冷),异常状态:2(温度上限异常)"},
        {"lower limit", 0, none, 1, 4, "空调(正常),送风口温度:21.00℃,空调状态:1(制冷),异常状态:4(温度下限异常)"},
        {"infrared", 0, none, 1, 16, "空调(正常),送风口温度:21.00℃,空调状态:1(制冷),异常状态:16(红外发送错误)"},
        {"combined codes are unknown", 0, none, 1, 3,
         "空调(正常),送风口温度:21.00℃,空调状态:1(制冷),异常状态:3(未知参数)"},
        {"state above 2 is stored as off", 0, none, 5, 0,
         "空调(正常),送风口温度:21.00℃,空调状态:0(关机),异常状态:0(正常)"},
        {"no data clears the values", 0, nullptr, 1, 0,
         "空调(故障),送风口温度:0.00℃,空调状态:0(关机),异常状态:0(正常)"},
    };
    for (const Case& c : cases) {
        Area area;
        // Bytes 14 and 15 are the state and exception of unit 1; unit 2 keeps its defaults, and
        // the text does not mention it.
        area.Put(14, {static_cast<uint8_t>(c.status), static_cast<uint8_t>(c.except)});
        Load(area);
        EXPECT_EQ(1, sm.DataUpd(c.flags, c.bits, nullptr, 15, fx.his())) << c.name;
        EXPECT_EQ(Hex(Gbk(c.brief)), Hex(Brief())) << c.name;
        EXPECT_EQ(Row("State", "tbAirc"), fx.dbStr("select St from tbSMBrief where SID=15"));
    }
    // Relies on the no-data case being the last in the table. Do2, Di1 and Ldl2 were 7, 1 and 5
    // after the poll, so their zeros show that the clearing reaches unit 2 and the inputs and
    // outputs too.
    EXPECT_EQ("0|0|0|0|0|2", Row("Sfkwd,StatusV,Do2,Di1,Ldl2,State", "tbAirc"));
    EXPECT_EQ(90, sm.DataVal(27)) << "the vendor byte is not cleared";
}
