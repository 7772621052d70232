// The CDMA message driver: the message's octets and tshark's reading of
// them, the limits of number and text, the module's answers, and the
// commands that all need an open channel.
#include <gtest/gtest.h>

#include <string>

#include "SMAlmPTW75.h"
#include "SMAlmPTW75Msg.h"
#include "decoders.h"
#include "feeder_fixture.h"
#include "modem_replies.h"

using smstest::B;
using smstest::Ok;
using vektest::FakeSer;

namespace {

// The vector starts zeroed, so only the low octet of each big-endian unit is written: a, b, c and
// on, back to a after z. A negative result from CdmaMessageHex becomes an empty string, which is
// how the tests recognise a refusal.
std::string Message(const std::string& digits, int units) {
    std::vector<unsigned char> utf16(2 * static_cast<size_t>(units));
    for (int i = 0; i < units; i++) utf16[2 * i + 1] = static_cast<unsigned char>('a' + i % 26);
    char hex[1024];
    const int n = CdmaMessageHex(digits.c_str(), utf16.data(), units, hex, sizeof hex);
    return n < 0 ? "" : std::string(hex, static_cast<size_t>(n));
}

// The index counts octets, so it is doubled to reach the hex digits: octet 6 is characters 12 and
// 13. A text that ends before the octet makes substr or stoi throw, so a short message cannot pass
// unnoticed.
int Octet(const std::string& hex, size_t at) { return std::stoi(hex.substr(2 * at, 2), nullptr, 16); }

// The address parameter's length octet and its record's bits.
struct tagAddress {
    int len;
    std::string bits;
};

// Octet 6 holds the record's length and the record starts at octet 7. It is unrolled into bits,
// highest first, because its fields (2 bits, an 8-bit digit count, 4 bits a digit) do not line up
// with octets.
tagAddress Address(const std::string& hex) {
    tagAddress a;
    a.len = Octet(hex, 6);
    for (int i = 0; i < a.len; i++)
        for (int b = 7; b >= 0; b--) a.bits += ((Octet(hex, 7 + i) >> b) & 1) ? '1' : '0';
    return a;
}

class Cdma : public ::testing::Test {
protected:
    // Every member is built before this body runs, so the addresses of ser and item are valid
    // although item is declared last. DoItem hands the driver its record before a test sends it a
    // command.
    Cdma() : item(feeders::Item(70, 0xA09)) {
        item.pSer = &ser;
        sm.DoItem(&item, 0);
    }
    // DoFunc takes a plain char pointer, hence the cast. With 0 as the last argument the whole
    // string is taken: command 31 returns 11 for eleven digits.
    int Do(int cmd, const char* data = nullptr) {
        return sm.DoFunc(&ser, 1, cmd, const_cast<char*>(data), 0);
    }
    // The module's commands end in CR LF and its signal query carries a question mark, unlike the
    // GSM driver's. The signal answer is the last step, so a bad one still leaves nothing pending.
    void ExpectInit(const std::string& csq) {
        ser.expect(B("AT\r\n"), B(Ok()))
            .expect(B("ATZ\r\n"), B(Ok()))
            .expect(B("ATE0\r\n"), B(Ok()))
            .expect(B("AT+CSQ?\r\n"), B(csq));
    }
    // Declared first, so the fake clock is in place before the line and the driver are built and
    // outlives them both.
    FakeClock clock;
    FakeSer ser;
    CSMAlmPTW75 sm;
    tagSMItem item;
};

}  // namespace

