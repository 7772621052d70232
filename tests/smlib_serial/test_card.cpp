// The serial access-control reader: its 34-byte frames, the record decode,
// new records logged once per device, and the history kept at the newest
// 1000 records.
#include <gtest/gtest.h>

#include "SMCardA.h"
#include "feeder_fixture.h"

using feeders::Item;
using vektest::Bytes;
using vektest::FakeSer;
using vektest::FromHex;
using vektest::Gbk;
using vektest::Hex;

namespace {

// The 0x1081 request of address 1.
const std::string kRequest = "7E 01 00 81 10 " + Hex(Bytes(26, 0)) + " 92 00 0D";

// A reply frame of address 1: record rec, card bytes, date and time words.
Bytes Reply(int rec, int card16, int cardHigh, int date, int time, int st = 1, int door = 2) {
    // Positions not set here (2, 27, 29 and 30) stay zero but are still summed. The arguments land
    // low byte first: rec 5 gives 05 00 00 in bytes 12 to 14. The constants are chosen so that
    // every decoded value can be recognised: 34 12 comes back as 4660, 0x55 as 85, 0x66 as 102,
    // and bytes 5 to 11 as 165 to 171.
    Bytes f(34, 0);
    f[0] = 0x7E;
    f[1] = 0x01;
    f[3] = 0x81;
    f[4] = 0x10;
    for (int i = 5; i <= 11; i++) f[i] = static_cast<uint8_t>(0xA0 + i);
    f[12] = static_cast<uint8_t>(rec);
    f[13] = static_cast<uint8_t>(rec >> 8);
    f[14] = static_cast<uint8_t>(rec >> 16);
    f[15] = 0x34;
    f[16] = 0x12;
    f[17] = static_cast<uint8_t>(card16);
    f[18] = static_cast<uint8_t>(card16 >> 8);
    f[19] = static_cast<uint8_t>(cardHigh);
    f[20] = static_cast<uint8_t>(st);
    f[21] = static_cast<uint8_t>(date);
    f[22] = static_cast<uint8_t>(date >> 8);
    f[23] = static_cast<uint8_t>(time);
    f[24] = static_cast<uint8_t>(time >> 8);
    f[25] = 0x55;
    f[26] = static_cast<uint8_t>(door);
    f[28] = 0x66;
    // The sum runs over bytes 1 to 30 and leaves out the start byte, the sum itself and the end
    // byte. It is stored low byte first. Any test that changes a byte afterwards gets a frame with
    // a wrong sum unless it sums again.
    unsigned sum = 0;
    for (int i = 1; i <= 30; i++) sum += f[i];
    f[31] = static_cast<uint8_t>(sum);
    f[32] = static_cast<uint8_t>(sum >> 8);
    f[33] = 0x0D;
    return f;
}

// The card number is put together in decimal: 7 * 100000 + 0x3039 (12345) = 712345. The date word
// 0x2C21 splits into 22, 1 and 1 (shifts of 9 and 5 bits), so 2022-01-01. The time word 0x5C1D
// splits into 11, 32 and 29 (shifts of 11 and 5 bits), and the seconds count in twos, so 11:32:58.
Bytes Good(int rec = 5) { return Reply(rec, 0x3039, 7, 0x2C21, 0x5C1D); }

std::string Values(CSMCardA& sm) {
    std::string s;
    for (int n = 1; n <= 17; n++) s += (n > 1 ? "," : "") + std::to_string(sm.DataVal(n));
    return s;
}

// Polls address 1 once with a wait of 0 against a scripted line. The request has to match
// kRequest, and the pending check makes sure the scripted exchange was used. Standard output is
// captured around the call, so each capture must be ended before the next one starts.
int PollReply(CSMCardA& sm, const Bytes& reply) {
    FakeSer ser;
    ser.expect(FromHex(kRequest), reply);
    testing::internal::CaptureStdout();
    const int r = sm.DataGet(&ser, 1, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0u, ser.pending());
    return r;
}

}  // namespace

