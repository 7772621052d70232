// sersim's GSM and CDMA modems, in process, answering the real drivers:
// every PDU the GSM modem took is read back by gammu (and tshark) to the
// number, centre and text sent, long texts reassemble from their parts,
// and each fault of the modem ends the send as it should.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SMAlmGsm.h"
#include "SMAlmPTW75.h"
#include "decoders.h"
#include "feeder_fixture.h"
#include "sersim.h"

using vektest::Bytes;

namespace {

const char kNumber[] = "13800138000";
const char kCentre[] = "+8613800250500";

// A line whose far end is a sersim device. A reply's bursts after an empty
// one come late: only after the next request. A read takes everything that
// has arrived, as on the pty.
class ModemLine : public vektest::FakeSer {
public:
    ModemLine(const std::string& personality, const std::string& capture) {
        EXPECT_EQ("", SerCommand(dev, "personality " + personality));
        EXPECT_EQ("", SerCommand(dev, "set capture " + capture));
    }
    int Write(const unsigned char* buf, int len) override {
        const int r = FakeSer::Write(buf, len);
        if (r != len) return r;
        const std::string req(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
        requests.push_back(req);
        for (const std::string& b : late) reply(Bytes(b.begin(), b.end()));
        late.clear();
        bool isLate = false;
        for (const std::string& burst : SerAnswer(dev, req)) {
            isLate = isLate || burst.empty();
            if (isLate)
                late.push_back(burst);
            else
                reply(Bytes(burst.begin(), burst.end()));
        }
        return r;
    }
    int WriteStr(const char* text) override {
        return Write(reinterpret_cast<const unsigned char*>(text), static_cast<int>(strlen(text)));
    }
    int Read(unsigned char* buf, int max, int wait) override {
        int n = 0, got;
        while (n < max && (got = FakeSer::Read(buf + n, max - n, wait)) > 0) n += got;
        return n > 0 ? n : FakeSer::Read(buf, max, wait);
    }
    bool Received(const std::string& request) const {
        for (const std::string& r : requests)
            if (r == request) return true;
        return false;
    }
    SerDevice dev;
    std::vector<std::string> requests;
    std::vector<std::string> late;
};

class GsmSim : public ::testing::Test {
protected:
    // mode < 0: no record. The modem's variant is the driver's, and echoless
    // where the driver never turns echo off.
    void Use(int mode) {
        line.reset(new ModemLine("gsm", dir.file("pdus")));
        const int variant = mode == 0 || mode == 1 || mode == 3 ? mode : 2;
        ASSERT_EQ("", SerCommand(line->dev, "set variant " + std::to_string(variant)));
        sm.reset(new CSMAlmGsm());
        item = feeders::Item(62, 0xA01, mode);
        item.pSer = line.get();
        sm->DoItem(mode < 0 ? nullptr : &item, 0);
        ASSERT_EQ(13, Do(31, kNumber));
    }
    int Do(int cmd, const std::string& data) {
        return sm->DoFunc(line.get(), 1, cmd, const_cast<char*>(data.c_str()), 0);
    }
    // The captured PDUs (hex), each with the length its AT+CMGS gave.
    std::vector<std::string> Pdus() {
        std::vector<std::string> pdus;
        for (const std::string& l : smstest::Lines(dir.file("pdus"))) pdus.push_back(l.substr(l.find(' ') + 1));
        return pdus;
    }

