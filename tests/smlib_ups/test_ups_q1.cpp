// CSMUps, the Q1 driver: the first query by Mode and its two layouts, the
// battery factor, the follow-up queries and their pauses, ratings and
// identity kept per unit, the commands, VarEval and the stored rows.
#include <gtest/gtest.h>

#include <string.h>

#include "SMUps.h"
#include "ups_fixture.h"

using feeders::Item;
using ups::A;
using ups::Identity;
using ups::Poll;
using ups::Talk;
using ups::Text;
using ups::Vals;
using vektest::FakeSer;
using vektest::Gbk;
using vektest::Hex;

namespace {

const std::string kExample = "(230.0 000.0 220.0 035 50.0 2.27 25.0 00001000\r";
// The second number comes without a decimal point and still counts in tenths, 010 as 100.
const std::string kRatings = "#220.0 010 024.0 50.0\r";
// The leading blanks of the maker are there to show that they are trimmed: "Power Co" is what
// arrives in the block.
const std::string kIdentity = Identity("  Power Co", "UPS-1K", "V1.02");

// Vin1, v1, Vout, Aout, Fin, Fout, Vbatt, Tem, status.
const std::vector<int> kMain = {1, 27, 5, 6, 4, 7, 19, 9, 10};
// Ved, Aed, VAed, Vdc, Fed.
const std::vector<int> kRated = {22, 23, 24, 25, 26};

// The whole first poll: the example, no second phases, ratings, identity.
std::vector<Talk> FirstPoll(const std::string& ratings = kRatings,
                            const std::string& identity = kIdentity) {
    // The order is fixed, and so are the line ends: the first query ends in CR LF in this mode,
    // the follow-ups in CR alone.
    return {{"Q1\r\n", kExample}, {"Q2\r", ""}, {"F\r", ratings}, {"I\r", identity}};
}

}  // namespace