TEST(CardA, RequestFrame) {
    CSMCardA sm;
    EXPECT_EQ(34, sm.CmdPack(1, 0x1081, nullptr, 0));
    EXPECT_EQ(kRequest, Hex(sm.m_cmd, 34));
    const unsigned char data[30] = {9, 8};
    // Address and command both go out low byte first: 0x0203 becomes 03 02 and 0x109D becomes 9D
    // 10. Only the 9 of the data is sent, so byte 6 stays 0 and not 8.
    sm.CmdPack(0x0203, 0x109D, data, 0);  // length 0 with data: one byte
    EXPECT_EQ("7E 03 02 9D 10 09 00", Hex(sm.m_cmd, 7));
    // Data starts at byte 5, so 26 bytes fill it up to byte 30. All 30 bytes would run over the
    // sum and the end byte, which is why byte 33 is checked.
    sm.CmdPack(1, 1, data, 30);  // at most 26 bytes
    EXPECT_EQ(0x0D, sm.m_cmd[33]);
    EXPECT_EQ(Gbk("ISMBase基类"), std::string(sm.GetNote())) << "no model text of its own";
}

TEST(CardA, RecordDecodeAndReplyChecks) {
    struct Case {
        const char* name;
        Bytes reply;
        int result;
        const char* values;
    } cases[] = {
        {"record 5: card 712345, 2022-01-01 11:32:58", Good(), 1,
         "5,712345,132514049,729146,1,4660,85,2,102,165,166,167,168,169,170,171,1"},
        {"33 bytes", [] { Bytes b = Good(); b.pop_back(); return b; }(), 0, "0"},
        {"a sum off by one", [] { Bytes b = Good(); b[31]++; return b; }(), 0, "0"},
        {"silence", Bytes(), 0, "0"},
    };
    // Each case gets a new object. In a shared one the record number of the good reply would still
    // be there, and the zero expected after a failed poll would not hold.
    for (const Case& c : cases) {
        CSMCardA sm;
        tagSMItem item = Item(51, 0xD01);
        sm.DoItem(&item, 0);
        EXPECT_EQ(c.result, PollReply(sm, c.reply)) << c.name;
        // The values text is compared only for a good reply. For the failing cases value 1 alone
        // is checked, so their "0" is never read.
        if (c.result)
            EXPECT_EQ(c.values, Values(sm)) << c.name;
        else
            EXPECT_EQ(0, sm.DataVal(1)) << c.name;
    }
    // Values 3 and 4 are packed this way: year, month and day, or hour, minute and second, with
    // the first part above bit 16 and the second above bit 8.
    EXPECT_EQ((2022 << 16) | (1 << 8) | 1, 132514049);
    EXPECT_EQ((11 << 16) | (32 << 8) | 58, 729146);
}

// As written, the failed reply is read into m_byRx: values 10 to 16 become
// whatever the line gave.
TEST(CardA, AFailedPollLeavesTheRawValues) {
    // All 17 values are compared after each failure, the raw ones 10 to 16 included. A reply that
    // fails its checks must therefore leave none of its bytes in them.
    CSMCardA sm;
    tagSMItem item = Item(51, 0xD01);
    sm.DoItem(&item, 0);
    ASSERT_EQ(1, PollReply(sm, Good()));
    const std::string before = Values(sm);
    // One byte short of a frame, so it fails on its length.
    Bytes noise(33, 0x11);
    EXPECT_EQ(0, PollReply(sm, noise));
    // Record 6 with byte 6 cleared after the sum was made, so the sum is 166 too high. Had any of
    // it been taken, value 1 would turn to 6 and value 11 from 166 to 0.
    Bytes badSum = Good(6);
    badSum[6] = 0x00;
    EXPECT_EQ(0, PollReply(sm, badSum));
    EXPECT_EQ(before, Values(sm));
    // The same rule for DoFunc, which reads its reply on the same object. The sum in this request
    // is 01 + 9D + 10 = AE.
    FakeSer ser;
    ser.expect(FromHex("7E 01 00 9D 10 " + Hex(Bytes(26, 0)) + " AE 00 0D"), noise);
    EXPECT_EQ(0, sm.DoFunc(&ser, 1, 0x109D, nullptr, 0));
    EXPECT_EQ(before, Values(sm));
}

