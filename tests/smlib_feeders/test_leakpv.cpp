// The water-level transmitter: three maps by Mode, the byte count believed
// only as far as bytes arrived, the stored row and the status texts.
#include <gtest/gtest.h>

#include "SMLeakPv.h"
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

// Map 0: PV register 12345 (123.45), limits 10, 20, 30, 40.
std::vector<Exchange> Map0(const std::string& at272 = Crc("01 03 04 00 1E 00 00")) {
    // Limits come back in the order AH, AL, AHH, ALL, each in the first register of a pair.
    // Hundredths are dropped on reading: 0x3039 is 12345, kept as 123. A case can swap the reply
    // at 272 to make the poll fail part way.
    return {{Req(3, 0, 2), Crc("01 03 04 30 39 00 00")},
            {Req(3, 256, 2), Crc("01 03 04 00 0A 00 00")},
            {Req(3, 264, 2), Crc("01 03 04 00 14 00 00")},
            {Req(3, 272, 2), at272},
            {Req(3, 280, 2), Crc("01 03 04 00 28 00 00")}};
}

// Cuts the script after n exchanges, for a poll that gives up early and sends no further requests.
std::vector<Exchange> Head(std::vector<Exchange> script, size_t n) {
    script.resize(n);
    return script;
}

// DataVal counts from 1, so the list reads PV, AH, AL, AHH, ALL.
std::string Values(CSMLeakPv& sm) {
    std::string s;
    for (int n = 1; n <= 5; n++) s += (n > 1 ? "," : "") + std::to_string(sm.DataVal(n));
    return s;
}

// The constructor prints a line, which is swallowed here. gtest allows one stdout capture at a
// time, so don't call this while another is open. The caller owns the returned object.
CSMLeakPv* Quiet() {
    testing::internal::CaptureStdout();
    CSMLeakPv* sm = new CSMLeakPv();
    testing::internal::GetCapturedStdout();
    return sm;
}

}  // namespace

TEST(LeakPv, ConstructionLineAndNoCommands) {
    testing::internal::CaptureStdout();
    CSMLeakPv sm;
    char expected[64];
    // The line shows the object's address cut to 32 bits, so the same cast is needed to predict it
    // on a 64-bit build.
    snprintf(expected, sizeof expected, "SMLeakPv new: %x\r\n",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(&sm)));
    EXPECT_EQ(expected, testing::internal::GetCapturedStdout());
    EXPECT_EQ(0, sm.DoFunc(5, nullptr, 0));
}

