// CSMUpsEast, the Q1/G1/G3 dialect: numbers in tenths with "+" as a
// separator, battery values from G1 only, the phases of G3, ratings and
// identity, the pauses, the commands and the status text of alarms only.
#include <gtest/gtest.h>

#include <string.h>

#include "SMUpsEast.h"
#include "ups_fixture.h"

using feeders::Item;
using ups::A;
using ups::Identity;
using ups::Poll;
using ups::Talk;
using ups::Vals;
using vektest::FakeSer;
using vektest::Gbk;
using vektest::Hex;

namespace {

// In order the numbers give Vin1 2300, one that these tests don't look at, Vout 2200, Aout 350,
// 50.0 for both Fin and Fout, Vbatt 137 and Tem 250. The last eight characters are binary digits,
// so 00001000 is status 8.
const std::string kExample = "(230.0 000.0 220.0 035 50.0 13.7 25.0 00001000\r";
// 095.0 becomes value 20 as 950, 030 becomes value 21 as 300, 001.0 becomes value 30 as 10, and
// the closing 50.1 replaces the Fout taken from Q1 with 501.
const std::string kG1 = "!013.7 095.0 030 001.0 000.0 000.0 000.0 50.1\r";
// The second and third numbers give Vin2 and Vin3, the next three give values 27 to 29, and the
// last gives value 8 as 350. The 1 to 5 between them are fillers that would stand out if a wrong
// position were read.
const std::string kG3 = "!230.0 231.0 229.0 220.0 221.0 219.0 1 2 3 4 5 035.0\r";
// Ved 2200 and Aed 100 come straight from the reply, and VAed is derived from them: 2200 * 100 /
// 1000 = 220.
const std::string kRatings = "#220.0 010.0 024.0 50.0\r";
const std::string kIdentity = Identity("EastPower", "EA860", "V2.1");

// Vin1, Vout, Aout, Fin, Fout, Vbatt, Tem, status.
const std::vector<int> kMain = {1, 5, 6, 4, 7, 19, 9, 10};

// A silent follow-up doesn't stop the poll: the remaining queries are still sent in this order,
// and the result rests on Q1.
std::vector<Talk> Silent(const std::string& q1) {
    return {{"Q1\r", q1}, {"G1\r", ""}, {"G3\r", ""}, {"F\r", ""}, {"I\r", ""}};
}

}  // namespace

TEST(UpsEast, ExampleRepliesInTenths) {
    struct Case {
        const char* name;
        std::string reply;
        int result;
        const char* main;
    } cases[] = {
        {"blanks", kExample, 1, "2300,2200,350,500,500,137,250,8"},
        {"joined by +", "(230.0+000.0+220.0+035+50.0+13.7+25.0+00001000\r", 1,
         "2300,2200,350,500,500,137,250,8"},
        {"status characters cut short", "(230.0 000.0 220.0 035 50.0 13.7 25.0 000010\r", 0,
         "0,0,0,0,0,0,0,0"},
        {"six numbers", "(230.0 000.0 220.0 035 50.0 13.7\r", 0, "0,0,0,0,0,0,0,0"},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        CSMUpsEast sm;
        // A refused Q1 ends the poll, so its script holds that one exchange; an accepted one needs
        // the four follow-ups scripted as well.
        EXPECT_EQ(c.result, Poll(sm, c.result ? Silent(c.reply) : std::vector<Talk>{{"Q1\r", c.reply}}))
            << c.name;
        EXPECT_EQ(c.main, Vals(sm, kMain)) << c.name;
    }
}