TEST(CardA, DoFuncCommands) {
    CSMCardA sm;
    struct Case {
        int cmd;
        uint8_t byte5;
        int result;
    } cases[] = {{0x109D, 0, 1}, {0x109D, 1, 0}, {0x1090, 1, 1}};
    // The cases show when byte 5 of the reply counts: with 0x109D a 1 there means failure, while
    // 0x1090 succeeds with the same byte.
    for (const Case& c : cases) {
        FakeClock clock;
        Bytes reply = Reply(0, 0, 0, 0, 0);
        reply[5] = c.byte5;
        // Byte 5 was changed after Reply had summed the frame. Without a new sum the second case
        // would fail for the wrong reason and the third would not pass.
        unsigned sum = 0;
        for (int i = 1; i <= 30; i++) sum += reply[i];
        reply[31] = static_cast<uint8_t>(sum);
        reply[32] = static_cast<uint8_t>(sum >> 8);
        FakeSer line;
        unsigned char req[34];
        // The expected request comes from CmdPack itself and is copied out of m_cmd before DoFunc
        // runs. This test thus checks that DoFunc sends what CmdPack builds; the bytes as such are
        // pinned in RequestFrame.
        sm.CmdPack(1, c.cmd, nullptr, 0);
        memcpy(req, sm.m_cmd, 34);
        line.expect(Bytes(req, req + 34), reply);
        EXPECT_EQ(c.result, sm.DoFunc(&line, 1, c.cmd, nullptr, 0)) << std::hex << c.cmd;
        // Each command sleeps exactly once, for 100, whether it succeeds or not.
        EXPECT_EQ((std::vector<int>{100}), clock.sleeps());
    }
    // With the port closed the result is 0, and no exchange is scripted.
    FakeSer closed;
    closed.setOpen(false);
    EXPECT_EQ(0, sm.DoFunc(&closed, 1, 0x1081, nullptr, 0));
}

TEST(CardA, WaitOnlyAbove200) {
    // 200 is the last wait that is skipped; 201 is slept in full, not just the part above 200.
    for (int wait : {0, 200, 201}) {
        FakeClock clock;
        CSMCardA sm;
        FakeSer ser;
        ser.expect(FromHex(kRequest), Good());
        testing::internal::CaptureStdout();
        EXPECT_EQ(1, sm.DataGet(&ser, 1, wait));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(wait > 200 ? std::vector<int>{wait} : std::vector<int>{}, clock.sleeps());
    }
}

class CardADb : public feeders::DriverDb<CSMCardA> {
protected:
    CardADb() : DriverDb(51, 0xD01) {}
    // A non-null almBits tells DataUpd that the poll brought data. NoDataKeepsTheRecord passes
    // null instead and gets State 2.
    int Store(int flags = 0) {
        int almBits[1] = {0};
        return sm.DataUpd(flags, almBits, nullptr, -1, fx.his());
    }
};

TEST_F(CardADb, RegistrationRows) {
    EXPECT_EQ(feeders::GbkRows({{"3328", "3329", "CardA ISMBase基类", "485接口..."}}),
              fx.dbRows("select * from tbSMType"));
    EXPECT_EQ(feeders::GbkRows({
                  {"3328", "0", "1", "CardId", "1", "卡号", "0", "1", "0", "0",
                   "卡ID|允许卡ID范围 小值", "0", "卡ID|允许卡ID范围 大值", "0", ""},
                  {"3328", "0", "17", "CardFound", "1", "进出", "0", "1", "1", "0", "1有人进出", "0",
                   "", "0", ""},
              }),
              fx.dbRows(feeders::kDefCols));
    // The end-to-end test creates tbCardLog by hand with these same columns, so a change here has
    // to be made there too.
    EXPECT_EQ("DID,SID,Type,Port,Addr,DateUpd,State,SnapID,Rec,Card,Door,St,LogDate,LogImg",
              fx.hisStr("select group_concat(name) from pragma_table_info('tbCardLog')"));
}

TEST_F(CardADb, ANewRecordIsLoggedOnce) {
    // Poll, then store: the poll raises value 17 when the record number is new, and the store logs
    // the record and clears the value again.
    ASSERT_EQ(1, PollReply(sm, Good()));
    EXPECT_EQ(1, Store());
    EXPECT_EQ("0|5|712345|2|1|2022-01-01 11:32:58", Row("State,Rec,Card,Door,St,LogDate", "tbCardLog"));
    EXPECT_EQ("51|0|0|5|712345|2|1|2022-01-01 11:32:58",
              LastHis("SID,State,SnapID,Rec,Card,Door,St,LogDate", "tbCardLog"));
    EXPECT_EQ(Hex(Gbk("正常")), Hex(Brief()));
    EXPECT_EQ(0, sm.DataVal(17)) << "cleared by the store";

    // The same record once more: value 17 stays 0, so the store adds no history row even with the
    // alarm flag, which changes only the brief text and its St.
    ASSERT_EQ(1, PollReply(sm, Good()));
    EXPECT_EQ(0, sm.DataVal(17));
    EXPECT_EQ(1, Store(SM_UPD_ALARM));
    EXPECT_EQ(1, fx.hisInt("select count(*) from tbCardLog"));
    EXPECT_EQ(Hex(Gbk("有开门")), Hex(Brief()));
    EXPECT_EQ("1", fx.dbStr("select St from tbSMBrief where SID=51"));

    // A new number with a time already logged is not logged again.
    ASSERT_EQ(1, PollReply(sm, Good(6)));
    EXPECT_EQ(1, sm.DataVal(17));
    EXPECT_EQ(1, Store());
    EXPECT_EQ(1, fx.hisInt("select count(*) from tbCardLog"));
    // The live row moves on to record 6 although the history did not grow.
    EXPECT_EQ("6", Row("Rec", "tbCardLog"));
}

