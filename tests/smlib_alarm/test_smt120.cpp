// The GSM/PSTN dialer: its request lines, the reply lines, the busy
// windows on the fake clock, the stored number and texts, and its row.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SMAlmSMT120.h"
#include "SMClock.h"
#include "feeder_fixture.h"

using vektest::Bytes;
using vektest::FakeSer;

namespace {

// Runs the dialer driver against scripted lines, with time moving only when a test calls Pass.
// Dialer builds the driver inside its start-up window; DialerIdle waits out the 20 s and uses up
// the two echo lines, so its tests script only the lines they are about. Numbers and texts stay in
// the driver between calls, so a test stores them with commands 31 and 32 before the actions that
// send them. The last fixture works on a database instead and compares stored rows.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
const char kOk[] = "OK\r\r\n";

class Dialer : public ::testing::Test {
protected:
    Dialer() : item(feeders::Item(40, 0xA08)) {
        item.pSer = &ser;
        sm.DoItem(&item, 0);
    }
    // The two init lines once, before the first command that needs them.
    void Init() {
        // Command 30 sends no line of its own, so only the two init lines are scripted. It returns
        // 1 only when the driver is idle, so a caller must have passed the start-up window first.
        ser.expect(B("echo(0)\r\n"), B(kOk)).expect(B("echo(0)\r\n"), B(kOk));
        ASSERT_EQ(1, Do(30)) << "idle once the start-up window is over";
        ser.clearRecords();
    }
    // The cast is there because DoFunc takes a plain char pointer. Command 90 writes through it,
    // so that command needs a writable buffer here and never a literal.
    int Do(int cmd, const char* data = nullptr, int len = 0) {
        return sm.DoFunc(&ser, 1, cmd, const_cast<char*>(data), len);
    }
    void Pass(int seconds) { SMSleepMs(seconds * 1000); }
    std::string Written() {
        const Bytes w = ser.written();
        return std::string(w.begin(), w.end());
    }

    // Must stand before sm: the start-up window counts from the driver's construction, which has
    // to see the fake clock.
    FakeClock clock;
    FakeSer ser;
    CSMAlmSMT120 sm;
    tagSMItem item;
};

class DialerIdle : public Dialer {
protected:
    void SetUp() override {
        Pass(20);
        Init();
    }
};

}  // namespace

TEST_F(DialerIdle, ActionsSendTheirLines) {
    ASSERT_EQ(11, Do(31, "13800138000"));
    ASSERT_EQ(5, Do(32, "fire!"));
    struct Case {
        int cmd;
        // Selects the kind of call for command 53: 0 gives rf_call and 1 gives line_call.
        int param1;
        const char* data;
        // Command 20 takes this many bytes, but command 35 reads its text up to the NUL: smoke
        // goes out whole with a length of 0.
        int len;
        const char* line;
    } cases[] = {
        {34, 0, nullptr, 0, "send_sms(\"13800138000\",\"fire!\")\r\n"},
        {53, 0, nullptr, 0, "rf_call(\"13800138000\",\"fire!\")\r\n"},
        {53, 1, nullptr, 0, "line_call(\"13800138000\",\"fire!\")\r\n"},
        {10, 0, nullptr, 0, "set_buzzer(0)\r\n"},
        {11, 0, nullptr, 0, "set_buzzer(1)\r\n"},
        {59, 0, nullptr, 0, "device_reset()\r\n"},
        {20, 0, "hello", 5, "tts_play(\"hello\", 2)\r\n"},
        {35, 0, "smoke", 0, "send_sms(\"13800138000\",\"smoke\")\r\n"},
    };
    for (const Case& c : cases) {
        ser.clearRecords();
        // DoItem ran once, in the constructor; the driver sees the new value because it reads the
        // item it was given then.
        item.Param1 = c.param1;
        ser.expect(B(c.line), B(kOk));
        EXPECT_EQ(1, Do(c.cmd, c.data, c.len)) << c.line;
        EXPECT_EQ(0u, ser.pending()) << c.line;
    }
    // Command 35 does not only send its text, it also keeps it.
    EXPECT_EQ("smoke", sm.m_strSms);
}

