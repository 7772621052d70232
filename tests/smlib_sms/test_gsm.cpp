// The GSM message driver on a scripted line: the stored number and texts,
// the modem test and the initialisation with their signal rules, the
// service centre, the commands that need no channel, and the tbAlarm row.
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "SMAlmGsm.h"
#include "feeder_fixture.h"
#include "modem_replies.h"

using smstest::B;
using smstest::Ok;
using vektest::FakeSer;

namespace {

class Gsm : public ::testing::Test {
protected:
    // The mode goes into the record before DoItem hands it over, since the driver's steps depend
    // on it. TEST_F needs a default constructor, which the default argument provides.
    explicit Gsm(int mode = 1) : item(feeders::Item(60, 0xA01, mode)) {
        item.pSer = &ser;
        sm.DoItem(&item, 0);
    }
    int Do(int cmd, const char* data = nullptr) {
        return sm.DoFunc(&ser, 1, cmd, const_cast<char*>(data), 0);
    }
    // The steps of a Mode 1 initialisation, the signal answer given.
    static void ExpectInit(FakeSer& ser, const std::string& csq) {
        // These commands end in a single CR. The signal is asked for before PDU mode and verbose
        // errors are set.
        ser.expect(B("ATZ\r"), B(Ok()))
            .expect(B("ATE0\r"), B(Ok()))
            .expect(B("AT+CSQ\r"), B(csq))
            .expect(B("AT+CMGF=0\r"), B(Ok()))
            .expect(B("AT+CMEE=2\r"), B(Ok()));
    }
    // The first steps of a full modem test, the signal answer given.
    static void ExpectTest(FakeSer& ser, const std::string& csq) {
        ser.expect(B("AT\r"), B(Ok())).expect(B("AT+CSQ\r"), B(csq));
    }
    // The start value is 0LL because accumulate sums in the type of its start value; a plain 0
    // would add the waits up as int.
    long long Spent() const {
        return std::accumulate(clock.sleeps().begin(), clock.sleeps().end(), 0LL);
    }

    FakeClock clock;
    FakeSer ser;
    CSMAlmGsm sm;
    tagSMItem item;
};

// TEST_F cannot pass constructor arguments, so Mode 0 gets a fixture of its own.
class GsmMode0 : public Gsm {
protected:
    GsmMode0() : Gsm(0) {}
};

}  // namespace

TEST_F(Gsm, NumberAndTextsNeedNoChannel) {
    struct Case {
        int cmd;
        const char* data;
        int result;
        const char* stored;
    } cases[] = {
        {31, "12345", 7, "8612345"},
        {31, "8612345", 7, "8612345"},
        {31, "", 2, "86"},
        {31, "+4412345", 7, "4412345"},  // international as written
        {31, nullptr, 0, "4412345"},
        {32, "fire", 4, "fire"},
        {32, nullptr, 0, "fire"},
        {33, "spare", 5, "spare"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, sm.DoFunc(nullptr, 1, c.cmd, const_cast<char*>(c.data), 0)) << c.cmd;
        const std::string& field = c.cmd == 31 ? sm.m_strNum : c.cmd == 32 ? sm.m_strSms : sm.m_strSpare;
        EXPECT_EQ(c.stored, field) << c.cmd;
    }
    // A length above 0 cuts the text, while the 0 passed in the cases above takes it whole.
    EXPECT_EQ(3, sm.DoFunc(nullptr, 1, 32, const_cast<char*>("abcdef"), 3)) << "len bounds the text";
}

// Command 30 runs the initialisation only with data and only on an open
// line; commands that read data do nothing without it.
TEST_F(Gsm, NothingRunsWithoutItsChannelOrData) {
    EXPECT_EQ(1, Do(30)) << "without data: nothing to do";
    EXPECT_EQ(0, sm.DoFunc(nullptr, 1, 30, const_cast<char*>("x"), 0));
    ser.setOpen(false);
    EXPECT_EQ(0, Do(30, "x"));
    ser.setOpen(true);
    for (int cmd : {3, 35}) EXPECT_EQ(0, Do(cmd)) << cmd;
    // Checked before the script is set up, so it covers each refused call above.
    EXPECT_TRUE(ser.writes().empty());
    ExpectInit(ser, Ok("+CSQ: 17,99"));
    EXPECT_EQ(1, Do(30, "x"));
    // Item 1 is the signal just read; item 2 has no value and gives -1.
    EXPECT_EQ(17, sm.DataVal(1));
    EXPECT_EQ(-1, sm.DataVal(2));
}

