// upssim's engine in process: the replies of each profile, its faults and
// control commands, and each UPS driver polling it through a channel that
// hands the driver's writes to the engine.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "SMUps.h"
#include "SMUpsEast.h"
#include "SMUpsIII.h"
#include "SMUpsSmart.h"
#include "fake_clock.h"
#include "ups_engine.h"
#include "vektest.h"

using vekups::Profile;
using vekups::UpsEngine;
using vektest::Hex;

namespace {

std::string Feed(UpsEngine& e, const std::string& bytes) {
    return e.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string Ctl(UpsEngine& e, const std::string& line) {
    std::string out;
    const std::string why = e.Command(line, &out);
    // Folds both results into one string: "err " and the reason for a refused command, otherwise
    // its output. An empty string therefore means accepted with nothing to print.
    return why.empty() ? out : "err " + why;
}

std::string Request(int addr, int cmd) {
    // The length byte stands twice between the EA marks and counts address and command, so a frame
    // is 2 + 6 = 8 bytes. The checksum at offset 6 is the low byte of address plus command, 0x82
    // for unit 1 and command 0x81.
    const unsigned char r[8] = {0xEA, 2, 2, 0xEA, static_cast<unsigned char>(addr),
                                static_cast<unsigned char>(cmd),
                                static_cast<unsigned char>(addr + cmd), 0x16};
    return std::string(reinterpret_cast<const char*>(r), 8);
}

// The engine as the driver's channel: a write is fed to it, a read takes
// what it answered.
class EngineSer : public ISerBase {
public:
    // Keeps only a reference, so the engine must outlive the channel; the tests declare the engine
    // first.
    explicit EngineSer(UpsEngine& engine) : m_engine(engine) {}
    int GetType() override { return 0; }
    const char* GetDef() override { return "ttyUPS:2400,n,8,1"; }
    int Open(int) override { return 1; }
    int Close() override { return 1; }
    int IsOpen() override { return 1; }
    int GetFd() override { return -1; }
    int SetTimeout(int, int) override { return 1; }
    int Purge() override {
        m_out.clear();
        return 1;
    }
    // Never waits: the timeout is ignored and 0 comes back when nothing is queued. What exceeds
    // max stays for the next read.
    int Read(unsigned char* buf, int max, int) override {
        const int n = static_cast<int>(m_out.size()) < max ? static_cast<int>(m_out.size()) : max;
        memcpy(buf, m_out.data(), static_cast<size_t>(n));
        m_out.erase(0, static_cast<size_t>(n));
        return n;
    }
    int Write(const unsigned char* buf, int len) override {
        // The whole answer is queued before Write returns, which is why Read has nothing to wait
        // for. Answers add up until they are read or purged.
        m_out += m_engine.Feed(buf, static_cast<size_t>(len));
        return len;
    }
    int WriteStr(const char* text) override {
        return Write(reinterpret_cast<const unsigned char*>(text), static_cast<int>(strlen(text)));
    }

private:
    UpsEngine& m_engine;
    std::string m_out;
};

}  // namespace

TEST(UpsSim, TextProfilesAnswerTheirQueries) {
    UpsEngine q1(Profile::Q1, {});
    // The line feed after the carriage return is dropped: it neither shows in the log below nor
    // spoils the F that follows.
    EXPECT_EQ("(230.0 000.0 220.0 035 50.0 2.27 25.0 00001000\r", Feed(q1, "Q1\r\n"));
    EXPECT_EQ("#220.0 010 024.0 50.0\r", Feed(q1, "F\r"));
    EXPECT_EQ(39u, Feed(q1, "I\r").size());
    // A command without an answer is still logged.
    EXPECT_EQ("", Feed(q1, "T05\r"));
    EXPECT_EQ("", Feed(q1, "Q1"));
    EXPECT_EQ("(230.0 000.0 220.0 035 50.0 2.27 25.0 00001000\r", Feed(q1, "\r"))
        << "a query split over two writes";
    // The split query appears once, at the end, because it is logged when its carriage return
    // arrives and not at the first write.
    EXPECT_EQ("Q1\nF\nI\nT05\nQ1\n", Ctl(q1, "log"));

    UpsEngine smart(Profile::Smart, {});
    // This profile has no terminator on requests: each character is a command, so one write of
    // "YC" brings two replies.
    EXPECT_EQ("SM\r\n036.0\r\n", Feed(smart, "YC"));
    EXPECT_EQ("", Feed(smart, "W"));
    EXPECT_EQ("Y\nC\nW\n", Ctl(smart, "log"));
    EXPECT_EQ("", Ctl(smart, "clear"));
    EXPECT_EQ("", Ctl(smart, "log"));

    UpsEngine east(Profile::East, {});
    EXPECT_EQ('!', Feed(east, "G1\r")[0]);
}

TEST(UpsSim, RepliesAndFaultsAreSetByCommands) {
    UpsEngine q1(Profile::Q1, {});
    EXPECT_EQ("", Ctl(q1, "reply F #230.0 020 048.0 60.0"));
    EXPECT_EQ("#230.0 020 048.0 60.0\r", Feed(q1, "F\r"));
    EXPECT_EQ("", Ctl(q1, "noreply F"));
    EXPECT_EQ("", Feed(q1, "F\r"));
    const std::string full = "#220.0 010 024.0 50.0\r";
    // Puts back the reply that noreply removed; without it the faults below would have nothing to
    // distort.
    Ctl(q1, "reply F #220.0 010 024.0 50.0");
    struct Case {
        const char* fault;
        std::string reply;
    } cases[] = {
        {"silent", ""},
        {"noframe", full.substr(0, full.size() - 1)},
        {"short", full.substr(0, full.size() / 2)},
        {"none", full},
    };
    // Each fault replaces the one before. Of the 22 characters "short" leaves 11, and "none" at
    // the end shows that the stored reply itself was not changed.
    for (const Case& c : cases) {
        EXPECT_EQ("", Ctl(q1, std::string("fault ") + c.fault));
        EXPECT_EQ(c.reply, Feed(q1, "F\r")) << c.fault;
    }
    Ctl(q1, "fault garbled");
    const std::string garbled = Feed(q1, "F\r");
    // Checks only that the length is kept and the content differs, leaving open which characters
    // change.
    EXPECT_EQ(full.size(), garbled.size());
    EXPECT_NE(full, garbled);
    EXPECT_EQ("err unknown command frob", Ctl(q1, "frob"));
    EXPECT_EQ("err fault [ADDR] none|silent|noframe|short|garbled", Ctl(q1, "fault loud"));
    // Ctl takes a non-const reference, which a plain temporary cannot bind to; the dereferenced
    // pointer can, and the engine lives until the end of the full expression.
    EXPECT_EQ("err the byte-frame profile has no text replies",
              Ctl(*std::make_unique<UpsEngine>(Profile::III, std::vector<int>{1}), "reply Q1 x"));
}

TEST(UpsSim, ByteFramesPerAddress) {
    UpsEngine iii(Profile::III, {1, 2});
    const std::string values = Feed(iii, Request(1, 0x81));
    ASSERT_EQ(56u, values.size());
    // 0x32 is 50, and 50 + 6 gives the 56 bytes of the frame. Words go low byte first: DC 08 is
    // 0x08DC, the 2268 that the driver reads in the last test.
    EXPECT_EQ("EA 32 32 EA 01 81 DC 08", Hex(values.substr(0, 8)));
    EXPECT_EQ(0x16, static_cast<uint8_t>(values[55]));
    EXPECT_EQ(26u, Feed(iii, Request(2, 0x86)).size());
    EXPECT_EQ("", Feed(iii, Request(3, 0x81))) << "no unit at 3";
    std::string bad = Request(1, 0x81);
    // The right sum would be 0x82.
    bad[6] = 0;
    EXPECT_EQ("", Feed(iii, bad)) << "a wrong checksum";
    EXPECT_EQ(56u, Feed(iii, "\x01\x02" + Request(1, 0x81)).size()) << "noise before a frame";
    // Address and command, then the offset counted from the start of the frame, then the value:
    // 1234 is 0x04D2, sent as D2 04.
    EXPECT_EQ("", Ctl(iii, "word 2 81 6 1234"));
    EXPECT_EQ("D2 04", Hex(Feed(iii, Request(2, 0x81)).substr(6, 2)));
    EXPECT_EQ("", Ctl(iii, "byte 2 81 50 01"));
    EXPECT_EQ("01", Hex(Feed(iii, Request(2, 0x81)).substr(50, 1)));
    // This frame has 26 bytes with its checksum at offset 24, so a word at 23 would run over it.
    EXPECT_EQ("err offset beyond the payload", Ctl(iii, "word 2 86 23 1"));
    EXPECT_EQ("", Ctl(iii, "fault 2 silent"));
    EXPECT_EQ("", Feed(iii, Request(2, 0x81)));
    EXPECT_EQ(56u, Feed(iii, Request(1, 0x81)).size()) << "only unit 2 is silent";
    EXPECT_EQ("", Ctl(iii, "fault 2 noframe"));
    EXPECT_EQ(55u, Feed(iii, Request(2, 0x81)).size());
    // All ten requests are logged, including the one to the absent unit 3, the one with the wrong
    // checksum and the one met with silence.
    EXPECT_EQ("1:81\n2:86\n3:81\n1:81\n1:81\n2:81\n2:81\n2:81\n1:81\n2:81\n", Ctl(iii, "log"));
}

TEST(UpsSim, EveryDriverReadsItsProfile) {
    FakeClock clock;
    {
        UpsEngine e(Profile::Q1, {});
        EngineSer ser(e);
        CSMUps sm;
        EXPECT_EQ(1, sm.DataGet(&ser, 0, 0));
        EXPECT_EQ(2300, sm.DataVal(1));
        EXPECT_EQ(2310, sm.DataVal(2));
        EXPECT_EQ(2200, sm.DataVal(22));
        // For a text column DataVal returns the address of the string as an integer, so it has to
        // be cast back and not compared as a number.
        EXPECT_STREQ("VekPower", reinterpret_cast<const char*>(sm.DataVal(31)));
        EXPECT_EQ(1, sm.DataVal(34));
    }
    {
        UpsEngine e(Profile::East, {});
        EngineSer ser(e);
        CSMUpsEast sm;
        EXPECT_EQ(1, sm.DataGet(&ser, 0, 0));
        // Joined into one string, so that a mismatch shows all six values at once.
        EXPECT_EQ("2300,137,950,300,2310,2200", std::to_string(sm.DataVal(1)) + "," +
                                                     std::to_string(sm.DataVal(19)) + "," +
                                                     std::to_string(sm.DataVal(20)) + "," +
                                                     std::to_string(sm.DataVal(21)) + "," +
                                                     std::to_string(sm.DataVal(2)) + "," +
                                                     std::to_string(sm.DataVal(22)));
        EXPECT_STREQ("EastPower", reinterpret_cast<const char*>(sm.DataVal(31)));
        // Only the terminator is missing here, and that alone makes the driver refuse the reading.
        Ctl(e, "fault noframe");
        EXPECT_EQ(0, sm.DataGet(&ser, 0, 0));
    }
    {
        UpsEngine e(Profile::Smart, {});
        EngineSer ser(e);
        CSMUpsSmart sm;
        EXPECT_EQ(1, sm.DataGet(&ser, 0, 0));
        // The simulator's "036.0" in tenths.
        EXPECT_EQ(360, sm.DataVal(9));
        EXPECT_EQ(125, sm.DataVal(21));
        Ctl(e, "fault short");
        EXPECT_EQ(0, sm.DataGet(&ser, 0, 0));
    }
    {
        UpsEngine e(Profile::III, {1, 2});
        EngineSer ser(e);
        CSMUpsIII sm;
        // The second argument is the unit address, which the byte-frame driver puts into its
        // request.
        EXPECT_EQ(1, sm.DataGet(&ser, 2, 0));
        EXPECT_EQ(2268, sm.DataVal(1));
        EXPECT_EQ(95, sm.DataVal(20));
        Ctl(e, "fault 2 garbled");
        EXPECT_EQ(0, sm.DataGet(&ser, 2, 0));
        // The same driver object reads unit 1 right after unit 2 failed, so one unit's fault does
        // not carry over to its neighbour on the line.
        EXPECT_EQ(1, sm.DataGet(&ser, 1, 0));
    }
}