TEST_F(Dialer, FirstCommandInitialisesTwiceOnly) {
    ser.expect(B("echo(0)\r\n"), B(kOk))
        .expect(B("echo(0)\r\n"), B(kOk))
        .expect(B("set_buzzer(0)\r\n"), B(kOk))
        .expect(B("set_buzzer(1)\r\n"), B(kOk));
    // No time has passed since construction: the start-up window makes the driver report busy, but
    // does not hold back commands.
    EXPECT_EQ(1, Do(10));
    EXPECT_EQ(1, Do(11));
    EXPECT_EQ(0u, ser.pending());
}

TEST_F(Dialer, UnreadMessagesNeedNoInitialisation) {
    char buf[16];
    memset(buf, 0, sizeof buf);
    ser.expect(B("get_sms_unread()\r\n"), B("2\r\r\nOK\r\r\n"));
    // The raw reply is handed over with its line ends and its OK: 4 bytes for the first line and 5
    // for the second make 9.
    EXPECT_EQ(9, Do(90, buf, sizeof buf));
    EXPECT_EQ(std::string("2\r\r\nOK\r\r\n"), buf);
    // Sixteen bytes arrive for a stated length of 4, and the rest must not be copied.
    ser.expect(B("get_sms_unread()\r\n"), B("0123456789ABCDEF"));
    EXPECT_EQ(4, Do(90, buf, 4)) << "no more than the buffer's length";
    EXPECT_EQ(0u, ser.pending());
}

TEST_F(Dialer, UnreadWithoutABufferSendsNothing) {
    char buf[4];
    EXPECT_EQ(0, Do(90, nullptr, 4));
    EXPECT_EQ(0, Do(90, buf, 0));
    // A negative length is turned away like zero, before anything is written to the line.
    EXPECT_EQ(0, Do(90, buf, -1));
    EXPECT_EQ(0u, ser.writes().size());
}

TEST_F(DialerIdle, RepliesAreLinesEndedByCrCrLf) {
    struct Case {
        const char* name;
        std::string reply;
        int result;
        int signal;
    } cases[] = {
        {"23 and OK", "23\r\r\nOK\r\r\n", 1, 23},
        {"empty lines are skipped", "\r\r\n7\r\r\n\r\r\nOK\r\r\n", 1, 7},
        {"OK without its end", "23\r\r\nOK", 0, 7},
        {"last line not OK", "23\r\r\nERROR\r\r\n", 0, 7},
        {"CR LF alone ends no line", "23\r\nOK\r\n", 0, 7},
        {"silence", "", 0, 7},
        {"no number first", "x\r\r\nOK\r\r\n", 0, 7},
        {"a number too long to be one", "12345678901\r\r\nOK\r\r\n", 0, 7},
    };
    // The order of the cases matters: the second one sets the signal to 7, and the failing ones
    // after it must leave that 7 standing.
    for (const Case& c : cases) {
        ser.expect(B("csq()\r\n"), B(c.reply));
        EXPECT_EQ(c.result, sm.csq(&ser)) << c.name;
        EXPECT_EQ(c.signal, sm.m_nSignal) << c.name;
        EXPECT_EQ(c.signal, sm.DataVal(1)) << c.name;
    }
    // Index 1 is the signal; an index without a value gives -1.
    EXPECT_EQ(-1, sm.DataVal(2));
}