// "+CSQ: 99" says no signal can be detected: no test and no initialisation
// passes on it, and it is never stored.
TEST_F(Gsm, SignalRules) {
    struct TestCase {
        const char* csq;
        int result;
    } tests[] = {
        {"+CSQ: 20,99", 1}, {"+CSQ: 10,0", 1}, {"+CSQ: 9,0", 0}, {"+CSQ: 5,99", 0},
        {"+CSQ: 99,99", 0}, {"+CSQ: 31,0", 1}, {"+CSQ: 45,0", 0}, {"+CSQ: x", 0},
    };
    sm.DoItem(nullptr, 0);  // no record: the full test
    for (const TestCase& c : tests) {
        FakeSer line;
        ExpectTest(line, Ok(c.csq));
        // The SIM and the operator are asked for only after a signal from 10 to 31. A refused
        // signal must end the test there, so nothing more is scripted for it.
        if (c.result)
            line.expect(B("AT+CPIN?\r"), B(Ok("+CPIN: READY")))
                .expect(B("AT+COPS?\r"), B(Ok("+COPS: 0,0,\"China Mobile\"")));
        EXPECT_EQ(c.result, sm.GsmTest(&line)) << c.csq;
        EXPECT_EQ(0u, line.pending()) << c.csq;
    }
    // The record goes back in because the steps scripted by ExpectInit are those of Mode 1.
    sm.DoItem(&item, 0);
    struct InitCase {
        const char* csq;
        int result;
        int signal;
    } inits[] = {
        {"+CSQ: 5,99", 1, 5},   // blank and digit: two characters
        {"+CSQ:5,99", 0, 5},    // one character up to 5
        {"+CSQ:7,99", 1, 7},
        {"+CSQ: 23,99", 1, 23},
        {"+CSQ: 99,99", 0, 23},
        {"+CSQ: 45,0", 0, 23},
        {"+CSQ: 23", 0, 23},
        {"+CSQ: 2x,0", 0, 23},
    };
    for (const InitCase& c : inits) {
        FakeSer line;
        ExpectInit(line, Ok(c.csq));
        EXPECT_EQ(c.result, sm.GsmInit(&line)) << c.csq;
        // A failed initialisation clears the flag here, whereas the CDMA driver keeps its own. The
        // steps left pending are not checked, so these cases do not show whether the last two are
        // sent after a bad signal.
        EXPECT_EQ(c.result == 1, sm.m_bGsmInited) << c.csq;
        EXPECT_EQ(c.signal, sm.m_nSignal) << c.csq;
    }
}

TEST_F(Gsm, NoSimResetsTheModem) {
    // Set beforehand, so that the check below sees the flag being cleared and not merely its
    // starting value.
    sm.m_bGsmInited = true;
    ExpectTest(ser, Ok("+CSQ: 20,99"));
    ser.expect(B("AT+CPIN?\r"), B("\r\n+CME ERROR: 10\r\n"));
    // This command restarts the modem, which can lose the settings made by the initialisation, so
    // the flag has to fall with it.
    ser.expect(B("AT+CFUN=1,1\r"), B(Ok()));
    EXPECT_EQ(0, sm.GsmTest(&ser));
    EXPECT_FALSE(sm.m_bGsmInited);
    EXPECT_EQ(0u, ser.pending());
}

TEST_F(GsmMode0, InitChecksSimAndOperator) {
    struct Case {
        const char* sim;
        const char* op;
        int result;
    } cases[] = {
        {"+ESIMS: 1", "+COPS: 0,0,\"China Mobile\"", 1},
        {"+ESIMS: 1", "+COPS: 0,0,\"China Unicom\"", 1},
        {"+ESIMS: 1", "+COPS: 0,0,\"Other Net\"", 0},
        {"+ESIMS: 0", nullptr, 0},
    };
    for (const Case& c : cases) {
        FakeSer ser;
        ser.expect(B("ATZ\r"), B(Ok())).expect(B("ATE0\r"), B(Ok())).expect(B("AT+ESIMS?\r"), B(Ok(c.sim)));
        // A SIM answer of 0 ends the initialisation before the operator is asked for. An operator
        // name outside the two accepted ones ends it before the signal query.
        if (c.op) ser.expect(B("AT+COPS?\r"), B(Ok(c.op)));
        if (c.result)
            ser.expect(B("AT+CSQ\r"), B(Ok("+CSQ: 20,99")))
                .expect(B("AT+CMGF=0\r"), B(Ok()))
                .expect(B("AT+CMEE=2\r"), B(Ok()));
        EXPECT_EQ(c.result, sm.GsmInit(&ser)) << c.op;
        EXPECT_EQ(0u, ser.pending()) << c.op;
    }
}

