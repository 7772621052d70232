// The PDU encoder and the AT+CMGS exchange: the Part's octets, gammu's and
// tshark's reading of the PDUs, the refusal of bad records before any byte
// is sent, the caps on texts, and the exchange's faults and waits on the
// fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

#include "SMSmsPdu.h"
#include "decoders.h"
#include "fake_clock.h"
#include "vektest.h"

using vektest::Bytes;
using vektest::FakeSer;

namespace {

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The zeroed record keeps each field terminated, and the copies stop one byte short of the field's
// size. Text that is too long is therefore cut here without a word; a test of overlong numbers has
// to fill the fields itself.
SM_PARAM Record(const char* sc, const char* da, const std::string& text, int dcs = SMS_DCS_UCS2) {
    SM_PARAM p;
    memset(&p, 0, sizeof p);
    memcpy(p.SC_ADDR, sc, std::min(strlen(sc), sizeof p.SC_ADDR - 1));
    memcpy(p.TP_DA, da, std::min(strlen(da), sizeof p.TP_DA - 1));
    memcpy(p.TP_UD, text.data(), std::min(text.size(), sizeof p.TP_UD - 1));
    p.TP_DCS = static_cast<unsigned char>(dcs);
    return p;
}

// Zero or less from the encoder becomes an empty string, so a refused record compares equal to "".
std::string Pdu(const SM_PARAM& p) {
    char hex[SMS_PDU_HEX_MAX];
    const int n = gsmEncodePdu(&p, hex);
    return n > 0 ? std::string(hex, static_cast<size_t>(n)) : "";
}

}  // namespace