    vektest::TempDir dir;
    FakeClock clock;
    std::unique_ptr<ModemLine> line;
    std::unique_ptr<CSMAlmGsm> sm;
    tagSMItem item;
};

}  // namespace

TEST_F(GsmSim, EveryVariantSendsAPduGammuReads) {
    const std::string text = "机房温度过高 23.5°C";
    struct Case {
        int mode;
        bool centre;
        const char* end;
    } cases[] = {{-1, true, "\x1A"}, {0, true, "\x1A"}, {1, true, "\x1A"},
                 {2, false, "\x1A\r\n"}, {3, false, "\x1A\r\n"}, {7, true, "\x1A"}};
    for (const Case& c : cases) {
        remove(dir.file("pdus").c_str());
        Use(c.mode);
        ASSERT_EQ(1, Do(35, vektest::Gbk(text))) << "mode " << c.mode;
        const std::vector<std::string> pdus = Pdus();
        ASSERT_EQ(1u, pdus.size()) << "mode " << c.mode;
        const smstest::tagGammu g = smstest::Gammu(pdus[0]);
        EXPECT_EQ("", g.error) << pdus[0];
        EXPECT_EQ(std::string("+86") + kNumber, g.number) << "mode " << c.mode;
        EXPECT_EQ(c.centre ? kCentre : "", g.smsc) << "mode " << c.mode;
        EXPECT_EQ("Unicode_No_Compression", g.coding);
        EXPECT_EQ(text, g.text) << "mode " << c.mode;
        EXPECT_TRUE(line->Received(pdus[0] + c.end)) << "mode " << c.mode;
    }
}

TEST_F(GsmSim, NumberAndTextTogether) {
    Use(1);
    ASSERT_EQ(1, Do(3, "12345;smoke in room 2"));
    EXPECT_EQ("8612345", sm->m_strNum);
    ASSERT_EQ(1, Do(3, "door open")) << "the number stays";
    const std::vector<smstest::tagGammu> read = smstest::Gammu(Pdus());
    ASSERT_EQ(2u, read.size());
    EXPECT_EQ("+8612345", read[0].number);
    EXPECT_EQ("smoke in room 2", read[0].text);
    EXPECT_EQ("+8612345", read[1].number);
    EXPECT_EQ("door open", read[1].text);
}

// 67 characters are 134 UCS-2 octets, one PDU; more go in parts of 134
// octets that gammu and tshark read and that reassemble to the text.
TEST_F(GsmSim, LongTextsGoInParts) {
    std::string ascii;
    for (int i = 0; i < 300; i++) ascii += static_cast<char>('A' + i % 26);
    std::string chinese;
    for (int i = 0; i < 100; i++) chinese += i % 2 ? "警" : "报";
    struct Case {
        std::string text;  // UTF-8
        std::vector<size_t> octets;  // UCS-2 octets of each part
    } cases[] = {
        {ascii.substr(0, 67), {134}},           {ascii.substr(0, 68), {134, 2}},
        {ascii.substr(0, 134), {134, 134}},     {ascii.substr(0, 135), {134, 134, 2}},
        {chinese, {134, 66}},                   {ascii, {134, 134, 134, 134, 64}},
    };
    Use(0);
    for (const Case& c : cases) {
        remove(dir.file("pdus").c_str());
        ASSERT_EQ(1, Do(35, vektest::Gbk(c.text))) << c.text;
        const std::vector<std::string> pdus = Pdus();
        const size_t parts = c.octets.size();
        ASSERT_EQ(parts, pdus.size()) << c.text;
        const std::vector<smstest::tagGammu> read = smstest::Gammu(pdus);
        ASSERT_EQ(parts, read.size());
        std::string joined;
        for (size_t i = 0; i < read.size(); i++) {
            EXPECT_EQ("", read[i].error);
            EXPECT_EQ(std::string("+86") + kNumber, read[i].number);
            EXPECT_EQ(kCentre, read[i].smsc);
            EXPECT_EQ("Unicode_No_Compression", read[i].coding);
            // Characters of the BMP: one UTF-8 lead byte each, one unit each.
            size_t units = 0;
            for (unsigned char b : read[i].text) units += (b & 0xC0) != 0x80;
            EXPECT_EQ(c.octets[i], 2 * units) << "part " << i + 1;
            if (parts > 1) {
                EXPECT_EQ(read[0].ref, read[i].ref) << "one reference for all parts";
                EXPECT_EQ(static_cast<int>(i + 1), read[i].part);
                EXPECT_EQ(static_cast<int>(parts), read[i].parts);
                EXPECT_EQ("10M", read[i].validity);
            }
            joined += read[i].text;
        }
        EXPECT_EQ(c.text, joined);
        // tshark reads the TPDUs too: the centre's part is 9 octets here.
        std::vector<std::string> tpdus;
        for (const std::string& p : pdus) tpdus.push_back(p.substr(18));
        const std::string out = smstest::Tshark("gsm_sms", tpdus);
        size_t n = 0;
        for (size_t at = 0; (at = out.find("TP-DA Digits: 8613800138000", at)) != std::string::npos; at++) n++;
        EXPECT_EQ(parts, n) << out;
    }
}

// Each fault fails the send; once the modem is well again the next one goes.
TEST_F(GsmSim, FaultsOfTheModem) {
    struct Case {
        const char* setting;
        size_t pdus;  // taken by the modem
    } cases[] = {
        {"fault silent", 0},      {"set break noprompt", 0}, {"set break lateprompt", 0},
        {"set break pduerror", 1}, {"set csq 99", 0},         {"set csq 5", 0},
        {"set sim 0", 0},
    };
    for (const Case& c : cases) {
        remove(dir.file("pdus").c_str());
        Use(0);
        ASSERT_EQ("", SerCommand(line->dev, c.setting));
        EXPECT_EQ(0, Do(35, "fire")) << c.setting;
        EXPECT_EQ(c.pdus, Pdus().size()) << c.setting;
        for (const char* well : {"fault none", "set break none", "set csq 20", "set sim 1"})
            ASSERT_EQ("", SerCommand(line->dev, well));
        remove(dir.file("pdus").c_str());
        EXPECT_EQ(1, Do(35, "fire")) << "after " << c.setting;
        EXPECT_EQ(1u, Pdus().size()) << "after " << c.setting;
    }
}

// "AT+CMEE=?" after a missing prompt is a whole command: left open, it would
// run into the next one, which the modem then refuses.
TEST_F(GsmSim, NoPromptLeavesNoOpenCommand) {
    Use(1);
    ASSERT_EQ("", SerCommand(line->dev, "set break noprompt"));
    EXPECT_EQ(0, Do(35, "fire"));
    EXPECT_TRUE(line->Received("AT+CMEE=?\r"));
    EXPECT_EQ(1, sm->GsmTest(line.get())) << "the next command stands on its own";
}

TEST_F(GsmSim, NoSimResetsTheModem) {
    Use(1);
    ASSERT_EQ("", SerCommand(line->dev, "set sim 0"));
    EXPECT_EQ(0, Do(34, ""));
    EXPECT_TRUE(line->Received("AT+CFUN=1,1\r"));
}

class CdmaSim : public ::testing::Test {
protected:
    CdmaSim() : line("cdma", dir.file("messages")), item(feeders::Item(72, 0xA09)) {
        item.pSer = &line;
        sm.DoItem(&item, 0);
    }
    int Do(int cmd, const std::string& data) {
        return sm.DoFunc(&line, 1, cmd, const_cast<char*>(data.c_str()), 0);
    }
    vektest::TempDir dir;
    FakeClock clock;
    ModemLine line;
    CSMAlmPTW75 sm;
    tagSMItem item;
};

TEST_F(CdmaSim, MessagesTsharkReads) {
    const std::vector<std::string> numbers = {"13307550010", "100200300400500600700800"};
    for (const std::string& n : numbers) {
        ASSERT_EQ(static_cast<int>(n.size()), Do(31, n));
        ASSERT_EQ(1, Do(35, vektest::Gbk("UPS 市电中断"))) << n;
    }
    EXPECT_EQ(20, sm.m_nSignal);
    const std::vector<std::string> messages = smstest::Lines(dir.file("messages"));
    ASSERT_EQ(numbers.size(), messages.size());
    const std::string out = smstest::Tshark("ansi_637_trans", messages);
    for (const std::string& n : numbers) EXPECT_NE(std::string::npos, out.find("Number: " + n + "\n")) << out;
    EXPECT_NE(std::string::npos, out.find("Encoded user data: \\uFEFFUPS 市电中断\n")) << out;
}

TEST_F(CdmaSim, OnlyTheModulesOkIsSuccess) {
    ASSERT_EQ(11, Do(31, "13307550010"));
    struct Case {
        const char* setting;
        int result;
    } cases[] = {
        {"set break none", 1}, {"set break senderror", 0}, {"set break sendsilent", 0}, {"fault silent", 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ("", SerCommand(line.dev, c.setting));
        EXPECT_EQ(c.result, Do(35, "fire")) << c.setting;
    }
    ASSERT_EQ("", SerCommand(line.dev, "fault none"));
    ASSERT_EQ("", SerCommand(line.dev, "set csq 99"));
    CSMAlmPTW75 fresh;
    EXPECT_EQ(0, fresh.CdmaInit(&line)) << "no signal detectable";
}