// The centre as the number in quotes after "+CSCA": never cut; a leading '+'
// makes it international as written.
TEST_F(Gsm, ServiceCentre) {
    struct Case {
        std::string reply;
        const char* smsc;
    } cases[] = {
        {Ok("+CSCA: \"+8613800250500\",145"), "8613800250500"},
        {Ok("+CSCA: \"13800250500\",129"), "8613800250500"},
        {Ok("+CSCA: \"+447785016005\",145"), "447785016005"},
        {Ok("+CSCA: \"\",145"), ""},
        {Ok("+CSCA: \"+8613800250500"), ""},
        {"\r\n+CSCA: \"+8613800250500\",145\r\n", ""},
        {Ok(), ""},
    };
    for (const Case& c : cases) {
        FakeSer ser;
        ser.expect(B("AT+CSCS=\"GSM\";+CSCA?\r\n"), B(c.reply));
        EXPECT_EQ(static_cast<int>(strlen(c.smsc)), sm.GsmSmsc(&ser)) << c.reply;
        // The driver is shared by the cases, so the empty ones also show that the centre of an
        // earlier case is cleared and not kept.
        EXPECT_EQ(c.smsc, sm.m_strSmsc) << c.reply;
    }
    // Changed without another DoItem: the driver reads the record in place, so the new mode counts
    // at once.
    item.Mode = 2;
    ser.expect(B("AT+CSCS=?\r\n"), B(Ok("+CSCS: (\"GSM\")")))
        .expect(B("AT+CSCA?\r\n"), B(Ok("+CSCA: \"+8613800250500\",145")));
    EXPECT_EQ(13, sm.GsmSmsc(&ser)) << "two queries in the other variants";
}

// A silent modem: five tests a second apart, then failure.
TEST_F(Gsm, SilentModemFailsAfterFiveTests) {
    EXPECT_EQ(13, Do(31, "13800138000"));
    EXPECT_EQ(4, Do(32, "fire"));
    EXPECT_EQ(0, Do(34));
    EXPECT_EQ(5u, ser.writes().size());
    for (const vektest::Bytes& w : ser.writes()) EXPECT_EQ(B("AT\r"), w);
    // Each try costs 500 ms for the answer and a pause of 1000 ms, the last one included: 7500 ms,
    // spent on the fake clock only.
    EXPECT_EQ(5 * (500 + 1000), Spent());
    for (int max : ser.readMaxes()) EXPECT_EQ(16, max);
}

// Numbers that are no GSM numbers reach no modem as a PDU.
TEST_F(Gsm, BadNumbersAreRefusedAtSendTime) {
    // With the flag and the centre already set, neither the initialisation nor the centre query
    // has to write, so a silent line can be put down to the number alone.
    sm.m_bGsmInited = true;
    sm.m_strSmsc = "8613800250500";
    for (const char* number : {"1234567890123456", "13800a38000", "138 00138000"}) {
        // Storing accepts such numbers; the refusal comes only when GsmSms builds the message.
        ASSERT_GT(Do(31, number), 0);
        EXPECT_EQ(0, sm.GsmSms(&ser)) << number;
    }
    EXPECT_TRUE(ser.writes().empty());
}

class GsmDb : public feeders::DriverDb<CSMAlmGsm> {
protected:
    // 0xA01 is 2561 in decimal, the Type the queries below ask for.
    GsmDb() : DriverDb(61, 0xA01) {}
    std::string Status() { return Row("State,SnapID,Signal,iSignal", "tbAlarm"); }
};

TEST_F(GsmDb, StatusRowInTbAlarm) {
    EXPECT_EQ("-1", Row("State", "tbAlarm")) << "made by ChkDb";
    EXPECT_EQ(vektest::Gbk("短信猫 VEK-ALM PT|232接口,支持短信 彩信 GPRS等|2560"),
              feeders::Joined(fx.dbRows("select Name,Remark,GrpType from tbSMType where Type=2561")));
    EXPECT_EQ("1|Signal", feeders::Joined(fx.dbRows("select Fld,Name from tbSMDef where Type=2561")));
    sm.m_nSignal = 21;
    int bits[1] = {3};
    int snap = 9;
    struct Case {
        int flags;
        int* bits;
        int* snap;
        const char* row;
    } cases[] = {
        {0, bits, nullptr, "0|0|21|1"},
        {0x11, bits, &snap, "1|9|21|1"},
        {0x01, bits, &snap, "1|0|21|1"},
        {0, nullptr, nullptr, "2|0|0|2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(1, sm.DataUpd(c.flags, c.bits, c.snap, -1, fx.his())) << c.row;
        EXPECT_EQ(c.row, Status());
        EXPECT_EQ(c.row, LastHis("State,SnapID,Signal,iSignal", "tbAlarm"));
    }
    // The live row is overwritten by each update while the history gains one, so four calls leave
    // four rows.
    EXPECT_EQ(4, fx.hisInt("select count(*) from tbAlarm where SID=61"));
}