TEST(SmsPdu, OctetsOfTheNumbersAndThe7BitText) {
    unsigned char packed[16];
    // The 6 counts the terminator, yet 5 octets come back: five characters of 7 bits are 35 bits.
    // The first octet is h, 68 hex, with the lowest bit of e on top, which makes E8.
    ASSERT_EQ(5, gsmEncode7bit("hello", packed, 6));
    EXPECT_EQ("E8 32 9B FD 06", vektest::Hex(packed, 5));
    char text[16];
    EXPECT_EQ(5, gsmDecode7bit(packed, text, 5));
    EXPECT_STREQ("hello", text);

    char semi[16];
    // The digits of each pair change places, and an odd count is filled up with F: 12 34 5 becomes
    // 21 43 F5. The way back drops the F, so 6 characters give 5 digits.
    EXPECT_EQ(6, gsmInvertNumbers("12345", semi, 5));
    EXPECT_STREQ("2143F5", semi);
    char digits[16];
    EXPECT_EQ(5, gsmSerializeNumbers(semi, digits, 6));
    EXPECT_STREQ("12345", digits);

    struct Case {
        const char* sc;
        const char* da;
        int dcs;
        const char* text;
        const char* pdu;
    } cases[] = {
        {"", "12345", SMS_DCS_7BIT, "hello", "00" "1100" "05912143F5" "000000" "05E8329BFD06"},
        {"", "12345", SMS_DCS_UCS2, "hi", "00" "1100" "05912143F5" "000800" "0400680069"},
        {"8613800250500", "12345", 4, "hi", "0891683108200505F0" "1100" "05912143F5" "000400" "026869"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.pdu, Pdu(Record(c.sc, c.da, c.text, c.dcs))) << c.text;
}

// gammu reads each PDU back to its numbers, coding, validity and text.
TEST(SmsPdu, GammuReadsWhatWasEncoded) {
    struct Case {
        const char* sc;
        const char* da;
        int dcs;
        std::string text;  // UTF-8; GBK in the record
        const char* coding;
    } cases[] = {
        {"8613800250500", "8613800138000", SMS_DCS_UCS2, "机房水浸告警", "Unicode_No_Compression"},
        {"", "8613800138000", SMS_DCS_UCS2, "UPS on battery 49%", "Unicode_No_Compression"},
        {"447785016005", "4412345", SMS_DCS_7BIT, "door open", "Default_No_Compression"},
        {"8613800250500", "123456789012345", SMS_DCS_UCS2, "十五位", "Unicode_No_Compression"},
    };
    std::vector<std::string> pdus;
    for (const Case& c : cases) {
        pdus.push_back(Pdu(Record(c.sc, c.da, vektest::Gbk(c.text), c.dcs)));
        ASSERT_NE("", pdus.back()) << c.text;
    }
    const std::vector<smstest::tagGammu> read = smstest::Gammu(pdus);
    // The loop below indexes both lists with one counter, so a missing answer has to stop the test
    // here.
    ASSERT_EQ(pdus.size(), read.size()) << (read.empty() ? "" : read[0].error);
    for (size_t i = 0; i < read.size(); i++) {
        const Case& c = cases[i];
        EXPECT_EQ("", read[i].error) << pdus[i];
        // The record holds bare digits; the plus that gammu shows comes from the international
        // type octet the encoder writes.
        EXPECT_EQ(std::string("+") + c.da, read[i].number) << pdus[i];
        EXPECT_EQ(*c.sc ? std::string("+") + c.sc : "", read[i].smsc) << pdus[i];
        EXPECT_EQ(c.coding, read[i].coding) << pdus[i];
        EXPECT_EQ("5M", read[i].validity) << pdus[i];
        EXPECT_EQ(c.text, read[i].text) << pdus[i];
    }
}

TEST(SmsPdu, TsharkReadsTheSubmit) {
    // The TPDU: the PDU after its one-octet empty service-centre part.
    const std::string tpdu = Pdu(Record("", "8613800138000", "hello", SMS_DCS_7BIT)).substr(2);
    const std::string out = smstest::Tshark("gsm_sms", {tpdu});
    EXPECT_NE(std::string::npos, out.find("SMS-SUBMIT")) << out;
    EXPECT_NE(std::string::npos, out.find("TP-DA Digits: 8613800138000")) << out;
    EXPECT_NE(std::string::npos, out.find("TP-Validity-Period: 5 minutes")) << out;
    EXPECT_NE(std::string::npos, out.find("SMS text: hello")) << out;
}

// A part's TP-DCS is UCS-2 as its content is, whatever the record says.
TEST(SmsPdu, PartsSayUcs2) {
    const SM_PARAM p = Record("", "8612345", std::string(70, 'a'), SMS_DCS_7BIT);
    char hex[SMS_PDU_HEX_MAX];
    // The number of parts comes before the part's own number. A part holds 134 octets, since a
    // 6-octet header is taken from 140; 70 characters are 140 octets, so part 2 gets the last 6.
    ASSERT_GT(gsmEncodePdul(&p, hex, 2, 2, 7), 0);
    const smstest::tagGammu g = smstest::Gammu(hex);
    EXPECT_EQ("Unicode_No_Compression", g.coding) << hex;
    EXPECT_EQ(std::string(3, 'a'), g.text) << "octets 134 to 139 of the UCS-2 form";
    EXPECT_EQ(7, g.ref);
    EXPECT_EQ(2, g.part);
    EXPECT_EQ(2, g.parts);
    EXPECT_EQ(0, gsmEncodePdul(&p, hex, 2, 3, 7)) << "no third part";
    EXPECT_EQ(0, gsmEncodePdul(&p, hex, 3, 3, 7)) << "nothing left for part 3";
    // Parts are numbered from 1, so 0 is refused like a number above the total.
    EXPECT_EQ(0, gsmEncodePdul(&p, hex, 2, 0, 7));
}

// A number is digits only and fits its field, or nothing is sent at all.
TEST(SmsPdu, BadNumbersAreRefusedBeforeAnyByte) {
    struct Case {
        const char* name;
        std::string sc, da;
    } cases[] = {
        {"16 digits", "", "1234567890123456"},
        {"a plus sign", "", "+8613800138000"},
        {"a letter", "", "86138A0138000"},
        {"a blank", "", "86138 0138000"},
        {"no destination", "", ""},
        {"a centre with a plus sign", "+8613800250500", "8612345"},
        {"a centre of 16 digits", "8613800250500123", "8612345"},
    };
    for (const Case& c : cases) {
        SM_PARAM p = Record("", "", "text");
        // Field by field, so even an unterminated 16-byte field is tried.
        memcpy(p.SC_ADDR, c.sc.data(), std::min(c.sc.size(), sizeof p.SC_ADDR));
        memcpy(p.TP_DA, c.da.data(), std::min(c.da.size(), sizeof p.TP_DA));
        FakeSer ser;
        // The encoder and the sender are both tried: the sender must refuse before its AT+CMGS
        // line, as the modem would then be waiting for a PDU.
        EXPECT_EQ("", Pdu(p)) << c.name;
        EXPECT_EQ(0, gsmSendSms(&ser, &p, 0)) << c.name;
        EXPECT_TRUE(ser.writes().empty()) << c.name;
    }
    EXPECT_NE("", Pdu(Record("", "123456789012345", "t"))) << "15 digits fit";
}

TEST(SmsPdu, TextsEndOnAWholeCharacter) {
    const std::string shui = vektest::Gbk("水");  // two GBK bytes
    struct Case {
        std::string text;
        int n, maxChars, bytes;
    } cases[] = {
        {"abc", 3, 10, 3},
        {shui + shui, 3, 10, 2},
        {shui + "a" + shui, 5, 2, 3},
        {"a\x81", 2, 10, 1},
        {"a\x81\x7F", 3, 10, 1},
        {std::string("ab\0cd", 5), 5, 10, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, SmsGbkPrefix(c.text.data(), c.n, c.maxChars)) << vektest::Hex(c.text);

    // A record full of two-byte characters, the last one cut by the field:
    // 511 whole characters go, 1022 UCS-2 octets in 8 parts.
    SM_PARAM p = Record("", "8612345", "");
    for (size_t i = 0; i + 1 < sizeof p.TP_UD; i += 2) memcpy(p.TP_UD + i, shui.data(), 2);
    char hex[SMS_PDU_HEX_MAX];
    ASSERT_GT(gsmEncodePdul(&p, hex, 8, 8, 1), 0);
    // A refused part must leave the buffer alone, because the next line still reads part 8 from
    // it.
    EXPECT_EQ(0, gsmEncodePdul(&p, hex, 9, 9, 1));
    const smstest::tagGammu last = smstest::Gammu(hex);
    // Seven full parts take 938 octets, which leaves 84, or 42 characters. This character has two
    // bytes in GBK as in UCS-2, so the GBK size can be compared directly.
    EXPECT_EQ(1022 - 7 * 134, static_cast<int>(vektest::GbkBytes(last.text).size()))
        << "the last part holds the rest";
}

class SmsExchange : public ::testing::Test {
protected:
    SmsExchange() : p(Record("", "8612345", "hi")) {}
    long long Spent() const {
        return std::accumulate(clock.sleeps().begin(), clock.sleeps().end(), 0LL);
    }
    FakeClock clock;
    FakeSer ser;
    SM_PARAM p;
};

TEST_F(SmsExchange, AnswersOfTheModem) {
    const std::string pduHex = Pdu(p);
    // The length announced to the modem leaves out the service-centre part, here the single octet
    // 00. This PDU has 17 octets, so the command says 16.
    const std::string cmgs = "AT+CMGS=" + std::to_string(pduHex.size() / 2 - 1) + "\r";
    struct Case {
        const char* name;
        const char* prompt;
        const char* answer;
        int lineEnd;
        int result;
        std::vector<std::string> writes;
    } cases[] = {
        {"accepted", "\r\n> ", "\r\n+CMGS: 3\r\n\r\nOK\r\n", 0, 1, {cmgs, pduHex + "\x1A"}},
        {"CR LF after Ctrl-Z", "\r\n> ", "\r\nOK\r\n", 1, 1, {cmgs, pduHex + "\x1A\r\n"}},
        {"ERROR after the PDU", "\r\n> ", "\r\n+CMS ERROR: 500\r\n", 0, 2,
         {cmgs, pduHex + "\x1A", "AT+CMEE?\r"}},
        {"silent after the PDU", "\r\n> ", "", 0, 0, {cmgs, pduHex + "\x1A"}},
        {"no prompt", "\r\nERROR\r\n", "", 0, 0, {cmgs, "AT+CMEE=?\r"}},
        {"silence", "", "", 0, 0, {cmgs, "AT+CMEE=?\r"}},
        {"a prompt too short", "> ", "", 0, 0, {cmgs, "AT+CMEE=?\r"}},
    };
    for (const Case& c : cases) {
        ser.clearRecords();
        ser.expect(B(cmgs), B(c.prompt));
        // Only the second write gets a scripted answer. The third one, AT+CMEE? after an error, is
        // checked solely through the list of writes.
        if (c.writes.size() > 1) ser.expect(B(c.writes[1]), B(c.answer));
        EXPECT_EQ(c.result, gsmSendSms(&ser, &p, c.lineEnd)) << c.name;
        std::vector<std::string> writes;
        for (const Bytes& w : ser.writes()) writes.emplace_back(w.begin(), w.end());
        EXPECT_EQ(c.writes, writes) << c.name;
        EXPECT_EQ(0u, ser.pending()) << c.name;
    }
}

// One message takes 0.5 + 1.5 + 5 s, each further part 2.5 s more and its
// own 7 s; the answer to a PDU is waited for up to 10 s.
TEST_F(SmsExchange, WaitsOfOneMessageAndOfParts) {
    struct Case {
        size_t chars;
        int parts;
        long long ms;
    } cases[] = {{67, 1, 7000}, {68, 2, 16500}, {134, 2, 16500}, {135, 3, 26000}};
    // The split comes above 67 characters, or 134 octets, although a lone UCS-2 message could hold
    // 70. Each further part adds 2500 + 7000 ms: 7000, 16500, 26000.
    for (const Case& c : cases) {
        p = Record("", "8612345", std::string(c.chars, 'x'));
        // The fake clock runs on through the cases, so each one is measured from its own start.
        const long long before = Spent();
        ser.clearRecords();
        // A part takes two exchanges, the command with its prompt and the PDU with its OK, hence
        // two replies and two writes for each.
        for (int i = 0; i < c.parts; i++) ser.reply(B("\r\n> ")).reply(B("\r\nOK\r\n"));
        // Replies queue up in order: each Read takes the next one.
        EXPECT_EQ(1, gsmSendSms(&ser, &p, 0)) << c.chars;
        EXPECT_EQ(static_cast<size_t>(2 * c.parts), ser.writes().size()) << c.chars;
        EXPECT_EQ(c.ms, Spent() - before) << c.chars;
        const std::vector<int> waits = ser.waits();
        // The waits are indexed below, so a wrong count has to stop the test first. Only the first
        // part's two waits are looked at.
        ASSERT_EQ(static_cast<size_t>(2 * c.parts), waits.size());
        EXPECT_EQ(0, waits[0]) << "the prompt: the channel's default wait";
        EXPECT_EQ(10000, waits[1]);
    }
}
