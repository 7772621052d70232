// CSMUpsSmart, the single-character protocol: the fourteen exchanges of a
// poll and their checks, the spare value, the fixed identity, the command,
// the stored row and the three-phase definition rows of ChkDef.
#include <gtest/gtest.h>

#include "SMUpsSmart.h"
#include "ups_fixture.h"

using feeders::Item;
using ups::A;
using ups::Poll;
using ups::Talk;
using ups::Text;
using ups::Vals;
using vektest::FakeSer;
using vektest::Gbk;
using vektest::Hex;

namespace {

// The steps stand in the order in which the driver sends its requests, since the scripted line
// expects them in that order. Only the Q and B replies vary between tests; CR LF is added to each
// reply below.
std::vector<Talk> Dialogue(const std::string& q = "08", const std::string& b = "27.20") {
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"Y", "SM"},     {"C", "036.0"}, {"Q", q},       {"g", "024"},   {"B", b},
        {"f", "100.0"},  {"/", "001.5"}, {"L", "228.0"}, {"M", "230.0"}, {"N", "226.0"},
        {"O", "220.0"},  {"F", "50.00"}, {"P", "035.0"}, {"j", "0125:"},
    };
    std::vector<Talk> script;
    for (const auto& s : steps) script.push_back({s.first, s.second + "\r\n"});
    return script;
}

// The dialogue up to its n-th exchange, which gets reply.
std::vector<Talk> Until(size_t n, const std::string& reply) {
    // n counts from 1 and must stay within the fourteen steps: 0 would leave no back() to write
    // to. The replacement reply is used as it stands, so it has to bring its own line end, or
    // leave out part of it to make the exchange fail.
    std::vector<Talk> s = Dialogue();
    s.resize(n);
    s.back().second = reply;
    return s;
}

// Tem, status, Vdc, Vbatt, Pbatt, Aed, VAed, Vin1, v1, v2, v3, Vout, Fout,
// Pout, Aout, Mbatt, Fin, Ved, Vin2, Vin3.
const std::vector<int> kAll = {9,  10, 25, 19, 20, 23, 24, 1, 27, 28,
                               29, 5,  7,  8,  6,  21, 4,  22, 2, 3};
// Most readings are stored in tenths: C "036.0" gives 360, B "27.20" gives 272 and L "228.0" gives
// 2280. g "024" and j "0125:" are stored whole, as 24 and 125. P "035.0" appears twice, as Pout
// and as Aout. Ved is 2200 even when the poll ends before O is asked, so it does not come from
// that reply.
const char kExample[] = "360,8,24,272,1000,15,0,2280,2300,2260,0,2200,500,350,350,125,500,2200,0,0";

}  // namespace