// A failed first request leaves five zeros. A later failure ends the poll with 0 but keeps the
// values already read, so callers must look at the result and not at the values.
TEST(LeakPv, MapsByMode) {
    FakeClock clock;
    struct Case {
        const char* name;
        int mode;
        std::vector<Exchange> script;
        int result;
        const char* values;  // PV,AH,AL,AHH,ALL
    } cases[] = {
        {"map 0: PV in hundredths, four limits", 0, Map0(), 1, "123,10,20,30,40"},
        {"map 1: unit, decimals and raw PV in one read", 1,
         {{Req(3, 2, 3), Crc("01 03 06 00 01 00 02 04 D2")}}, 1, "1234,1,2,0,0"},
        {"map 2: leak flag with fc 4", 2, {{Req(4, 0, 1), Crc("01 04 02 00 01")}}, 1, "1,0,0,0,0"},
        {"other modes read map 0", 5, Map0(), 1, "123,10,20,30,40"},
        {"a failure at register 272 keeps what came before", 0,
         Head(Map0(Crc("01 83 02")), 4), 0, "123,10,20,0,0"},
        {"8 bytes for two registers", 0, {{Req(3, 0, 2), "01 03 04 30 39 00 00 00"}}, 0,
         "0,0,0,0,0"},
        {"byte count claims more than came", 0,
         {{Req(3, 0, 2), Crc("01 03 06 30 39 00 00")}}, 0, "0,0,0,0,0"},
        // A frame of one register with its CRC, then two stray bytes: the
        // second register would be taken from outside the checked frame.
        {"byte count covers fewer registers than asked", 0,
         {{Req(3, 0, 2), Crc("01 03 02 30 39") + " 00 00"}}, 0, "0,0,0,0,0"},
        {"map 1 byte count covers two of three", 1,
         {{Req(3, 2, 3), Crc("01 03 04 00 01 00 02") + " 04 D2"}}, 0, "0,0,0,0,0"},
        {"wrong crc", 0, {{Req(3, 0, 2), "01 03 04 30 39 00 00 12 34"}}, 0, "0,0,0,0,0"},
        {"another slave", 0, {{Req(3, 0, 2), Crc("07 03 04 30 39 00 00")}}, 0, "0,0,0,0,0"},
        {"silence", 2, {{Req(4, 0, 1), ""}}, 0, "0,0,0,0,0"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CSMLeakPv> sm(Quiet());
        // Without the clearing, this 77 would show up in every case that never reads register
        // 280's neighbour at 272, such as the maps of one request.
        sm->m_vals[LEAKPV_AHH] = 77;  // every poll starts from zero
        tagSMItem item = Item(1, 0x602, c.mode);
        sm->DoItem(&item, 0);
        FakeSer ser;
        EXPECT_EQ(c.result, Poll(*sm, c.script, 0, 1, &ser)) << c.name;
        EXPECT_EQ(c.values, Values(*sm)) << c.name;
        // The flag follows the return value, so it is 0 even when a poll kept some values.
        EXPECT_EQ(c.result, sm->m_bDatOk) << c.name;
        EXPECT_EQ(0, ser.purges()) << c.name;
    }
}

// Each read allows 2 x registers + 10 bytes: 14 for two registers, 16 for three, 12 for one. A
// wait counts only above 50, and is then slept once per request, five times for map 0.
TEST(LeakPv, ReadSizesAndWaits) {
    struct Case {
        int mode, wait;
        std::vector<int> slept;
        std::vector<int> maxes;
    } cases[] = {
        {0, 50, {}, {14, 14, 14, 14, 14}},
        {0, 51, {51, 51, 51, 51, 51}, {14, 14, 14, 14, 14}},
        {1, 0, {}, {16}},
        {2, 300, {300}, {12}},
    };
    for (const Case& c : cases) {
        // A new clock for each case, so that the recorded sleeps start empty.
        FakeClock clock;
        std::unique_ptr<CSMLeakPv> sm(Quiet());
        tagSMItem item = Item(1, 0x602, c.mode);
        sm->DoItem(&item, 0);
        FakeSer ser;
        // The vector type is spelled out because a braced list cannot be an operand of the
        // conditional operator.
        const std::vector<Exchange> script =
            c.mode == 0 ? Map0()
            : c.mode == 1 ? std::vector<Exchange>{{Req(3, 2, 3), Crc("01 03 06 00 01 00 02 04 D2")}}
                          : std::vector<Exchange>{{Req(4, 0, 1), Crc("01 04 02 00 01")}};
        EXPECT_EQ(1, Poll(*sm, script, c.wait, 1, &ser));
        EXPECT_EQ(c.slept, clock.sleeps()) << c.mode << " " << c.wait;
        EXPECT_EQ(c.maxes, ser.readMaxes()) << c.mode;
    }
}

// The values are cleared before the channel is looked at: the 5 is gone even though there was
// nothing to read from. A null channel, a closed one and a short write all give 0.
TEST(LeakPv, NoChannelClearsTheValues) {
    std::unique_ptr<CSMLeakPv> sm(Quiet());
    sm->m_vals[LEAKPV_PV] = 5;
    EXPECT_EQ(0, sm->DataGet(nullptr, 1, 0));
    EXPECT_EQ(0, sm->DataVal(1));
    FakeSer closed;
    closed.setOpen(false);
    EXPECT_EQ(0, sm->DataGet(&closed, 1, 0));
    FakeSer shortWrite;
    shortWrite.failWrite(Req(3, 0, 2), 1);
    EXPECT_EQ(0, sm->DataGet(&shortWrite, 1, 0));
}

// PV is taken as tenths, so 123 becomes "12.3" and the result is its length, 4. The name works in
// Latin letters or in GBK Chinese; AH has no such name and gives -1.
TEST(LeakPv, VarEval) {
    std::unique_ptr<CSMLeakPv> sm(Quiet());
    sm->m_vals[LEAKPV_PV] = 123;
    for (const std::string& key : {std::string(".PV"), Gbk(".水位")}) {
        // The buffer carries the key in and the text out, so it is filled afresh for each key.
        char io[SM_VAREVAL_SIZE] = {};
        strcpy(io, key.c_str());
        EXPECT_EQ(4, sm->VarEval(io));
        EXPECT_STREQ("12.3", io);
    }
    char io[SM_VAREVAL_SIZE] = ".AH";
    EXPECT_EQ(-1, sm->VarEval(io));
}

class LeakPvDb : public HostDb {
protected:
    void SetUp() override {
        HostDb::SetUp();
        sm.reset(Quiet());
        sm->SetDb(fx.db(), 0);
        sm->SetDb(fx.his(), 1);
        sm->RegDb(fx.db(), 0);
        // The call without an item prepares the tables; the device's own row and the call with its
        // item come after, since they build on them.
        ASSERT_EQ(1, sm->ChkDb(nullptr));
        ASSERT_EQ(0, HostDeviceRow(fx.db(), 14, 0x602));
        ASSERT_EQ(1, sm->ChkDb(&item));
        sm->DoItem(&item, 0);
    }
    // AH and AL are parameters because map 1 keeps the unit and the number of decimals there; the
    // other two limits stay fixed.
    void Set(int pv, int ah, int al) {
        sm->m_vals[LEAKPV_PV] = static_cast<unsigned short>(pv);
        sm->m_vals[LEAKPV_AH] = static_cast<unsigned short>(ah);
        sm->m_vals[LEAKPV_AL] = static_cast<unsigned short>(al);
        sm->m_vals[LEAKPV_AHH] = 30;
        sm->m_vals[LEAKPV_ALL] = 40;
    }

    FakeClock clock;
    std::unique_ptr<CSMLeakPv> sm;
    // The driver goes on reading this record after DoItem, so a test can change Mode here without
    // calling DoItem again.
    tagSMItem item = Item(14, 0x602);
};

// Type 1538 is 0x602 and its parent 1536 is 0x600. The definitions' field numbers 1 to 5 must keep
// the order of DataVal.
TEST_F(LeakPvDb, RegistrationRows) {
    EXPECT_EQ(feeders::GbkRows({{"1538", "1536", "水位检测 QX-LEAKPV", "485接口..."}}),
              fx.dbRows("select * from tbSMType"));
    EXPECT_EQ(feeders::GbkRows({
                  {"1538", "0", "1", "PV", "1", "水位测量值PV", "0", "10", "1", "0", "测量值", "0", "", "0", ""},
                  {"1538", "0", "2", "AH", "1", "水位上限值AH", "0", "10", "1", "0", "上限值", "0", "", "0", ""},
                  {"1538", "0", "3", "AL", "1", "水位下限值AL", "0", "10", "1", "0", "下限值", "0", "", "0", ""},
                  {"1538", "0", "4", "AHH", "1", "水位上上限值AHH", "0", "10", "1", "0", "上上限值", "0", "", "0", ""},
                  {"1538", "0", "5", "ALL", "1", "水位下下限值ALL", "0", "10", "1", "0", "下下限值", "0", "", "0", ""},
              }),
              fx.dbRows(feeders::kDefCols));
}

// In map 1, AH picks the unit (1 gives CM, 2 gives MM, 7 gives M) and AL the decimals: 1234 with 3
// decimals reads 1.234. Map 0 always shows tenths without a unit, and map 2 turns PV into leak or
// normal.
TEST_F(LeakPvDb, StatusTextsByMap) {
    struct Case {
        int mode, pv, ah, al;
        const char* brief;
    } cases[] = {
        {0, 123, 10, 20, "水位:12.3 "},
        {1, 1234, 1, 2, "水位:12.34 CM"},
        {1, 1234, 1, 0, "水位:1234 CM"},
        {1, 1234, 7, 2, "水位:12.34 M"},
        {1, 1234, 2, 3, "水位:1.234 MM"},
        {1, 1234, 2, 1, "水位:123.4 MM"},
        {2, 1, 0, 0, "漏水: 漏水"},
        {2, 0, 0, 0, "漏水: 正常"},
    };
    int bits[1] = {0};
    for (const Case& c : cases) {
        item.Mode = c.mode;
        Set(c.pv, c.ah, c.al);
        EXPECT_EQ(1, sm->DataUpd(0, bits, nullptr, 14, nullptr));
        // Compared as hex, because GBK bytes would be unreadable in a failure message.
        EXPECT_EQ(Hex(Gbk(c.brief)), Hex(fx.dbStr("select Brief from tbSMBrief where SID=14")))
            << c.brief;
    }
    EXPECT_EQ("", fx.dbStr("select St from tbSMBrief where SID=14")) << "St is not written";
}

// State is 0 for normal, 1 with the alarm flag even though no bit is set, and 2 when the bits
// pointer is null, which also stores zeros. The snapshot number 8 is stored only under its flag,
// otherwise SnapID is 0.
TEST_F(LeakPvDb, StoredRowsAndHistory) {
    int bits[1] = {0};
    int snap = 8;
    struct Case {
        const char* name;
        int flags;
        int* bits;
        const char* row;  // State|SnapID|PV|PAH|PAL|PAHH|PALL
    } cases[] = {
        {"normal", 0, bits, "0|0|123|10|20|30|40"},
        {"snapshot", SM_UPD_SNAP, bits, "0|8|123|10|20|30|40"},
        {"alarm flag", SM_UPD_ALARM, bits, "1|0|123|10|20|30|40"},
        {"no data clears", 0, nullptr, "2|0|0|0|0|0|0"},
    };
    for (const Case& c : cases) {
        Set(123, 10, 20);
        // The row still lands under SID 14 although -1 is passed, so its SID comes from the item
        // and not from this argument.
        EXPECT_EQ(1, sm->DataUpd(c.flags, c.bits, &snap, -1, fx.his())) << c.name;
        EXPECT_EQ(c.row, feeders::Joined(fx.dbRows(
                             "select State,SnapID,PV,PAH,PAL,PAHH,PALL from tbLeakPv where SID=14")))
            << c.name;
        // History gains a row per store while the live row is overwritten, hence the newest DID.
        EXPECT_EQ(std::string("14|") + c.row,
                  feeders::Joined(fx.hisRows("select SID,State,SnapID,PV,PAH,PAL,PAHH,PALL from "
                                             "tbLeakPv order by DID desc limit 1")))
            << c.name;
        // The first character of the expected row is the State, which the subsystem table must
        // share.
        EXPECT_EQ(std::string(c.row, 1),
                  fx.dbStr("select State from tbSubSysDetail where sid=14"));
    }
    // Storing leaves these eight columns NULL, which read as empty text. With the literal at the
    // end there are nine fields, so eight separators.
    EXPECT_EQ("||||||||", feeders::Joined(fx.dbRows(
                             "select PDH,PDL,PDHH,PDLL,PSN,PDOT,PUL,PUH,'' from tbLeakPv")));
}

// The result is that of the last statement run. Without a history database the failed status text
// decides it; with one, the insert that follows hides that failure. A 1 therefore does not prove
// that every statement worked.
TEST_F(LeakPvDb, StatusTextStatementCountsTowardsTheResult) {
    int bits[1] = {0};
    vektest::RawExec(fx.dbPath(), "drop table tbSMBrief");
    EXPECT_EQ(0, sm->DataUpd(0, bits, nullptr, 14, nullptr));
    EXPECT_EQ(1, sm->DataUpd(0, bits, nullptr, 14, fx.his())) << "the history insert comes last";
}