// As written, the history holds one record per time stamp, whichever
// reader logged it, and a driver object compares every reader's record
// number with the last reader's.
TEST_F(CardADb, TwoReadersOfTheSameSecondBothKeepTheirRecords) {
    tagSMItem other = feeders::Item(52, 0xD02, 0, 2);
    ASSERT_EQ(0, HostDeviceRow(fx.db(), other.SID, other.Type));
    ASSERT_EQ(1, sm.ChkDb(&other));
    // One driver object serves both readers, and DoItem switches it before each poll. The numbers
    // arrive as 5, 9, 5, 9, so each differs from the one polled just before. Value 17 is still 0
    // in the second turn, which holds only if the last number is kept for each device.
    for (int turn = 0; turn < 2; turn++) {
        sm.DoItem(&item, 0);
        ASSERT_EQ(1, PollReply(sm, Good(5)));
        EXPECT_EQ(turn == 0 ? 1 : 0, sm.DataVal(17)) << turn;
        EXPECT_EQ(1, Store());
        sm.DoItem(&other, 0);
        ASSERT_EQ(1, PollReply(sm, Good(9)));
        EXPECT_EQ(turn == 0 ? 1 : 0, sm.DataVal(17)) << turn;
        EXPECT_EQ(1, Store());
    }
    // Both records carry the same time stamp, so a check for logged times that ignored the SID
    // would have dropped the second one.
    EXPECT_EQ((vektest::Rows{{"51", "5"}, {"52", "9"}}),
              fx.hisRows("select SID,Rec from tbCardLog order by DID"));
    EXPECT_EQ("9|2022-01-01 11:32:58",
              feeders::Joined(fx.dbRows("select Rec,LogDate from tbCardLog where SID=52")));
}

// As written, rows of one DateUpd second are trimmed in no defined order,
// so the newest may go.
TEST_F(CardADb, TheHistoryIsTrimmedToTheNewest1000Above1500) {
    // 1501 rows is the smallest count above the limit. All share one DateUpd, so only the order of
    // insertion tells old from new, and Rec follows it. The 'x' texts in LogDate keep these rows
    // apart from the record logged below.
    std::string rows;
    for (int i = 0; i < 1501; i++)
        rows += std::string(i ? "," : "") + "(51,'2022-01-01 00:00:00',0,0," + std::to_string(i) +
                ",0,0,0,'x" + std::to_string(i) + "')";
    vektest::RawExec(fx.hisPath(),
                     "insert into tbCardLog(SID,DateUpd,State,SnapID,Rec,Card,Door,St,LogDate) "
                     "values" + rows);
    ASSERT_EQ(1, PollReply(sm, Good()));
    EXPECT_EQ(1, Store());
    // The trim comes before the insert: 1501 rows are cut to 1000, Rec 501 to 1500, and the new
    // record makes 1001. Trimming after the insert would leave 1000.
    EXPECT_EQ(1001, fx.hisInt("select count(*) from tbCardLog"));
    EXPECT_EQ(501, fx.hisInt("select min(Rec) from tbCardLog where SID=51 and LogDate like 'x%'"));
    EXPECT_EQ(1500, fx.hisInt("select max(Rec) from tbCardLog where LogDate like 'x%'"));
    EXPECT_EQ(1, fx.hisInt("select count(*) from tbCardLog where LogDate='2022-01-01 11:32:58'"));
}

TEST_F(CardADb, NoDataKeepsTheRecord) {
    ASSERT_EQ(1, PollReply(sm, Good()));
    EXPECT_EQ(1, Store());
    // A null almBits stands for a poll without data. The store still returns 1 and sets State 2,
    // but the record stays in the row and the history does not grow.
    EXPECT_EQ(1, sm.DataUpd(0, nullptr, nullptr, -1, fx.his()));
    EXPECT_EQ("2|5|712345", Row("State,Rec,Card", "tbCardLog"));
    EXPECT_EQ(1, fx.hisInt("select count(*) from tbCardLog"));
    EXPECT_EQ("2", SubSysState());
}
