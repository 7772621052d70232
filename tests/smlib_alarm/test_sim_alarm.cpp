// sersim's alarm-module and dialer personalities, in process, answering the
// real drivers: each write is one request to the personality, its reply
// bursts arrive as separate reads, as on the pty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SMAlmSMT120.h"
#include "SMClock.h"
#include "SMRmt.h"
#include "alarm_fixture.h"
#include "sersim.h"

using vektest::Bytes;

namespace {

// A line whose far end is a sersim device.
class SimLine : public vektest::FakeSer {
public:
    // Connects the real drivers to the simulator's request handler without a pty. Write hands each
    // complete request to SerAnswer and queues the resulting bursts at once, so the answer is
    // already waiting when the driver reads. ModuleSim binds its line through DoItem, because the
    // rmt_ functions use the bound port, while the dialer test passes its line straight to the
    // driver. SerCommand changes the device between calls, and the tests watch how the driver's
    // results follow.
    explicit SimLine(const std::string& personality) {
        EXPECT_EQ("", SerCommand(dev, "personality " + personality));
    }
    int Write(const unsigned char* buf, int len) override {
        const int r = FakeSer::Write(buf, len);
        // A short or failed write never reaches the device and so gets no answer.
        if (r == len) {
            // The explicit length keeps zero bytes, which the module's frames contain.
            const std::string req(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
            requests.push_back(req);
            for (const std::string& burst : SerAnswer(dev, req))
                reply(Bytes(burst.begin(), burst.end()));
        }
        return r;
    }
    SerDevice dev;
    std::vector<std::string> requests;
};

class ModuleSim : public ::testing::Test {
protected:
    ModuleSim() : line("almmodule"), item(feeders::Item(50, 0xA00)) {
        item.pSer = &line;
        sm.DoItem(&item, 0);
    }
    // Binds a null port before line is destroyed, so that the rmt_ functions are not left with a
    // pointer to it.
    ~ModuleSim() override {
        item.pSer = nullptr;
        sm.DoItem(&item, 0);
    }
    FakeClock clock;
    SimLine line;
    CSMAlm3000 sm;
    tagSMItem item;
};

}  // namespace

TEST_F(ModuleSim, AnswersAndFaults) {
    // Five digits are stored as seven characters, with 86 in front.
    ASSERT_EQ(7, sm.DoFunc(&line, 1, 31, const_cast<char*>("12345"), 0));
    ASSERT_EQ(2, sm.DoFunc(&line, 1, 32, const_cast<char*>("hi"), 0));
    struct Case {
        const char* setting;
        int sms;      // command 34
        int gsmTest;  // command 30, status 00 0A 00 00
    } cases[] = {
        {"fault none", 1, 1},    {"set break split", 1, 1}, {"set break xor", 0, 0},
        {"set break cmd", 0, 0}, {"set break len", 0, 0},   {"fault silent", 0, 0},
        {"fault short", 0, 0},
    };
    for (const Case& c : cases) {
        // Faults and breaks are separate settings that stay on, so both are cleared; otherwise one
        // case would carry over into the next.
        ASSERT_EQ("", SerCommand(line.dev, "fault none"));
        ASSERT_EQ("", SerCommand(line.dev, "set break none"));
        ASSERT_EQ("", SerCommand(line.dev, c.setting));
        EXPECT_EQ(c.sms, sm.DoFunc(&line, 1, 34, nullptr, 0)) << c.setting;
        EXPECT_EQ(c.gsmTest, sm.DoFunc(&line, 1, 30, nullptr, 0)) << c.setting;
    }
    ASSERT_EQ("", SerCommand(line.dev, "fault none"));
    ASSERT_EQ("", SerCommand(line.dev, "set break none"));
    // The second status byte is the signal: 0F = 15 fails the test command, while 0E = 14 and the
    // 0A = 10 used above pass.
    ASSERT_EQ("", SerCommand(line.dev, "set status 000F0000"));
    EXPECT_EQ(0, sm.DoFunc(&line, 1, 30, nullptr, 0)) << "signal byte 15";
    ASSERT_EQ("", SerCommand(line.dev, "set status 000E0100"));
    EXPECT_EQ(1, sm.DoFunc(&line, 1, 30, nullptr, 0));
    EXPECT_EQ(2, sm.DoFunc(&line, 1, 50, nullptr, 0));
    ASSERT_EQ("", SerCommand(line.dev, "set answer 1"));
    unsigned char pic[300] = {};
    // The call names no line; it goes out on the one the fixture bound.
    EXPECT_EQ(1, rmt_send_mms(const_cast<char*>("86139"), pic, sizeof pic)) << "start refused";
}

TEST_F(ModuleSim, ABadRequestGetsNoAnswer) {
    const std::string bad = "\xAA\x00\x00\x03\x04\x55";
    EXPECT_TRUE(SerAnswer(line.dev, bad).empty());
    EXPECT_TRUE(SerAnswer(line.dev, "\xAA\x00\x05\x03").empty()) << "shorter than its LEN";
}

TEST(DialerSim, AnswersTheDriversLines) {
    FakeClock clock;
    SimLine line("dialer");
    CSMAlmSMT120 sm;
    // Passes the driver's 20 s start-up window on the fake clock, since command 30 reports 1 only
    // when the dialer is idle.
    SMSleepMs(20000);
    EXPECT_EQ(1, sm.DoFunc(&line, 1, 30, nullptr, 0));
    ASSERT_EQ(2u, line.requests.size()) << "echo(0) twice";
    ASSERT_EQ("", SerCommand(line.dev, "set csq 17"));
    EXPECT_EQ(1, sm.DataGet(&line, 1, 0));
    EXPECT_EQ(17, sm.m_nSignal);
    EXPECT_EQ(1, sm.DoFunc(&line, 1, 11, nullptr, 0));
    // Reads back what command 11 has just switched on, so the simulator must have kept the state.
    EXPECT_EQ(1, sm.get_buzzer(&line));
    EXPECT_EQ(1, sm.m_nBuzzer);
    ASSERT_EQ(3, sm.DoFunc(&line, 1, 31, const_cast<char*>("110"), 0));
    line.requests.clear();
    EXPECT_EQ(1, sm.DoFunc(&line, 1, 35, const_cast<char*>("a\")\r\ndevice_reset(\""), 0));
    ASSERT_EQ(1u, line.requests.size());
    // The sum is 1 only if the request begins with send_sms( at position 0.
    EXPECT_EQ(1u, line.requests[0].find("send_sms(") + 1) << line.requests[0];
    // Holds only if the first LF is the last character, so the CR LF inside the text cannot have
    // gone out as it was.
    EXPECT_EQ(line.requests[0].size() - 2, line.requests[0].find('\n') - 1) << "one line";
    ASSERT_EQ("", SerCommand(line.dev, "set break noend"));
    EXPECT_EQ(0, sm.DoFunc(&line, 1, 34, nullptr, 0)) << "OK without its CR CR LF";
    EXPECT_EQ(0, sm.csq(&line));
    // The failed csq leaves the last good reading in place.
    EXPECT_EQ(17, sm.m_nSignal);
}