TEST(Ups, ExampleReplyWithoutRecordOrFollowUps) {
    FakeClock clock;
    CSMUps sm;
    // The constructor presets values 20 and 21; no Q1 reply carries them, and an answered poll
    // sets both to 0.
    EXPECT_EQ(1000, sm.DataVal(20));
    EXPECT_EQ(120, sm.DataVal(21));
    EXPECT_EQ(1, Poll(sm, {{"Q1\r\n", kExample}, {"Q2\r", ""}, {"F\r", ""}, {"I\r", ""}}));
    EXPECT_EQ("2300,0,2200,350,500,500,227,250,8", Vals(sm, kMain));
    // Values 11 to 18 are b7 down to b0, so the one set digit of 00001000, b3, appears as value
    // 15.
    EXPECT_EQ("0,0,0,0,1,0,0,0", Vals(sm, {11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ("0,0", Vals(sm, {20, 21})) << "an answered poll clears them";
    EXPECT_EQ("0,0", Vals(sm, {34, 35}));
}

TEST(Ups, BatteryFactorIsParam2InTenths) {
    // The voltage in hundredths is multiplied by Param2 and divided by 10: 227 * 120 / 10 = 2724.
    // The rest is dropped, so 125 gives 2837 and not 2838. Zero and negative settings count as
    // factor one. 2.01 and 1.15 times 100 fall just below 201 and 115 in binary floating point,
    // and plain truncation would lose one.
    struct Case {
        int param2;
        const char* reply;
        int vbatt;
    } cases[] = {
        {120, "(230.0 000.0 220.0 035 50.0 2.27 25.0 00001000\r", 2724},
        {0, "(230.0 000.0 220.0 035 50.0 2.27 25.0 00001000\r", 227},
        {-5, "(230.0 000.0 220.0 035 50.0 2.27 25.0 00001000\r", 227},
        {125, "(230.0 000.0 220.0 035 50.0 2.27 25.0 00001000\r", 2837},
        // Exact decimals: 2.01 V is 201 hundredths, 1.15 V 115.
        {10, "(230.0 000.0 220.0 035 50.0 2.01 25.0 00001000\r", 201},
        {0, "(230.0 000.0 220.0 035 50.0 1.15 25.0 00001000\r", 115},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        CSMUps sm;
        // Mode 6 sends the first query and nothing more, which keeps these scripts to one
        // exchange.
        tagSMItem item = Item(1, 0x300, 6);
        item.Param2 = c.param2;
        sm.DoItem(&item, 0);
        EXPECT_EQ(1, Poll(sm, {{"Q1\r", c.reply}})) << c.param2;
        EXPECT_EQ(c.vbatt, sm.DataVal(19)) << c.param2 << " " << c.reply;
    }
}

TEST(Ups, FirstQueryByMode) {
    // This layout has a frequency of its own for input and output, 50.0 and 50.1, so Fin and Fout
    // differ. The load is its sixth number, and the battery voltage stands in the ninth place:
    // 27.20 becomes 2720.
    const std::string qgs =
        "(230.0 50.0 220.0 50.1 000.5 035.0 0.0 0.0 27.20 0.0 25.0 1 00001000\r";
    // Mode picks the text and the line end of the first query, and mode 2 also the layout of the
    // reply. Numbers outside the known range, here 7 and -3, act like mode 0. In mode 5 the same
    // Q2 is sent twice, first as the main query and then as the follow-up, and the two replies are
    // read differently.
    struct Case {
        int mode;
        std::vector<Talk> script;
        const char* main;  // kMain after the poll
    } cases[] = {
        {0, {{"Q1\r\n", kExample}, {"Q2\r", ""}, {"F\r", ""}, {"I\r", ""}},
         "2300,0,2200,350,500,500,227,250,8"},
        {1, {{"Q6\r\n", kExample}, {"Q2\r", ""}, {"F\r", ""}, {"I\r", ""}},
         "2300,0,2200,350,500,500,227,250,8"},
        {2, {{"QGS\r", qgs}, {"Q2\r", ""}, {"F\r", ""}, {"I\r", ""}},
         "2300,0,2200,350,500,501,2720,250,8"},
        {3, {{"Q1\r", kExample}, {"Q2\r", ""}, {"F\r", ""}, {"I\r", ""}},
         "2300,0,2200,350,500,500,227,250,8"},
        {4, {{"QS\r\n", kExample}, {"Q2\r", ""}, {"F\r", ""}, {"I\r", ""}},
         "2300,0,2200,350,500,500,227,250,8"},
        {5, {{"Q2\r", kExample}, {"Q2\r", ""}, {"F\r", ""}, {"I\r", ""}},
         "2300,0,2200,350,500,500,227,250,8"},
        {6, {{"Q1\r", kExample}}, "2300,0,2200,350,500,500,227,250,8"},
        {7, {{"Q1\r\n", kExample}, {"Q2\r", ""}, {"F\r", ""}, {"I\r", ""}},
         "2300,0,2200,350,500,500,227,250,8"},
        {-3, {{"Q1\r\n", kExample}, {"Q2\r", ""}, {"F\r", ""}, {"I\r", ""}},
         "2300,0,2200,350,500,500,227,250,8"},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        CSMUps sm;
        tagSMItem item = Item(1, 0x300, c.mode);
        sm.DoItem(&item, 0);
        FakeSer ser;
        EXPECT_EQ(1, Poll(sm, c.script, 0, 1, &ser)) << c.mode;
        // The count of writes proves that nothing unscripted was sent, above all that mode 6 stops
        // after one.
        EXPECT_EQ(static_cast<int>(c.script.size()), static_cast<int>(ser.writes().size()))
            << c.mode;
        // The input is purged once per poll and not per query.
        EXPECT_EQ(1, ser.purges()) << c.mode;
        EXPECT_EQ(c.main, Vals(sm, kMain)) << c.mode;
    }
}

TEST(Ups, FirstRepliesThatFailKeepThePreviousValues) {
    struct Case {
        const char* name;
        std::string reply;
    } cases[] = {
        {"six numbers", "(230.0 000.0 220.0 035 50.0 2.27\r"},
        {"status characters cut short", "(230.0 000.0 220.0 035 50.0 2.27 25.0 000010\r"},
        {"no opening parenthesis", "230.0 000.0 220.0 035 50.0 2.27 25.0 00001000\r"},
        {"no CR", "(230.0 000.0 220.0 035 50.0 2.27 25.0 00001000"},
        {"a number that is none", "(230.0 000.0 nan 035 50.0 2.27 25.0 00001000\r"},
        {"silence", ""},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        CSMUps sm;
        // The first poll loads values that differ from the example's, so a partly applied bad
        // reply would show up as a mix.
        ASSERT_EQ(1, Poll(sm, {{"Q1\r\n", "(100.0 1 2 3 4 5 6 11111111\r"}, {"Q2\r", ""},
                               {"F\r", ""}, {"I\r", ""}}));
        const std::string before = Vals(sm, kMain);
        // Just the first query is scripted: a refused reply must end the poll without follow-ups.
        // The reply is checked as a whole before the block is touched, so even one that breaks off
        // at its last characters changes nothing.
        EXPECT_EQ(0, Poll(sm, {{"Q1\r\n", c.reply}})) << c.name;
        EXPECT_EQ(before, Vals(sm, kMain)) << c.name;
    }
}

TEST(Ups, FollowUpsGiveSecondPhasesRatingsAndIdentity) {
    FakeClock clock;
    CSMUps sm;
    tagSMItem item = Item(1, 0x300);
    sm.DoItem(&item, 0);
    // Of the three numbers in the Q2 reply, the second and third go to Vin2 and Vin3.
    EXPECT_EQ(1, Poll(sm, {{"Q1\r\n", kExample}, {"Q2\r", "(230.0 231.0 229.0\r"},
                           {"F\r", kRatings}, {"I\r", kIdentity}}));
    EXPECT_EQ("2310,2290", Vals(sm, {2, 3}));
    // VAed is calculated, not read: 2200 * 100 / 1000 = 220.
    EXPECT_EQ("2200,100,220,240,500", Vals(sm, kRated));
    EXPECT_EQ("Power Co", Text(sm, 31));
    EXPECT_EQ("UPS-1K", Text(sm, 32));
    EXPECT_EQ("V1.02", Text(sm, 33));
    EXPECT_EQ("1,1", Vals(sm, {34, 35}));
    // Once read, neither is asked again and both stay.
    EXPECT_EQ(1, Poll(sm, {{"Q1\r\n", kExample}, {"Q2\r", ""}}));
    EXPECT_EQ("2200,100,220,240,500", Vals(sm, kRated));
    EXPECT_EQ("Power Co", Text(sm, 31));
    EXPECT_EQ("0,0", Vals(sm, {2, 3})) << "an unanswered Q2 leaves them 0";
}

TEST(Ups, IdentityFallsBackToTheDeviceName) {
    // A blank maker is replaced by the device name of the record, cut to 15 bytes. Without a
    // record a single blank is stored. In both cases the identity counts as read, so it isn't
    // asked for again. A reply one byte short gives neither text nor flag.
    struct Case {
        const char* name;
        bool record;
        std::string deviceName;
        std::string reply;
        const char* company;
        int read;
    } cases[] = {
        {"blank maker", true, "Ups-Room2", Identity("", "M", "V"), "Ups-Room2", 1},
        {"blank maker without record", false, "", Identity("", "M", "V"), " ", 1},
        {"a long name is cut to 15", true, "ABCDEFGHIJKLMNOPQRS", Identity("", "M", "V"),
         "ABCDEFGHIJKLMNO", 1},
        // 14 ASCII bytes and a GBK character would need 16.
        {"the cut ends on a whole GBK character", true, "ABCDEFGHIJKLMN\xB5\xE7",
         Identity("", "M", "V"), "ABCDEFGHIJKLMN", 1},
        {"38 bytes are ignored", true, "X", Identity("Maker", "M", "V").substr(0, 37) + "\r", "",
         0},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        CSMUps sm;
        tagSMItem item = Item(1, 0x300);
        // The name must be in the record before DoItem, which is how the driver learns of it.
        strcpy(item.Name, c.deviceName.c_str());
        if (c.record) sm.DoItem(&item, 0);
        EXPECT_EQ(1, Poll(sm, {{"Q1\r\n", kExample}, {"Q2\r", ""}, {"F\r", ""}, {"I\r", c.reply}}))
            << c.name;
        EXPECT_EQ(c.company, Text(sm, 31)) << c.name;
        EXPECT_EQ(c.read, sm.DataVal(34)) << c.name;
    }
    // An ignored identity is asked again at the next poll.
    FakeClock clock;
    CSMUps sm;
    Poll(sm, {{"Q1\r\n", kExample}, {"Q2\r", ""}, {"F\r", ""}, {"I\r", "#short\r"}});
    EXPECT_EQ(1, Poll(sm, {{"Q1\r\n", kExample}, {"Q2\r", ""}, {"F\r", ""}, {"I\r", kIdentity}}));
    EXPECT_EQ("Power Co", Text(sm, 31));
}

TEST(Ups, PollPausesOnTheFakeClock) {
    // The first query has one pause, the larger of 150 and the wait. A follow-up has the wait,
    // then 150 after its write, then again the larger of the two. Three follow-ups without a wait
    // give 1 + 3 * 2 = 7 pauses; with 200 they give 1 + 3 * 3 = 10.
    struct Case {
        const char* name;
        int mode;
        int wait;
        bool answered;  // ratings and identity were read before
        std::vector<int> sleeps;
    } cases[] = {
        {"first poll", 0, 0, false, {150, 150, 150, 150, 150, 150, 150}},
        {"later polls", 0, 0, true, {150, 150, 150}},
        {"mode 6", 6, 0, false, {150}},
        {"waitMs 200", 0, 200, false, {200, 200, 150, 200, 200, 150, 200, 200, 150, 200}},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        CSMUps sm;
        tagSMItem item = Item(1, 0x300, c.mode);
        sm.DoItem(&item, 0);
        const std::string first = c.mode == 6 ? "Q1\r" : "Q1\r\n";
        // A full poll beforehand sets both read flags, which leaves Q2 as the one follow-up: 1 + 2
        // = 3 pauses.
        if (c.answered) Poll(sm, FirstPoll());
        // Remembers how many pauses the preparing poll took, so that the comparison starts behind
        // them.
        const size_t before = clock.sleeps().size();
        std::vector<Talk> script = {{first, kExample}};
        if (c.mode != 6) script.push_back({"Q2\r", ""});
        if (c.mode != 6 && !c.answered) {
            script.push_back({"F\r", ""});
            script.push_back({"I\r", ""});
        }
        EXPECT_EQ(1, Poll(sm, script, c.wait)) << c.name;
        EXPECT_EQ(c.sleeps, std::vector<int>(clock.sleeps().begin() + before, clock.sleeps().end()))
            << c.name;
    }
}

TEST(Ups, CommandsAndTheirTexts) {
    // The minutes are sent as two digits: 5 as T05, and 150 held at T99. Negative or absent
    // minutes send nothing and give 0, whereas an unknown command sends nothing and gives 1.
    struct Case {
        const char* name;
        int cmd;
        bool withData;
        int minutes;
        const char* sent;  // nullptr: nothing
        int result;
    } cases[] = {
        {"quit", 1, false, 0, "Q\r", 1},
        {"test", 8000, false, 0, "T\r", 1},
        {"test 5 minutes", 8001, true, 5, "T05\r", 1},
        {"test 150 minutes", 8001, true, 150, "T99\r", 1},
        {"test 0 minutes", 8001, true, 0, "T00\r", 1},
        {"test until low", 8002, false, 0, "TL\r", 1},
        {"cancel the test", 8003, false, 0, "CT\r", 1},
        {"unknown command", 2, false, 0, nullptr, 1},
        // "T-5\r" is no command of the unit.
        {"negative minutes", 8001, true, -5, nullptr, 0},
        {"no minutes", 8001, false, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        CSMUps sm;
        FakeSer ser;
        int minutes = c.minutes;
        // The data argument points to an int with the minutes; null stands for a command without
        // data.
        EXPECT_EQ(c.result, sm.DoFunc(&ser, 1, c.cmd, c.withData ? &minutes : nullptr, 0)) << c.name;
        EXPECT_EQ(c.sent != nullptr ? A(c.sent) : "", Hex(ser.written())) << c.name;
    }
    CSMUps sm;
    FakeSer shortLine;
    // One of two bytes written counts as a failed command.
    shortLine.failWrite(A("T\r"), 1);
    EXPECT_EQ(0, sm.DoFunc(&shortLine, 1, 8000, nullptr, 0)) << "a short write";
    FakeSer closed;
    closed.setOpen(false);
    EXPECT_EQ(0, sm.DoFunc(&closed, 1, 1, nullptr, 0));
    EXPECT_EQ(0, sm.DoFunc(nullptr, 1, 1, nullptr, 0));
}

TEST(Ups, VarEvalAndDataVal) {
    FakeClock clock;
    CSMUps sm;
    tagSMItem item = Item(1, 0x300);
    sm.DoItem(&item, 0);
    ASSERT_EQ(1, Poll(sm, FirstPoll()));
    // The result is the length of the text. The voltages, frequencies and load of the first reply
    // print with a decimal point, 2300 as 230.0, while Tem, Vbatt and the ratings print as stored:
    // 250 for 25.0 degrees. Bits are asked for with a capital B, and .vin with a small v is
    // unknown.
    struct Case {
        const char* key;
        const char* text;
        int result;
    } cases[] = {
        {".Vin", "230.0", 5},   {".Vout", "220.0", 5}, {".Aout", "35.0", 4},
        {".Fin", "50.0", 4},    {".Pout", "0.0", 3},   {".Tem", "250", 3},
        {".B3", "1", 1},        {".B7", "0", 1},       {".status", "8", 1},
        {".Vbatt", "227", 3},   {".Ved", "2200", 4},   {".VAed", "220", 3},
        {".Vdc", "240", 3},     {".Fed", "500", 3},    {".Vfault", "0", 1},
        {".company", "Power Co", 8}, {".version", "V1.02", 5},
        {".vin", ".vin", -1},   {".Vin2", ".Vin2", -1}, {".Mbatt", ".Mbatt", -1},
    };
    for (const Case& c : cases) {
        char io[SM_VAREVAL_SIZE];
        strcpy(io, c.key);
        EXPECT_EQ(c.result, sm.VarEval(io)) << c.key;
        EXPECT_STREQ(c.text, io) << c.key;
    }
    EXPECT_EQ(0, sm.DataVal(0));
    // 35 is the last valid number. Beyond it, and below 0, the result is -1, while 0 itself gives
    // 0.
    EXPECT_EQ(-1, sm.DataVal(36));
    EXPECT_EQ(-1, sm.DataVal(-1));
    const tagUpsBlock* block = static_cast<const tagUpsBlock*>(sm.Data());
    // The text is handed out as an address inside the block, so it changes with the next identity
    // or clear.
    EXPECT_EQ(reinterpret_cast<intptr_t>(block->company), sm.DataVal(31));
    EXPECT_EQ(2300, block->Vin1);
    EXPECT_EQ(8, block->status);
    EXPECT_EQ(35, sm.DataSize());
}

namespace {

class UpsDb : public feeders::DriverDb<CSMUps> {
protected:
    // The device is set up as type 0x301, while the definition rows checked below are those of
    // 768, which is 0x300.
    UpsDb() : DriverDb(11, 0x301) {}

    // A failed poll is reported by a null bit pointer; zeroed bits mean answered without alarms.
    int Store(bool answered, int flags = 0) {
        int bits[2] = {0, 0};
        return sm.DataUpd(flags, answered ? bits : nullptr, nullptr, -1, fx.his());
    }

    // The list follows the row strings in the tests below, so a change of order here has to be
    // made there as well. VAed, Pout, Mbatt and v2 are left out and checked separately.
    const char* kCols =
        "State,Vin1,Vin2,Vin3,Fin,Vout,Aout,Fout,Vbatt,Pbatt,Tem,status,b7,b6,b5,b4,b3,b2,b1,b0,"
        "Ved,Aed,Vdc,Fed,v1,company,mode,version";
};

}  // namespace

TEST_F(UpsDb, StoresTheRowTheHistoryAndTheStatusText) {
    ASSERT_EQ(1, Poll(sm, FirstPoll()));
    EXPECT_EQ(1, Store(true));
    const std::string row =
        "0|2300|0|0|500|2200|350|500|227|0|250|8|0|0|0|0|1|0|0|0|2200|100|240|500|0|Power "
        "Co|UPS-1K|V1.02";
    EXPECT_EQ(row, Row(kCols, "tbUps"));
    EXPECT_EQ(row, LastHis(kCols, "tbUps"));
    EXPECT_EQ("11|0", LastHis("SID,SnapID", "tbUps"));
    // Empty fields here are columns that were never given a value, in contrast to the 0 stored for
    // Vin2 and Vin3.
    EXPECT_EQ("|||", Row("VAed,Pout,Mbatt,v2", "tbUps")) << "columns this driver does not write";
    // Load is shown as a whole percentage, 350 tenths as 35%, while the voltages keep their
    // decimal.
    EXPECT_EQ(Hex(Gbk("输入电压:230.0V, 输出电压:220.0V, 输出负载:35%")), Hex(Brief()));
    EXPECT_EQ("", fx.dbStr("select St from tbSMBrief where SID=11"));
    EXPECT_EQ("0", SubSysState());
}

TEST_F(UpsDb, AlarmNotesFollowTheStatusText) {
    ASSERT_EQ(1, Poll(sm, FirstPoll()));
    // Value n is bit n - 1, so b3 as value 15 is bit 14 and Vbatt as value 19 is bit 18.
    int bits[2] = {(1 << 0) | (1 << 4) | (1 << 14) | (1 << 18), 0};  // Vin1, Vout, b3, Vbatt
    EXPECT_EQ(1, sm.DataUpd(SM_UPD_ALARM, bits, nullptr, -1, fx.his()));
    EXPECT_EQ(Hex(Gbk("输入电压:230.0V, 输出电压:220.0V, 输出负载:35%告警:输入电压 输出电压 "
                      "b3 UPS在线式...")),
              Hex(Brief()));
    EXPECT_EQ("1", Row("State", "tbUps"));
}

TEST_F(UpsDb, TextsWithQuotesAreStoredIntact) {
    // A quote inside each text and one at its very end would break a statement built without
    // escaping. Both the current row and the history have to take them.
    ASSERT_EQ(1, Poll(sm, FirstPoll(kRatings, Identity("O'Neil", "M'1", "V'"))));
    EXPECT_EQ(1, Store(true));
    EXPECT_EQ("O'Neil|M'1|V'", Row("company,mode,version", "tbUps"));
    EXPECT_EQ("O'Neil|M'1|V'", LastHis("company,mode,version", "tbUps"));
}

TEST_F(UpsDb, AFailedPollStoresNoDataAndAsksForRatingsAndIdentityAgain) {
    ASSERT_EQ(1, Poll(sm, FirstPoll()));
    ASSERT_EQ(1, Store(true));
    EXPECT_EQ(1, Store(false));
    // State 2 marks the failed poll; the numbers are 0 and the three texts empty, so old readings
    // can't pass for current ones.
    EXPECT_EQ("2|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|||", Row(kCols, "tbUps"));
    EXPECT_EQ(Hex(Gbk("输入电压:0.0V, 输出电压:0.0V, 输出负载:0%")), Hex(Brief()));
    EXPECT_EQ("2", SubSysState());
    // Clearing the block takes the two read flags with it, and that is what makes the next poll
    // ask for F and I.
    EXPECT_EQ("0,0", Vals(sm, {34, 35}));
    // The unit is back: its ratings and identity are read again, so a unit
    // swapped while it was away shows its own.
    EXPECT_EQ(1, Poll(sm, FirstPoll("#230.0 020 048.0 60.0\r", Identity("Other", "X", "Y"))));
    // The new ratings follow the same rule: 2300 * 200 / 1000 = 460.
    EXPECT_EQ("2300,200,460,480,600", Vals(sm, kRated));
    EXPECT_EQ("Other", Text(sm, 31));
    // The alarm flag outranks the failed poll: State is 1 here and not 2.
    EXPECT_EQ(1, Store(false, SM_UPD_ALARM));
    EXPECT_EQ("1", Row("State", "tbUps"));
}

TEST_F(UpsDb, EachUnitKeepsItsOwnRatingsAndIdentity) {
    tagSMItem second = Item(12, 0x300);
    // The second unit needs its device row and a ChkDb of its own before it can be polled and
    // stored.
    ASSERT_EQ(0, HostDeviceRow(fx.db(), second.SID, second.Type));
    ASSERT_EQ(1, sm.ChkDb(&second));

    ASSERT_EQ(1, Poll(sm, FirstPoll()));
    ASSERT_EQ(1, Store(true));
    // One driver object serves both units, and DoItem switches between them. It must come before
    // the poll, or the readings would land with the unit served last.
    sm.DoItem(&second, 0);
    EXPECT_EQ("0,0", Vals(sm, {34, 35})) << "the second unit's flags";
    ASSERT_EQ(1, Poll(sm, FirstPoll("#120.0 050 012.0 60.0\r", Identity("Second", "S2", "V2"))));
    int bits[2] = {0, 0};
    ASSERT_EQ(1, sm.DataUpd(0, bits, nullptr, -1, fx.his()));
    sm.DoItem(&item, 0);
    ASSERT_EQ(1, Poll(sm, {{"Q1\r\n", kExample}, {"Q2\r", ""}}));
    ASSERT_EQ(1, Store(true));

    const char* rated = "select Ved,Aed,Vdc,Fed,company from tbUps where SID=";
    // The first unit's row was written again after the switch, so ratings left over from the
    // second would be seen here.
    EXPECT_EQ("2200|100|240|500|Power Co", feeders::Joined(fx.dbRows(rated + std::string("11"))));
    EXPECT_EQ("1200|500|120|600|Second", feeders::Joined(fx.dbRows(rated + std::string("12"))));
}

TEST_F(UpsDb, DefinitionRowsAndTypeRow) {
    EXPECT_EQ(16, fx.dbInt("select count(*) from tbSMDef where Type=768"));
    // A replace of length 0 inserts the condition in front of the order clause and keeps that
    // clause, so the two rows come sorted.
    const vektest::Rows rows = fx.dbRows(std::string(feeders::kDefCols).replace(
        std::string(feeders::kDefCols).find(" order by"), 0, " where Fld in (1,20)"));
    EXPECT_EQ(feeders::GbkRows({{"768", "0", "1", "Vin1", "1", "输入电压", "0", "10", "6", "2000",
                                 "最小值|允许最低输入电压,低于此值告警", "2350",
                                 "最大值|允许最高输入电压,超过此值告警", "0", ""},
                                {"768", "0", "20", "Pbatt", "1", "电池容量", "0", "10", "0", "300",
                                 "最小值|允许最低容量,低于此值告警", "0", "", "0", ""}}),
              rows);
    // One row for value 1, five for 4 to 8 and ten for 11 to 20 make the 16 counted above. Values
    // 2, 3, 9 and 10 and the ratings have no definition row.
    EXPECT_EQ("1,4,5,6,7,8,11,12,13,14,15,16,17,18,19,20",
              fx.dbStr("select group_concat(Fld) from (select Fld from tbSMDef where Type=768 "
                       "order by rowid)"));
    EXPECT_EQ(Hex(Gbk("UPS VEK-SANK|UPS山特兼容KR APC...")),
              Hex(feeders::Joined(fx.dbRows("select Name,Remark from tbSMType where Type=768"))));
    EXPECT_EQ(1, fx.dbInt("select count(*) from tbSMType where Type=768 and GrpType=768"));
}