TEST(CdmaMessage, AddressAndLengths) {
    // The record takes 2 + 8 + 4 bits a digit, rounded up to whole octets. Eleven digits need 54
    // bits, so 56 bits or 7 octets; 25 digits need 110, so 112 bits or 14 octets.
    struct Case {
        std::string digits;
        int len;
        size_t bits;
        std::string count;
    } cases[] = {
        {"13307550010", 7, 56, "00001011"},
        {"133075500101", 8, 64, "00001100"},
        {"1234567890123456", 10, 80, "00010000"},
        {"1", 2, 16, "00000001"},
        {std::string(25, '9'), 14, 112, "00011001"},
    };
    for (const Case& c : cases) {
        const std::string hex = Message(c.digits, 3);
        ASSERT_NE("", hex) << c.digits;
        // These six octets come before the address length whatever the number is. The 1002 in them
        // is hex for 4098, the teleservice tshark names in a later test.
        EXPECT_EQ("000002100204", hex.substr(0, 12));
        const tagAddress a = Address(hex);
        EXPECT_EQ(c.len, a.len) << c.digits;
        EXPECT_EQ(c.bits, a.bits.size()) << c.digits;
        EXPECT_EQ("00" + c.count, a.bits.substr(0, 10)) << c.digits;
        EXPECT_EQ(std::string(c.bits - 10 - 4 * c.digits.size(), '0'), a.bits.substr(10 + 4 * c.digits.size()))
            << "zero filler up to the octet";
    }
    // Digits in DTMF coding: '0' is 1010.
    EXPECT_EQ("00" "00000011" "0001" "1010" "1001" "00", Address(Message("109", 1)).bits);
    for (int u : {1, 2, 10, 71}) {
        const std::string hex = Message("13307550010", u);
        // Seven octets come before the address record and eleven digits fill seven more, so the
        // bearer data starts at octet 14. One unit gives a length of 11 there, user data of 4
        // octets and a message of 27 octets, or 54 hex characters.
        const size_t bearer = 7 + 7;
        EXPECT_EQ(8, Octet(hex, bearer)) << u;
        EXPECT_EQ(2 * u + 9, Octet(hex, bearer + 1)) << u;
        EXPECT_EQ("0003200000" "01", hex.substr(2 * (bearer + 2), 12)) << u;
        EXPECT_EQ(2 * (u + 1), Octet(hex, bearer + 8)) << u;
        EXPECT_EQ(2 * (bearer + 9 + 2 * (u + 1)), hex.size()) << u;
        EXPECT_EQ(std::string::npos, hex.find_first_of("ABCDEF")) << "lower case";
    }
}

TEST(CdmaMessage, OutOfBoundsIsRefused) {
    EXPECT_EQ("", Message(std::string(26, '1'), 1)) << "26 digits";
    EXPECT_EQ("", Message("+8613307550010", 1));
    EXPECT_EQ("", Message("1330755A010", 1)) << "hex digits are no phone digits";
    EXPECT_EQ("", Message("", 1));
    EXPECT_EQ("", Message("133", 72)) << "more units than the user data holds";
    // One unit for eleven digits needs 54 hex characters, so 40 cannot hold them and the call must
    // give -1, not a shortened message.
    char small[40];
    const unsigned char u[2] = {0, 'a'};
    EXPECT_EQ(-1, CdmaMessageHex("13307550010", u, 1, small, sizeof small)) << "out too small";
}

// tshark shows every digit, zeros included, and the text.
TEST(CdmaMessage, TsharkReadsDigitsAndText) {
    const unsigned char utf16[] = {0xFE, 0xFF, 0x00, 'h', 0x00, 'i', 0x6C, 0x34};  // mark, "hi水"
    char hex[512];
    const std::vector<std::string> numbers = {"13307550010", "1000000000", "102030405060708090"};
    std::vector<std::string> messages;
    for (const std::string& n : numbers) {
        // The count is in 16-bit units and includes the byte order mark: mark, h, i and one
        // Chinese character make 4.
        ASSERT_GT(CdmaMessageHex(n.c_str(), utf16, 4, hex, sizeof hex), 0);
        messages.push_back(hex);
    }
    const std::string out = smstest::Tshark("ansi_637_trans", messages);
    for (const std::string& n : numbers) EXPECT_NE(std::string::npos, out.find("Number: " + n)) << out;
    EXPECT_NE(std::string::npos, out.find("CDMA Cellular Messaging Teleservice (4098)")) << out;
    EXPECT_NE(std::string::npos, out.find("Message Type: Submit")) << out;
    // tshark prints the mark as an escape, so the doubled backslash looks for a literal one. The
    // last three bytes are the Chinese character in UTF-8.
    EXPECT_NE(std::string::npos, out.find("Encoded user data: \\uFEFFhi\xE6\xB0\xB4")) << out;
}

TEST_F(Cdma, EveryCommandNeedsAnOpenChannel) {
    ser.setOpen(false);
    // Even command 31, which only stores the number, is refused on a closed channel; the GSM
    // driver takes it with no channel at all.
    for (int cmd : {0, 1, 2, 3, 30, 31, 32, 33, 34, 35}) EXPECT_EQ(0, Do(cmd, "13307550010")) << cmd;
    EXPECT_EQ("", sm.m_strNum);
    EXPECT_EQ(0, sm.DoFunc(nullptr, 1, 31, const_cast<char*>("1"), 0));
    ser.setOpen(true);
    EXPECT_EQ(11, Do(31, "13307550010"));
    EXPECT_EQ("13307550010", sm.m_strNum) << "no country prefix";
    EXPECT_EQ(0, Do(31)) << "no data";
    EXPECT_EQ(1, Do(0));
    EXPECT_EQ(1, Do(2));
    EXPECT_EQ(1, Do(30));
    EXPECT_EQ(0, Do(77));
    // Commands 0, 2 and 30 return 1 here without sending a byte.
    EXPECT_TRUE(ser.writes().empty());
}