TEST(UpsEast, BatteryValuesComeFromG1Only) {
    FakeClock clock;
    CSMUpsEast sm;
    // The constructor presets these two to 1000 and 120, which stand until a Q1 is answered.
    EXPECT_EQ("1000,120", Vals(sm, {20, 21}));
    // Without a channel nothing changes.
    EXPECT_EQ(0, sm.DataGet(nullptr, 0, 0));
    EXPECT_EQ("1000,120", Vals(sm, {20, 21}));
    // A silent G1 gives no battery values, poll after poll.
    for (int poll = 0; poll < 3; poll++) {
        EXPECT_EQ(1, Poll(sm, Silent(kExample)));
        EXPECT_EQ("0,0", Vals(sm, {20, 21})) << poll;
    }
    EXPECT_EQ(1, Poll(sm, {{"Q1\r", kExample}, {"G1\r", kG1}, {"G3\r", ""}, {"F\r", ""}, {"I\r", ""}}));
    EXPECT_EQ("950,300,10,501", Vals(sm, {20, 21, 30, 7}));
    EXPECT_EQ(1, Poll(sm, Silent(kExample)));
    // With G1 silent again its values fall to 0, while Fout goes back to the 50.0 of Q1, so 501
    // becomes 500.
    EXPECT_EQ("0,0,0,500", Vals(sm, {20, 21, 30, 7}));
    // A failed Q1 leaves the battery values as they were.
    EXPECT_EQ(1, Poll(sm, {{"Q1\r", kExample}, {"G1\r", kG1}, {"G3\r", ""}, {"F\r", ""}, {"I\r", ""}}));
    // The poll ends at the silent Q1, before the point where the battery values are cleared, so
    // the last ones remain.
    EXPECT_EQ(0, Poll(sm, {{"Q1\r", ""}}));
    EXPECT_EQ("950,300", Vals(sm, {20, 21}));
}

TEST(UpsEast, PhasesRatingsAndIdentity) {
    FakeClock clock;
    CSMUpsEast sm;
    EXPECT_EQ(1, Poll(sm, {{"Q1\r", kExample}, {"G1\r", ""}, {"G3\r", kG3}, {"F\r", kRatings},
                           {"I\r", kIdentity}}));
    EXPECT_EQ("2310,2290,2200,2210,2190,350", Vals(sm, {2, 3, 27, 28, 29, 8}));
    EXPECT_EQ("2200,100,220,240,500", Vals(sm, {22, 23, 24, 25, 26}));
    EXPECT_STREQ("EastPower", reinterpret_cast<const char*>(sm.DataVal(31)));
    EXPECT_EQ("1,1", Vals(sm, {34, 35}));
    // G3 silent: its values are 0; ratings and identity are not asked again.
    EXPECT_EQ(1, Poll(sm, {{"Q1\r", kExample}, {"G1\r", ""}, {"G3\r", ""}}));
    EXPECT_EQ("0,0,0,0,0,0", Vals(sm, {2, 3, 27, 28, 29, 8}));
    EXPECT_EQ("2200,100,220,240,500", Vals(sm, {22, 23, 24, 25, 26}));
}

TEST(UpsEast, PausesAndReadSizes) {
    // The first query pauses 100 ms whatever the wait is. The other four each add the wait and
    // then the larger of 100 and the wait: 50 gives 50 and 100, 200 gives 200 and 200. A wait of 0
    // adds no pause of its own.
    struct Case {
        int wait;
        std::vector<int> sleeps;
    } cases[] = {
        {0, {100, 100, 100, 100, 100}},
        {50, {100, 50, 100, 50, 100, 50, 100, 50, 100}},
        {200, {100, 200, 200, 200, 200, 200, 200, 200, 200}},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        CSMUpsEast sm;
        FakeSer ser;
        EXPECT_EQ(1, Poll(sm, Silent(kExample), c.wait, 1, &ser));
        EXPECT_EQ(c.sleeps, clock.sleeps()) << c.wait;
        // One read per query, in the order Q1, G1, G3, F, I. G1 and G3 are given 128 bytes, since
        // the 50 of the others would be too few for the G3 reply above.
        EXPECT_EQ((std::vector<int>{50, 128, 128, 50, 50}), ser.readMaxes());
        EXPECT_EQ(0, ser.purges());
    }
    FakeClock clock;
    CSMUpsEast sm;
    FakeSer shortWrite;
    // Two of the three bytes go out. The query counts as failed, and no read is tried for an
    // answer that can't come.
    shortWrite.failWrite(A("Q1\r"), 2);
    EXPECT_EQ(0, sm.DataGet(&shortWrite, 0, 0));
    EXPECT_TRUE(shortWrite.readMaxes().empty());
}

