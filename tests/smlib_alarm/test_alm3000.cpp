// The alarm-module driver: the stored number and texts, the actions and
// what each returns, the port wrappers' retry, and its rows.
#include <gtest/gtest.h>

#include <string>

#include "SMRmt.h"
#include "alarm_fixture.h"

using almtest::Frame;
using almtest::Text;
using vektest::Bytes;
using vektest::Gbk;

namespace {

class Alm3000 : public almtest::ModuleLine {
protected:
    // The length argument is always 0, so the driver has to find the end of a text by its NUL. The
    // cast is there because DoFunc takes a plain void pointer.
    int Do(int cmd, const char* data = nullptr) {
        return sm.DoFunc(&ser, 1, cmd, const_cast<char*>(data), 0);
    }
};

// Runs the driver against databases with its own device, SID 31 of type 0xA00, instead of on the
// line fixture.
class Alm3000Db : public feeders::DriverDb<CSMAlm3000> {
protected:
    Alm3000Db() : DriverDb(31, 0xA00) {}
};

}  // namespace

// Command 31 puts 86 in front unless the number already starts with it, and command 51 stores the
// number as given. Both return the stored length. The last case is the longest that fits: 2 + 13
// digits = 15.
TEST_F(Alm3000, NumberGetsTheCountryCode) {
    struct Case {
        int cmd;
        const char* data;
        int result;
        const char* stored;
    } cases[] = {
        {31, "12345", 7, "8612345"},
        {31, "8613800138000", 13, "8613800138000"},
        {31, "", 2, "86"},
        {51, "12345", 5, "12345"},
        {31, "1234567890123", 15, "861234567890123"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, Do(c.cmd, c.data)) << c.data;
        EXPECT_STREQ(c.stored, sm.m_strNum) << c.data;
    }
}

// A number that does not fit its 15 characters is refused whole: cut, it
// would be someone else's.
TEST_F(Alm3000, NumberThatDoesNotFitIsRefusedAndTheOldOneKept) {
    // A known number is stored first so that a refusal can be told from an overwrite. Null data
    // counts as a refusal too, and the old number stays.
    ASSERT_EQ(7, Do(31, "12345"));
    struct Case {
        int cmd;
        const char* data;
    } refused[] = {
        {31, "12345678901234"},    // 86 + 14 digits
        {51, "1234567890123456"},  // 16 digits
        {31, nullptr},
        {51, nullptr},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(0, Do(c.cmd, c.data)) << (c.data ? c.data : "NULL");
        EXPECT_STREQ("8612345", sm.m_strNum);
    }
    EXPECT_EQ(0u, ser.writes().size());
}

// Texts are cut where numbers are refused: 600 characters become 511 for command 32 and 255 for
// command 33. Command 52 fills the same message buffer as 32, and null data leaves its text in
// place.
TEST_F(Alm3000, TextsAreCutToTheirBuffers) {
    const std::string longText(600, 'a');
    EXPECT_EQ(511, Do(32, longText.c_str()));
    EXPECT_EQ(255, Do(33, longText.c_str()));
    EXPECT_EQ(3, Do(52, "abc"));
    EXPECT_STREQ("abc", sm.m_strSms);
    EXPECT_EQ(0, Do(32, nullptr));
    EXPECT_STREQ("abc", sm.m_strSms);
}

TEST_F(Alm3000, ActionsNeedAnOpenPort) {
    // With a number stored, a missing one can't be the reason for the zeros below. The relay
    // commands give 0 on a closed port as well, so their 0 does not by itself mean that the module
    // answered.
    ASSERT_EQ(7, Do(31, "12345"));
    ser.setOpen(false);
    for (int cmd : {10, 11, 20, 30, 34, 35, 36, 50, 53})
        EXPECT_EQ(0, Do(cmd, cmd == 20 || cmd == 35 ? "x" : nullptr)) << cmd;
    EXPECT_EQ(0, sm.DoFunc(nullptr, 1, 34, nullptr, 0));
    EXPECT_EQ(0u, ser.writes().size());
    EXPECT_EQ(0u, ser.timeouts().size());
}