TEST_F(Cdma, InitTakesTheSignal) {
    struct Case {
        const char* csq;
        int result;
        int signal;
    } cases[] = {
        {"+CSQ: 18,99", 1, 18}, {"+CSQ: 99,99", 0, 18}, {"+CSQ:4,99", 0, 18},
        {"+CSQ: 4,99", 1, 4},   {"+CSQ: 18", 0, 4},
    };
    for (const Case& c : cases) {
        ser.clearRecords();
        ExpectInit(Ok(c.csq));
        EXPECT_EQ(c.result, sm.CdmaInit(&ser)) << c.csq;
        EXPECT_EQ(c.signal, sm.m_nSignal) << c.csq;
        EXPECT_EQ(0u, ser.pending()) << c.csq;
    }
    EXPECT_TRUE(sm.m_bInited) << "a failed init does not clear it";
}

// A message counts as sent only when the module says OK.
TEST_F(Cdma, SendNeedsThePositiveAnswer) {
    // Set by hand so that the send goes straight to AT+CMGF=0; the script holds no initialisation
    // steps.
    sm.m_bInited = true;
    ASSERT_EQ(11, Do(31, "13307550010"));
    ASSERT_EQ(2, Do(32, "hi"));
    const unsigned char utf16[] = {0xFE, 0xFF, 0x00, 'h', 0x00, 'i'};
    char hex[256];
    ASSERT_GT(CdmaMessageHex("13307550010", utf16, 3, hex, sizeof hex), 0);
    const std::string line = "AT+CMGS=,\"" + std::string(hex) + "\"\r\n";
    struct Case {
        std::string answer;
        int result;
    } cases[] = {
        {Ok("+CMGS: 4"), 1}, {"\r\nERROR\r\n", 0}, {"\r\n+CMS ERROR: 33\r\n", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        ser.expect(B("AT+CMGF=0\r\n"), B(Ok())).expect(B(line), B(c.answer));
        EXPECT_EQ(c.result, Do(34)) << c.answer;
        EXPECT_EQ(0u, ser.pending()) << c.answer;
    }
    ser.expect(B("AT+CMGF=0\r\n"), B("\r\nERROR\r\n"));
    EXPECT_EQ(0, Do(34)) << "PDU mode refused";
    // Four cases write two lines each, and the refused PDU mode adds only its own command: 4 * 2 +
    // 1 = 9.
    EXPECT_EQ(9u, ser.writes().size());
}

TEST_F(Cdma, NumberAndTextLimits) {
    sm.m_bInited = true;
    for (const std::string& n : {std::string(26, '1'), std::string("+8613307550010"), std::string("1330755A010")}) {
        EXPECT_EQ(0, Do(3, (n + ";text").c_str())) << n;
        // The number is stored before it is checked, so a refused one is still found in m_strNum.
        EXPECT_EQ(n, sm.m_strNum);
    }
    EXPECT_TRUE(ser.writes().empty()) << "refused before any byte";
    // 300 one-byte characters: 70 go, 71 units with the mark.
    FakeSer line;
    line.reply(B(Ok())).reply(B(Ok()));
    ASSERT_EQ(1, sm.DoFunc(&line, 1, 3, const_cast<char*>(("25;" + std::string(300, 'x')).c_str()), 0));
    const std::vector<vektest::Bytes> writes = line.writes();
    ASSERT_EQ(2u, writes.size());
    const std::string sent(writes[1].begin(), writes[1].end());
    // The text before the hex is 10 characters, and a quote, CR and LF follow it, hence 10 + 3 =
    // 13 off the length.
    const std::string hex = sent.substr(10, sent.size() - 13);  // between the quotes
    const size_t ud = 19;  // two digits: a 3-octet address
    EXPECT_EQ(2 * 71 + 9, Octet(hex, 11));
    // The unit count straddles two octets: the low three bits of the first and the high five of
    // the second. For 71 they are 2 and 7, and 2 * 32 + 7 = 71.
    EXPECT_EQ(71, ((Octet(hex, ud) & 7) << 5) | (Octet(hex, ud + 1) >> 3)) << hex;
}