TEST_F(DialerIdle, PollReadsSignalAndBuzzer) {
    ser.expect(B("csq()\r\n"), B("19\r\r\nOK\r\r\n"))
        .expect(B("get_buzzer()\r\n"), B("1\r\r\nOK\r\r\n"));
    EXPECT_EQ(1, sm.DataGet(&ser, 1, 0));
    EXPECT_EQ(19, sm.m_nSignal);
    EXPECT_EQ(1, sm.m_nBuzzer);
    // With the port closed the poll reports 0, and no reply is scripted for it.
    ser.setOpen(false);
    EXPECT_EQ(0, sm.DataGet(&ser, 1, 0));
}

TEST_F(Dialer, BusyWindowsFollowEachAction) {
    EXPECT_EQ(0, Do(30)) << "at construction";
    Pass(19);
    EXPECT_EQ(0, Do(40)) << "19 s after construction";
    Pass(1);
    EXPECT_EQ(1, Do(50)) << "20 s after construction";
    struct Case {
        int cmd;
        const char* reply;
        // Seconds during which the driver reports busy after the command. Silence and ERROR open
        // the same window as OK, so a failed action blocks just as long.
        int window;
    } cases[] = {
        {34, kOk, 15}, {34, "", 15}, {53, kOk, 45}, {53, "ERROR\r\r\n", 45},
        {11, kOk, 5},  {59, kOk, 5}, {20, kOk, 5},
    };
    ASSERT_EQ(3, Do(31, "110"));
    for (const Case& c : cases) {
        // Queued without an expected request, as this test is about time and not about the lines
        // sent.
        if (*c.reply) ser.reply(B(c.reply));
        Do(c.cmd, "t", 1);
        // For command 34 this stops at 14 s, where the answer must still be 0; one second more
        // reaches 15 s and gives 1.
        Pass(c.window - 1);
        EXPECT_EQ(0, Do(30)) << c.cmd << " " << c.window - 1 << " s later";
        Pass(1);
        EXPECT_EQ(1, Do(36)) << c.cmd << " " << c.window << " s later";
    }
    EXPECT_EQ(std::make_pair(10, 1000), ser.timeouts().back());
}

// Numbers are digits only, and a text never ends its argument or its line:
// a text can put no second request on the line.
TEST_F(DialerIdle, NoTextCanInjectASecondRequest) {
    EXPECT_EQ(0, Do(31, "110\",\"x\")\r\nline_call(\"999")) << "a number with more than digits";
    // The plus sign alone is enough for a refusal.
    EXPECT_EQ(0, Do(51, "+8613800138000"));
    EXPECT_EQ(0, Do(31, nullptr));
    // The refused numbers left nothing behind in the driver.
    EXPECT_EQ("", sm.m_strNum);
    ASSERT_EQ(3, Do(31, "110"));
    const std::string gbkBackslash = "\x81\x5C";
    // Characters are replaced one for one: a double quote becomes a single quote, and CR and LF
    // become a space each, so a CR LF pair leaves two spaces.
    struct Case {
        int cmd;
        const char* text;
        const char* line;
    } cases[] = {
        {35, "a\")\r\nline_call(\"119\",\"b", "send_sms(\"110\",\"a')  line_call('119','b\")\r\n"},
        {35, "x\ry\nz", "send_sms(\"110\",\"x y z\")\r\n"},
        {20, "q\", 2)\r\nreset(", "tts_play(\"q', 2)  reset(\", 2)\r\n"},
    };
    for (const Case& c : cases) {
        ser.clearRecords();
        ser.expect(B(c.line), B(kOk));
        EXPECT_EQ(1, Do(c.cmd, c.text, static_cast<int>(strlen(c.text)))) << c.line;
        const std::string w = Written();
        // The first CR or LF on the wire must be the pair that closes the line, at its last two
        // positions.
        EXPECT_EQ(w.size() - 2, w.find_first_of("\r\n")) << "one line on the wire: " << w;
    }
    ser.clearRecords();
    // In the pair 81 5C the second byte is half of a GBK character, so replacing 0x5C would
    // corrupt the text. The lone 5C at the end passes unchanged too.
    const std::string gbk = "\xCA\xFD" + gbkBackslash + "\x5C";
    ser.expect(B("send_sms(\"110\",\"" + gbk + "\")\r\n"), B(kOk));
    EXPECT_EQ(1, Do(35, gbk.c_str())) << "0x5C is left alone";
}