TEST_F(Alm3000, MessageAndCallGoWithTheStoredTexts) {
    ASSERT_EQ(7, Do(31, "12345"));
    ASSERT_EQ(2, Do(32, "hi"));
    // The data of a 0x11 frame is the number and the text, each with its own NUL, so the module
    // can tell where one ends and the other starts.
    Bytes sms = Text("8612345");
    const Bytes t = Text("hi");
    sms.insert(sms.end(), t.begin(), t.end());
    ser.expect(Frame(0x11, sms), Frame(0x11, "00"));
    EXPECT_EQ(1, Do(34));
    ser.expect(Frame(0x11, sms), "");
    EXPECT_EQ(0, Do(34)) << "no acknowledgement";

    Bytes other = Text("8612345");
    const Bytes yo = Text("yo");
    other.insert(other.end(), yo.begin(), yo.end());
    ser.expect(Frame(0x11, other), Frame(0x11, "00"));
    // Command 35 replaces the stored message before sending it, and the speech test below then
    // uses "yo". With null data it sends nothing and returns 0.
    EXPECT_EQ(1, Do(35, "yo"));
    EXPECT_STREQ("yo", sm.m_strSms);
    EXPECT_EQ(0, Do(35, nullptr));

    // Command 53 first sends the stored text in a 0x04 frame and then dials the stored number with
    // 0x21. The script is in that order, so calling before the text is loaded would fail.
    ser.expect(Frame(0x04, Text("yo")), Frame(0x04))
        .expect(Frame(0x21, Text("8612345")), Frame(0x21));
    EXPECT_EQ(1, Do(53));
    EXPECT_EQ(0u, ser.pending());

    // The data would be 7 + 1 + 508 + 1 = 517 bytes. No frame is scripted because the driver has
    // to refuse before it writes.
    std::string big(508, 'b');
    ASSERT_EQ(508, Do(32, big.c_str()));
    EXPECT_EQ(0, Do(34)) << "number, text and NULs beyond 508 bytes";
}

// Relay and local speech say whether the module acknowledged: 0 when it
// did, -1 when it did not.
TEST_F(Alm3000, RelayAndLocalSpeechReportTheAcknowledgement) {
    // The relay's first data byte is Param1 less one, with 0 staying 0: 2 gives 01 and 0 gives 00.
    // The second byte is 1 for command 11 and 0 for 10. The first request is spelled out as bytes,
    // which checks the frame helper as well: 32 ^ 01 ^ 01 = 32.
    struct Case {
        const char* name;
        int param1;
        int cmd;
        const char* data;
        std::string request;
        std::string reply;
        int result;
    } cases[] = {
        {"11, Param1 2, acknowledged", 2, 11, nullptr, "AA 00 02 32 01 01 32 55", Frame(0x32), 0},
        {"10, Param1 2", 2, 10, nullptr, Frame(0x32, "01 00"), Frame(0x32), 0},
        {"11, Param1 0", 0, 11, nullptr, Frame(0x32, "00 01"), Frame(0x32), 0},
        {"11, silent", 2, 11, nullptr, Frame(0x32, "01 01"), "", -1},
        {"11, wrong CMD", 2, 11, nullptr, Frame(0x32, "01 01"), Frame(0x33), -1},
        {"20, acknowledged", 0, 20, "hello", Frame(0x04, Text("hello")), Frame(0x04), 0},
        {"20, text refused", 0, 20, "hello", Frame(0x04, Text("hello")), Frame(0x04, "01"), -1},
    };
    for (const Case& c : cases) {
        // The driver keeps a pointer to the record, so the change takes effect without another
        // DoItem call, and the record has to outlive its selection.
        item.Param1 = c.param1;
        ser.expect(c.request, c.reply);
        // Once the text is accepted, a 0x31 frame follows to start the speech. After a refused
        // text nothing more may be sent, and an unscripted write would show.
        if (c.cmd == 20 && c.result == 0) ser.expect(Frame(0x31), Frame(0x31));
        EXPECT_EQ(c.result, Do(c.cmd, c.data)) << c.name;
        EXPECT_EQ(0u, ser.pending()) << c.name;
    }
}

TEST_F(Alm3000, LocalSpeechWithoutTextSendsNothing) {
    EXPECT_EQ(0, Do(20, nullptr));
    EXPECT_EQ(0u, ser.writes().size());
}

// Without data both commands ask for the status with 0x02. Command 30 looks at the second byte,
// where 0F gives 0 and the other values tried give 1. Command 50 looks at the third: 1 gives 2, 0
// gives 1 and 2 gives 0.
TEST_F(Alm3000, GsmAndLineTestsReadTheStatus) {
    struct Case {
        int cmd;
        const char* status;
        int result;
    } cases[] = {
        {30, "00 0F 00 00", 0}, {30, "00 0E 00 00", 1}, {30, "00 00 00 00", 1},
        {50, "00 00 01 00", 2}, {50, "00 00 00 00", 1}, {50, "00 00 02 00", 0},
    };
    for (const Case& c : cases) {
        ser.expect(Frame(0x02), Frame(0x02, c.status));
        EXPECT_EQ(c.result, Do(c.cmd)) << c.cmd << " " << c.status;
    }
    ser.expect(Frame(0x02), "");
    EXPECT_EQ(0, Do(30)) << "no status";
    // Given "reset", the same commands send 0x10 or 0x20 instead of asking for the status, and
    // return 1 or 0 for acknowledged or not.
    ser.expect(Frame(0x10), Frame(0x10));
    EXPECT_EQ(1, Do(30, "reset"));
    ser.expect(Frame(0x20), "");
    EXPECT_EQ(0, Do(50, "reset"));
    EXPECT_EQ(0u, ser.pending());
}