TEST(UpsEast, Commands) {
    CSMUpsEast sm;
    FakeSer ser;
    EXPECT_EQ(1, sm.DoFunc(&ser, 1, 1, nullptr, 0));
    EXPECT_EQ(A("Q\r"), Hex(ser.written()));
    FakeSer other;
    // Unlike CSMUps, this driver sends nothing for 8000 but still reports 1, so the result alone
    // doesn't prove that a command went out.
    EXPECT_EQ(1, sm.DoFunc(&other, 1, 8000, nullptr, 0));
    EXPECT_TRUE(other.writes().empty());
    FakeSer shortLine;
    shortLine.failWrite(A("Q\r"), 1);
    EXPECT_EQ(0, sm.DoFunc(&shortLine, 1, 1, nullptr, 0));
    EXPECT_EQ(0, sm.DoFunc(nullptr, 1, 1, nullptr, 0));
}

namespace {

class EastDb : public feeders::DriverDb<CSMUpsEast> {
protected:
    // 0x306 is the 774 used in the queries below.
    EastDb() : DriverDb(21, 0x306) {}
};

}  // namespace

TEST_F(EastDb, StatusTextHoldsTheAlarmsOnlyWithTheState) {
    ASSERT_EQ(1, Poll(sm, {{"Q1\r", kExample}, {"G1\r", kG1}, {"G3\r", ""}, {"F\r", kRatings},
                           {"I\r", kIdentity}}));
    // Bit n - 1 stands for value n: bits 0, 3 and 4 are Vin1, Fin and Vout. With six alarms set,
    // five names are written and an ellipsis stands for the last. Without alarms the text is
    // empty, as measured values are not part of it.
    struct Case {
        int bits;
        int flags;
        const char* brief;
        const char* st;
    } cases[] = {
        {0, 0, "", "0"},
        {(1 << 0) | (1 << 3) | (1 << 4), SM_UPD_ALARM, "告警:输入电压 输入频率 输出电压", "1"},
        {(1 << 0) | (1 << 3) | (1 << 4) | (1 << 5) | (1 << 6) | (1 << 7), SM_UPD_ALARM,
         "告警:输入电压 输入频率 输出电压 输出电流 输出频率...", "1"},
    };
    for (const Case& c : cases) {
        int bits[2] = {c.bits, 0};
        // State and St follow the flags argument: 0 gives 0, and SM_UPD_ALARM gives 1.
        EXPECT_EQ(1, sm.DataUpd(c.flags, bits, nullptr, -1, fx.his()));
        EXPECT_EQ(Hex(Gbk(c.brief)), Hex(Brief())) << c.brief;
        EXPECT_EQ(c.st, fx.dbStr("select St from tbSMBrief where SID=21"));
    }
    // The columns of CSMUps: Mbatt is not among them.
    EXPECT_EQ("1|2300|137|950||2200|100|EastPower",
              Row("State,Vin1,Vbatt,Pbatt,Mbatt,Ved,Aed,company", "tbUps"));
    EXPECT_EQ(16, fx.dbInt("select count(*) from tbSMDef where Type=774"));
    EXPECT_EQ(Hex(Gbk("UPS VEKUPS-EAST|易事特 EA86系列及兼容...")),
              Hex(feeders::Joined(fx.dbRows("select Name,Remark from tbSMType where Type=774"))));

    // Without alarm bits: State 2, St 2, everything cleared, and ratings and
    // identity are asked for again.
    EXPECT_EQ(1, sm.DataUpd(0, nullptr, nullptr, -1, fx.his()));
    // The empty last column is the cleared company; Ved is 0 although the ratings had been read,
    // because a failed poll discards them too.
    EXPECT_EQ("2|0|0|0|", Row("State,Vin1,Pbatt,Ved,company", "tbUps"));
    EXPECT_EQ("2", fx.dbStr("select St from tbSMBrief where SID=21"));
    EXPECT_EQ("", Brief());
    EXPECT_EQ(1, Poll(sm, {{"Q1\r", kExample}, {"G1\r", ""}, {"G3\r", ""}, {"F\r", kRatings},
                           {"I\r", kIdentity}}));
}