TEST_F(DialerIdle, LocalSpeechTakesLenBytesAndLeavesTheBufferAlone) {
    char buf[5] = {'h', 'e', 'l', 'l', 'o'};  // no NUL
    ser.expect(B("tts_play(\"hel\", 2)\r\n"), B(kOk));
    EXPECT_EQ(1, Do(20, buf, 3));
    ser.expect(B("tts_play(\"hello\", 2)\r\n"), B(kOk));
    EXPECT_EQ(1, Do(20, buf, 5));
    // The buffer has no room for a NUL: one put at the given length would overwrite a letter at 3
    // and land outside the array at 5.
    EXPECT_EQ(0, memcmp(buf, "hello", 5));
    EXPECT_EQ(0, Do(20, nullptr, 5));
    EXPECT_EQ(0u, ser.pending());
}

TEST_F(DialerIdle, ShortWriteFailsAndClosedPortDoesNothing) {
    ASSERT_EQ(3, Do(31, "110"));
    // The line takes only 4 bytes of this request, and the command must then report 0.
    ser.failWrite(vektest::Hex(B("send_sms(\"110\",\"\")\r\n")), 4);
    EXPECT_EQ(0, Do(34));
    ser.setOpen(false);
    // The list mixes actions, busy queries and the unread request; with the port closed they all
    // give 0.
    for (int cmd : {10, 11, 20, 30, 34, 35, 36, 53, 59, 90}) EXPECT_EQ(0, Do(cmd, "x", 1)) << cmd;
    EXPECT_EQ(2, Do(32, "ok")) << "setters need no channel";
    EXPECT_EQ(0u, ser.pending());
}

namespace {

class DialerDb : public feeders::DriverDb<CSMAlmSMT120> {
protected:
    // 0xA08 is 2568, the Type looked up in tbSMType below.
    DialerDb() : DriverDb(41, 0xA08) {}
};

}  // namespace

// The signal goes into the device's tbAlarm row, which ChkDb made (the
// host's tbAlmGsm is made by no part of the system), and a history row.
TEST_F(DialerDb, SignalIsStoredInTheAlarmRow) {
    // State before the first update.
    EXPECT_EQ("-1", Row("State", "tbAlarm"));
    EXPECT_EQ("1", fx.hisStr("select count(*) from sqlite_master where name='tbAlarm'"));
    EXPECT_EQ(
        vektest::Gbk("VEK-ALM SMT-120|232接口,支持短信 彩信 电话等|2560"),
        feeders::Joined(fx.dbRows("select Name,Remark,GrpType from tbSMType where Type=2568")));
    sm.m_nSignal = 21;
    int bits[1] = {3};
    int snap = 9;
    // A null snap stores 0 as SnapID. Null bits stand for a device without data: State and iSignal
    // become 2 and Signal 0, although m_nSignal still holds 21.
    struct Case {
        int flags;
        int* bits;
        int* snap;
        const char* row;
    } cases[] = {
        {0, bits, nullptr, "0|0|21|1"},
        {0x11, bits, &snap, "1|9|21|1"},
        {0, nullptr, nullptr, "2|0|0|2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(1, sm.DataUpd(c.flags, c.bits, c.snap, -1, fx.his())) << c.row;
        EXPECT_EQ(c.row, Row("State,SnapID,Signal,iSignal", "tbAlarm"));
        // The newest history row must repeat the values of the device's own row.
        EXPECT_EQ(c.row, LastHis("State,SnapID,Signal,iSignal", "tbAlarm"));
    }
    // The three updates each added a history row.
    EXPECT_EQ("3", fx.hisStr("select count(*) from tbAlarm where SID=41"));
}