// Command 36 only passes the pair 10 and 1000 to the port and writes no frame. It returns 0 just
// as the unknown command 99 does, so the result doesn't tell them apart.
TEST_F(Alm3000, TimeoutCommandSetsThePortsTimeouts) {
    EXPECT_EQ(0, Do(36));
    ASSERT_EQ(1u, ser.timeouts().size());
    EXPECT_EQ(std::make_pair(10, 1000), ser.timeouts()[0]);
    EXPECT_EQ(0, Do(99));
    EXPECT_EQ(0u, ser.writes().size());
}

// A failed write is tried once more on the reopened channel, and that try
// decides.
TEST_F(Alm3000, TheRetriedWriteIsTheOneJudged) {
    ASSERT_EQ(7, Do(31, "12345"));
    ASSERT_EQ(2, Do(32, "hi"));
    Bytes sms = Text("8612345");
    const Bytes t = Text("hi");
    sms.insert(sms.end(), t.begin(), t.end());
    // The first write fails, the channel is closed once, and the same frame is sent again whole.
    // The result follows the second write, so the earlier failure leaves no trace in it.
    ser.failWrite(Frame(0x11, sms)).expect(Frame(0x11, sms), Frame(0x11, "00"));
    EXPECT_EQ(1, Do(34)) << "the second write went whole";
    EXPECT_EQ(1, ser.closes());
    // Here the second write stops after 5 bytes. There is no third try, and the command returns 0.
    ser.failWrite(Frame(0x11, sms)).failWrite(Frame(0x11, sms), 5);
    EXPECT_EQ(0, Do(34)) << "a short second write";
    EXPECT_EQ(0u, ser.pending());
}

// The layer asks for exactly 3 and then LEN + 3 bytes; a reply that comes
// in pieces is still one reply.
TEST_F(Alm3000, ReplyInPiecesIsOneReply) {
    // Put together, the reply is AA 00 01 06 17 11 55. The first read takes AA 00 01, which gives
    // LEN = 1, and the second needs 1 + 3 = 4 bytes: command, data, check and end. The check byte
    // is 06 ^ 17 = 11.
    ser.expect(Frame(0x06), "AA").andReply("00 01 06").andReply("17 11").andReply("55");
    unsigned char q = 0;
    EXPECT_EQ(0, rmt_get_sig_qty(&q));
    EXPECT_EQ(0x17, q);
    ser.expect(Frame(0x06), "AA 00");
    // In the rmt_ layer 0 is success and 1 is failure, the reverse of what most driver commands
    // return.
    EXPECT_EQ(1, rmt_get_sig_qty(&q)) << "silence after a piece";
}

// DataGet only reports whether the port is open. Data is null although DataSize says 2, so a
// caller has to test the pointer before copying that many bytes.
TEST_F(Alm3000, PollsNothing) {
    EXPECT_EQ(1, sm.DataGet(&ser, 1, 0));
    EXPECT_EQ(0u, ser.writes().size());
    ser.setOpen(false);
    EXPECT_EQ(0, sm.DataGet(&ser, 1, 0));
    EXPECT_EQ(0, sm.DataGet(nullptr, 1, 0));
    EXPECT_EQ(0, sm.DataVal(1));
    EXPECT_EQ(0, sm.DataVal(2));
    EXPECT_EQ(-1, sm.DataVal(3));
    EXPECT_EQ(nullptr, sm.Data());
    EXPECT_EQ(2, sm.DataSize());
    EXPECT_EQ(31, sm.GetMask());
    EXPECT_STREQ("VEK3000", sm.GetNote());
}

TEST_F(Alm3000Db, TableInTheCurrentDatabaseOnlyAndItsRowsUntouched) {
    EXPECT_EQ("-1", Row("State", "tbAlarm"));
    EXPECT_EQ("0", fx.hisStr("select count(*) from sqlite_master where name='tbAlarm'"));
    EXPECT_EQ(
        Gbk("VEK3000|232接口,支持短信 彩信 电话等|2560"),
        feeders::Joined(fx.dbRows("select Name,Remark,GrpType from tbSMType where Type=2560")));
    EXPECT_EQ(Gbk("2560|0|1|Signal|1|信号强度|0|1|0|2|最弱|可发出短信最弱强度|0||0|"),
              feeders::Joined(fx.dbRows(feeders::kDefCols)));
    // DateUpd is part of the comparison, so a store that rewrote the same values with a new time
    // would be noticed too.
    const std::string before = Row("DateUpd,State,SnapID", "tbAlarm") + Brief() + SubSysState();
    int bits[2] = {1, 0};
    // An alarm flag and a set bit are passed in, which would change the state in a driver that
    // stores. This one returns 1 and leaves its row, the brief and the subsystem state as they
    // were.
    EXPECT_EQ(1, sm.DataUpd(1, bits, nullptr, -1, fx.his()));
    EXPECT_EQ(before, Row("DateUpd,State,SnapID", "tbAlarm") + Brief() + SubSysState());
}