TEST(UpsSmart, TheWholeDialogue) {
    FakeClock clock;
    CSMUpsSmart sm;
    FakeSer ser;
    EXPECT_EQ(1, Poll(sm, Dialogue(), 0, 1, &ser));
    EXPECT_EQ(kExample, Vals(sm, kAll));
    // Fields 11 to 18 are the bits of the Q number from the highest down. "08" is 00001000, so
    // only the fifth of them, field 15, is 1.
    EXPECT_EQ("0,0,0,0,1,0,0,0", Vals(sm, {11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ("APC", Text(sm, 31));
    EXPECT_EQ("UPS Smart", Text(sm, 32));
    EXPECT_EQ("v", Text(sm, 33));
    EXPECT_EQ("1,0", Vals(sm, {34, 35}));
    EXPECT_EQ(std::vector<int>(13, 100), clock.sleeps()) << "every exchange but /";
    EXPECT_EQ(std::vector<int>(14, 50), ser.readMaxes());
    EXPECT_EQ(0, ser.purges());
}

TEST(UpsSmart, FlagsAreTheQReplysHexNumber) {
    FakeClock clock;
    CSMUpsSmart sm;
    EXPECT_EQ(1, Poll(sm, Dialogue("C8")));
    // 0xC8 is 11001000, which sets fields 11, 12 and 15; field 10 keeps the whole number, 200.
    EXPECT_EQ("1,1,0,0,1,0,0,0,200", Vals(sm, {11, 12, 13, 14, 15, 16, 17, 18, 10}));
}

// Each script stops at the exchange that fails, so the poll must send nothing after it. Values
// from the earlier exchanges stay stored; there is no rollback. Once the first reply has been
// accepted, v1 to v3, Fin, Vin2 and Vin3 are zeroed and Ved is set, which is why they differ from
// 7 even where their own exchange was never reached.
TEST(UpsSmart, AFailingExchangeEndsThePoll) {
    struct Case {
        const char* name;
        std::vector<Talk> script;
        const char* all;
    } cases[] = {
        {"SM without LF touches nothing", {{"Y", "SM\r"}},
         "7,0,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7"},
        {"another first reply", {{"Y", "XX\r\n"}}, "7,0,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7"},
        {"B fails: Tem, flags and Vdc of this poll, the older Vbatt",
         Until(5, "27.20\r"),
         "360,8,24,7,7,7,7,0,0,0,0,7,7,7,7,7,0,2200,0,0"},
        // Not a decimal number: nothing is stored from it.
        {"B answers no number",
         Until(5, "NA\r\n"),
         "360,8,24,7,7,7,7,0,0,0,0,7,7,7,7,7,0,2200,0,0"},
        {"Q answers no hex number",
         Until(3, "zz\r\n"),
         "360,0,7,7,7,7,7,0,0,0,0,7,7,7,7,7,0,2200,0,0"},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        CSMUpsSmart sm;
        // Data() gives the driver's own block, so the 7s written here are what DataVal reads back.
        // A 7 left in the result marks a field the poll did not touch. status is not preset: it
        // reads 0 until a valid Q reply has been parsed.
        tagUpsBlock* b = static_cast<tagUpsBlock*>(sm.Data());
        b->Tem = b->Vdc = b->Vbatt = b->Pbatt = b->Aed = b->VAed = b->Vin1 = b->Vin2 = b->Vin3 = 7;
        b->v[0] = b->v[1] = b->v[2] = b->Vout = b->Fout = b->Pout = b->Aout = b->Mbatt = 7;
        b->Fin = b->Ved = 7;
        EXPECT_EQ(0, Poll(sm, c.script)) << c.name;
        EXPECT_EQ(c.all, Vals(sm, kAll)) << c.name;
    }
}

TEST(UpsSmart, SpareValueAndCommand) {
    FakeClock clock;
    CSMUpsSmart sm;
    tagUpsBlock* b = static_cast<tagUpsBlock*>(sm.Data());
    b->spare = 5;
    EXPECT_EQ(5, sm.DataVal(36));
    // Field 36 reads the spare value and leaves it alone, while field 0 reads the same value and
    // resets it, so the order of these three reads matters. Field 37 lies past the last field and
    // gives -1.
    EXPECT_EQ(5, sm.DataVal(0));
    EXPECT_EQ(0, sm.DataVal(36)) << "DataVal 0 clears it";
    EXPECT_EQ(-1, sm.DataVal(37));
    EXPECT_EQ(36, sm.DataSize());

    FakeSer ser;
    EXPECT_EQ(1, sm.DoFunc(&ser, 1, 1, nullptr, 0));
    EXPECT_EQ(A("W"), Hex(ser.written()));
    EXPECT_EQ(std::vector<int>{100}, clock.sleeps());
    FakeSer other;
    // Code 8000 reports success without writing a byte, unlike code 1, which sends W.
    EXPECT_EQ(1, sm.DoFunc(&other, 1, 8000, nullptr, 0));
    EXPECT_TRUE(other.writes().empty());
    EXPECT_EQ(0, sm.DoFunc(nullptr, 1, 1, nullptr, 0));
    FakeSer shortLine;
    shortLine.failWrite(A("W"), 0);
    EXPECT_EQ(0, sm.DoFunc(&shortLine, 1, 1, nullptr, 0)) << "W did not go out";
    // VarEval works in place: the buffer holds the expression on entry and the result on return.
    // Vin is still 0 here, printed as "0.0", and the returned 3 matches that text's length.
    char io[SM_VAREVAL_SIZE] = ".Vin";
    EXPECT_EQ(3, sm.VarEval(io));
    EXPECT_STREQ("0.0", io);
}

namespace {

// 0x303 is the 771 that the tbSMDef queries below use as Type.
class SmartDb : public feeders::DriverDb<CSMUpsSmart> {
protected:
    SmartDb() : DriverDb(41, 0x303) {}
};

}  // namespace

TEST_F(SmartDb, StoresItsColumnsAndSetsTheIdentityOnEveryDialogue) {
    ASSERT_EQ(1, Poll(sm, Dialogue()));
    int bits[2] = {0, 0};
    EXPECT_EQ(1, sm.DataUpd(0, bits, nullptr, -1, fx.his()));
    // The expected row follows this column order. The empty place between 125 and APC is Fed.
    const char* cols =
        "State,Vin1,Vout,Aout,Fin,Fout,Vbatt,Pbatt,Tem,status,Ved,Aed,VAed,Vdc,v1,v2,v3,Pout,"
        "Mbatt,Fed,company,mode,version";
    EXPECT_EQ("0|2280|2200|350|500|500|272|1000|360|8|2200|15|0|24|2300|2260|0|350|125||APC|UPS "
              "Smart|v",
              Row(cols, "tbUps"));
    EXPECT_EQ(Row(cols, "tbUps"), LastHis(cols, "tbUps"));
    // Both sides are compared as hex because the stored text is GBK while the literal here is
    // converted from the source encoding. The stored 2280 is shown as 228.0V.
    EXPECT_EQ(Hex(Gbk("输入电压:228.0V, 输出电压:220.0V, 输出负载:35.0%")), Hex(Brief()));

    // Passing null for the bits stores the unit with State 2, zeroed readings and an empty
    // company. The next dialogue has to fill in the identity again, or the row written after it
    // would stay without one.
    EXPECT_EQ(1, sm.DataUpd(0, nullptr, nullptr, -1, fx.his()));
    EXPECT_EQ("2|0|", Row("State,Vin1,company", "tbUps"));
    ASSERT_EQ(1, Poll(sm, Dialogue()));
    EXPECT_EQ(1, sm.DataUpd(0, bits, nullptr, -1, fx.his()));
    EXPECT_EQ("0|APC|UPS Smart|v", Row("State,company,mode,version", "tbUps"));
}

TEST_F(SmartDb, DefinitionRows) {
    // The inner select orders by rowid, so the list shows the rows in the order they were
    // inserted, not merely which fields exist.
    EXPECT_EQ("1,4,5,6,7,8,12,13,14,15,19,20,21",
              fx.dbStr("select group_concat(Fld) from (select Fld from tbSMDef where Type=771 "
                       "order by rowid)"));
    EXPECT_EQ(Hex(Gbk("B3|在线模式|0|1表示在线模式,通常为1")),
              Hex(feeders::Joined(fx.dbRows(
                  "select Name,Note,ChkKind,MinNote from tbSMDef where Type=771 and Fld=15"))));
    EXPECT_EQ(0, sm.ChkDef(fx.db(), 0)) << "the type has rows";
    // Both calls return 0, so only the rows tell them apart. With 1 the set is replaced rather
    // than topped up: fields 14 and 15, present before, are gone afterwards.
    EXPECT_EQ(0, sm.ChkDef(fx.db(), 1));
    EXPECT_EQ("1,2,3,4,5,6,7,8,9,10,11,12,13,16,19,20,21,22,24,25,26,27,28,29,30,31,32,33,34,35,"
              "36,37,38,39,40,41,42,55,56,57,61",
              fx.dbStr("select group_concat(Fld) from (select Fld from tbSMDef where Type=771 "
                       "order by rowid)"));
    // The where clause is spliced in just before the " order by" of kDefCols. If that text were
    // missing, find would give npos and replace would throw.
    EXPECT_EQ(feeders::GbkRows({{"771", "0", "1", "Vin1", "1", "输入电压Line1", "0", "10", "10",
                                 "2000", "最小值|允许最低输入电压,低于此值告警", "2350",
                                 "最大值|允许最高输入电压,超过此值告警", "0", ""},
                                {"771", "0", "24", "b15", "1", "开关机", "0", "1", "0", "0",
                                 "0：开机1：关机", "0", "", "0", ""},
                                {"771", "0", "39", "b0", "1", "模块故障", "0", "1", "0", "0",
                                 "0：正常，1：报警", "0", "0", "0", ""},
                                {"771", "0", "40", "Vbatt", "1", "正组电池电压", "0", "1", "10",
                                 "2000", "最小值|允许最低电池电压,低于此值告警", "2350",
                                 "最大值|允许最高电池电压,超过此值告警", "0", ""},
                                {"771", "0", "61", "FB1", "1", "旁路频率A", "0", "10", "10", "490",
                                 "最小值|允许最低输出频率,低于此值告警", "510",
                                 "最大值|允许最高输出频率,超过此值告警", "0", ""}}),
              fx.dbRows(std::string(feeders::kDefCols)
                            .replace(std::string(feeders::kDefCols).find(" order by"), 0,
                                     " where Fld in (1,24,39,40,61)")));
}
