// Register maps of Modes 0 to 13: reply registers to the 24 values, the
// record's ratios and multipliers, the float and double arithmetic, and the
// Modbus TCP framing of Mode 13.
#include <gtest/gtest.h>

#include "elec_fixture.h"

using elec::Answer;
using elec::Ask;
using elec::MapCase;
using feeders::Crc;
using feeders::Req;

namespace {

// The first of the three Mode 0 replies; the record's Param1 supplies the ratios the expected
// values are worked out with.
const char kMode0First[] = "r2=100 r3=5";
// With PT 10 and CT 5 the expected values are r192 2200 x 10 / 10 = 2200 for Ady and r195 100 x 5
// / 20 = 25 for Adl. The total s198 500 x 50 x 3 / 20 gives 3750, while the phase s204 100 x 50 /
// 20 gives 250, so totals and phases have different factors.
const char kMode0Last[] =
    "r192=2200 r193=2210 r194=2220 r195=100 r196=200 r197=300 s198=500 s199=-200 r200=600 "
    "r201=9500 r202=5000 s204=100 s205=-100 s206=300";

// The driver has to ask for these three blocks in this order. Only the reply contents vary between
// cases; the energy, 1200 at register 64, gives 1200 x 50 / 24 = 2500 with PT 10 and CT 5.
std::vector<feeders::Exchange> Mode0(const std::string& first, const std::string& energy,
                                     const std::string& last) {
    return {Ask(3, 0, 20, first), Ask(3, 64, 2, energy), Ask(3, 192, 15, last)};
}

// Everything but the current scale, which each case adds through r35 and r43 to r45. The low byte
// of r35 is the decimal code: 3 turns 12 into 120, 2 leaves 12, 1 turns 1200 into 120 and 5 turns
// 12 into 12000. Code 4 breaks the series and leaves 1200 as it is. The high byte in 0x0103 has no
// effect on the result.
const char kMode1Regs[] =
    "r37=2200 r38=2210 r39=2220 r46=11 r47=12 r48=13 r49=36 r50=21 r51=22 r52=23 r53=66 "
    "r54=900 r55=910 r56=920 r57=930 r58=31 r59=32 r60=33 r61=96 r62=5000 dw63=12345";

// The powers of this reply are stored unscaled. The voltages come in the second reply and are
// divided by 10000: 2200000 gives 220, and 400000000 gives 40000, of which the low 15 bits are
// 40000 - 32768 = 7232.
const char kMode3First[] =
    "dw256=1000 dw258=2000 dw260=3000 dw262=400 dw264=410 dw266=420 dw268=50 dw270=51 "
    "dw272=52 dw274=60 dw276=61 dw278=62 r280=950 r281=951 r282=952 r283=953";

// Voltages are stored x 10, currents x 100, the power factor and the energy x 1000, and powers as
// they are. Fractions are cut off, not rounded: 222.25 gives 2222 and 1200.5 gives 1200. Pl has no
// register here and is expected to be 0.
const char kFloats7[] =
    "f6=220.5 f8=221 f10=222.25 f18=5.25 f20=5.5 f22=0.75 f24=1100 f26=1200.5 f28=-1300 "
    "f30=3600 f32=100 f34=200 f36=300 f38=600 f40=4000 f42=0.95 f44=12345.678";

// Register offsets from the start of a block, shared by Modes 10 and 13. Currents are stored x 10
// (r0 50 gives 500), powers x 100 (r6 10 gives 1000) and the energy x 1000 (dw26 1234 gives
// 1234000).
const char kJpmc[] =
    "r0=50 r1=51 r2=52 r3=2200 r4=2210 r5=2220 r6=10 r7=11 r8=12 r9=950 r10=960 r11=970 "
    "r12=50 r13=20 r14=21 r15=22 r16=3 r17=4 r18=5 dw26=1234";

// kJpmc moved to start at register s.
std::string JpmcFrom(int s) {
    // Works on parsed words, so the 32-bit dw26 comes out as two r entries, 0 and 1234, with the
    // high word still first. The space before the first entry does no harm, because Words splits
    // at white space.
    std::string out;
    for (const auto& w : elec::Words(kJpmc))
        out += " r" + std::to_string(s + w.first) + "=" + std::to_string(w.second);
    return out;
}

}  // namespace

// The whole text of the block is compared, so a case also checks that values its map does not
// supply are 0. The last member of a case lists the pauses; an empty list means the poll makes
// none.
TEST(ElecMaps0To13, EveryMapDecodesAsListed) {
    // One expected text serves the three Mode 10 cases. Param1 0, 1 and 2 move the start to 100,
    // 210 and 320, that is 100 + 110 x Param1, and the same data at each start has to decode to
    // the same values.
    const std::string jpmcValues =
        "Ygzdn=1234000 Ayggl=1000 Byggl=1100 Cyggl=1200 Awggl=300 Bwggl=400 Cwggl=500 "
        "Aszgl=2000 Bszgl=2100 Cszgl=2200 Aglys=950 Bglys=960 Cglys=970 Pl=5000 Ady=2200 "
        "Bdy=2210 Cdy=2220 Adl=500 Bdl=510 Cdl=520";
    // Param1 of Mode 0 splits at 2000: 20005 is PT 10 and CT 5, 200200 is PT 100 and CT 200. Mode
    // 4's energy is 100 x 3 x (100 + 6000 / 3000) = 30600. Mode 8 registers are offsets from
    // 32768, scaled by 400 x 5 = 2000 for power: r8 49152 gives 16384 / 32768 x 2000 = 1000, and
    // r11 30000 gives -168 after the fraction is cut. Double precision shows in Mode 6, where 290
    // / 1000 x 100 falls just below 29 and is stored as 28.
    elec::RunMapCases({
        {"0: Param1 20005 is PT 10, CT 5", 0, 20005, 0, Mode0(kMode0First, "dw64=1200", kMode0Last),
         "Ygzdn=2500 Zyggl=3750 Ayggl=250 Byggl=-250 Cyggl=750 Zwggl=-1500 Zszgl=4500 "
         "Zglys=950 Pl=5000 Ady=2200 Bdy=2210 Cdy=2220 Adl=25 Bdl=50 Cdl=75",
         {200}},
        {"0: Param1 4000 is PT 2, CT 1 (the remainder 0 is not taken)", 0, 4000, 0,
         Mode0(kMode0First, "dw64=1200", "r192=2200 r195=100 s198=500"),
         "Ygzdn=100 Zyggl=150 Ady=440 Adl=5", {200}},
        {"0: the energy passes 32 bits before its quotient (PT 100, CT 200)", 0, 200200, 0,
         Mode0(kMode0First, "dw64=1000000", "s198=500"), "Ygzdn=833333333 Zyggl=1500000", {200}},
        {"1: decimal code 3 of r35; energy times Param2 over 10", 1, 0, 10,
         {Ask(3, 33, 32, std::string(kMode1Regs) + " r35=0x0103 r43=12 r44=25 r45=7")},
         "Ygzdn=12345 Zyggl=36 Ayggl=11 Byggl=12 Cyggl=13 Zwggl=66 Awggl=21 Bwggl=22 Cwggl=23 "
         "Zszgl=96 Aszgl=31 Bszgl=32 Cszgl=33 Zglys=930 Aglys=900 Bglys=910 Cglys=920 Pl=5000 "
         "Ady=2200 Bdy=2210 Cdy=2220 Adl=120 Bdl=250 Cdl=70",
         {}},
        {"1: code 1", 1, 0, 0, {Ask(3, 33, 32, "r35=1 r43=1200")}, "Adl=120", {}},
        {"1: code 2", 1, 0, 0, {Ask(3, 33, 32, "r35=2 r43=12")}, "Adl=12", {}},
        {"1: code 5", 1, 0, 0, {Ask(3, 33, 32, "r35=5 r43=12")}, "Adl=12000", {}},
        {"1: code 4 is not listed", 1, 0, 0, {Ask(3, 33, 32, "r35=4 r43=12")}, "Adl=1200", {}},
        {"2", 2, 0, 0,
         {Ask(3, 0, 57,
              "dw0=123456 r34=100 r35=30 r36=31 r37=32 r38=10 r39=11 r40=12 r41=13 r42=40 "
              "r43=41 r44=42 r45=43 r46=950 r47=951 r48=952 r49=953 r50=5000 r51=2200 r52=2210 "
              "r53=2220 r54=500 r55=510 r56=520")},
         "Ygzdn=123456 Zyggl=1000 Ayggl=300 Byggl=310 Cyggl=320 Zwggl=100 Awggl=110 Bwggl=120 "
         "Cwggl=130 Zszgl=400 Aszgl=410 Bszgl=420 Cszgl=430 Zglys=950 Aglys=951 Bglys=952 "
         "Cglys=953 Pl=5000 Ady=2200 Bdy=2210 Cdy=2220 Adl=500 Bdl=510 Cdl=520",
         {}},
        {"3: 2200000 gives 220, 400000000 keeps 15 bits (7232)", 3, 0, 0,
         {Ask(3, 256, 28, kMode3First),
          Ask(3, 512, 28,
              "dw512=500 dw514=510 dw516=520 dw520=2200000 dw522=400000000 dw524=2210000 "
              "dw528=1234 r538=5000")},
         "Ygzdn=123400 Zyggl=1000 Ayggl=400 Byggl=410 Cyggl=420 Zwggl=2000 Awggl=50 Bwggl=51 "
         "Cwggl=52 Zszgl=3000 Aszgl=60 Bszgl=61 Cszgl=62 Zglys=950 Aglys=951 Bglys=952 "
         "Cglys=953 Pl=50 Ady=220 Bdy=7232 Cdy=221 Adl=5000 Bdl=5100 Cdl=5200",
         {}},
        {"4: double r x 0.1 x 1000; energy 100 (Param2 (r24 + r25 / 3000))", 4, 0, 3,
         {Ask(3, 7, 19,
              "r7=5000 r8=95 r9=11 r10=12 r11=13 r12=36 r13=21 r14=22 r15=23 r16=66 r17=31 "
              "r18=32 r19=33 r20=96 r24=100 r25=6000"),
          Ask(3, 29, 6, "r29=2200 r30=2210 r31=2220 r32=50 r33=51 r34=52")},
         "Ygzdn=30600 Zyggl=3600 Ayggl=1100 Byggl=1200 Cyggl=1300 Zwggl=6600 Awggl=2100 "
         "Bwggl=2200 Cwggl=2300 Zszgl=9600 Aszgl=3100 Bszgl=3200 Cszgl=3300 Zglys=950 Pl=5000 "
         "Ady=2200 Bdy=2210 Cdy=2220 Adl=500 Bdl=510 Cdl=520",
         {}},
        {"4: 803 x 0.01 x 1000 in double precision is 8029", 4, 0, 0,
         {Ask(3, 7, 19, "r8=803"), Ask(3, 29, 6)}, "Zglys=8029", {}},
        {"5: the scale register times currents and powers", 5, 0, 0,
         {Ask(3, 97, 23,
              "r97=2200 r98=2210 r99=2220 r100=5 r101=6 r102=7 r103=10 r104=11 r105=12 r106=33 "
              "r107=1 r108=2 r109=3 r110=6 r111=20 r112=21 r113=22 r114=63 r115=95 r116=96 "
              "r117=97 r118=98 r119=500"),
          Ask(3, 141, 2, "r142=100"), Ask(3, 0, 2, "dw0=12345")},
         "Ygzdn=12345000 Zyggl=3300 Ayggl=1000 Byggl=1100 Cyggl=1200 Zwggl=600 Awggl=100 "
         "Bwggl=200 Cwggl=300 Zszgl=6300 Aszgl=2000 Bszgl=2100 Cszgl=2200 Zglys=980 Aglys=950 "
         "Bglys=960 Cglys=970 Pl=5000 Ady=2200 Bdy=2210 Cdy=2220 Adl=500 Bdl=600 Cdl=700",
         {100}},
        {"6: SA 0x05 turns A and C negative; SB bit 1 the B factor; energy by C precedence", 6, 0,
         0,
         {Ask(4, 0, 57,
              "r2=10 r3=2 r20=220 r21=221 r22=222 r26=2500 r27=2600 r28=2700 r29=0x0205 "
              "r30=100 r31=101 r32=102 r33=303 r34=10 r35=11 r36=12 r37=33 r38=50 r39=51 "
              "r40=52 r41=153 r42=950 r43=960 r44=970 r45=980 r46=5000 r47=1 r48=1000 "
              "r49=500")},
         "Ygzdn=66586 Zyggl=606 Ayggl=-200 Byggl=202 Cyggl=-204 Zwggl=66 Awggl=20 Bwggl=22 "
         "Cwggl=24 Zszgl=306 Aszgl=100 Bszgl=102 Cszgl=104 Zglys=980 Aglys=950 Bglys=-960 "
         "Cglys=970 Pl=5000 Ady=2200 Bdy=2210 Cdy=2220 Adl=500 Bdl=520 Cdl=540",
         {}},
        {"6: [I r] / 1000 x 100 in double precision: 290 gives 28", 6, 0, 0,
         {Ask(4, 0, 57, "r3=1 r26=290")}, "Adl=28", {}},
        {"7: singles; no frequency", 7, 0, 0, {Ask(3, 6, 55, kFloats7)},
         "Ygzdn=12345678 Zyggl=3600 Ayggl=1100 Byggl=1200 Cyggl=-1300 Zwggl=600 Awggl=100 "
         "Bwggl=200 Cwggl=300 Zszgl=4000 Zglys=950 Ady=2205 Bdy=2210 Cdy=2222 Adl=525 Bdl=550 "
         "Cdl=75",
         {200}},
        {"7: NaN stores 0; beyond 32 bits saturates", 7, 0, 0,
         {Ask(3, 6, 55, "f6=nan f8=-nan f10=inf f24=1e20 f26=-1e20 f28=-inf f44=3e6")},
         "Ygzdn=2147483647 Ayggl=2147483647 Byggl=-2147483648 Cyggl=-2147483648 Cdy=2147483647",
         {200}},
        {"8: CT 5; r6 32768 gives 0, r7 0 gives -(Ur Ir)", 8, 5, 0,
         {Ask(3, 256, 2, "r256=400 r257=5"),
          Ask(4, 0, 39,
              "r0=65535 r1=32767 r2=0 r3=36044 r4=65535 r5=0 r6=32768 r7=0 r8=49152 r9=40000 "
              "r10=32768 r11=30000 r12=65535 r13=32768 r14=32769 r33=63898 r34=32768 r35=0 "
              "r36=50")},
         "Byggl=-2000 Cyggl=1000 Awggl=441 Cwggl=-168 Aszgl=1999 Aglys=950 Cglys=-1000 "
         "Pl=5000 Ady=2199 Bdy=4000 Adl=2500 Bdl=1245",
         {200, 200}},
        {"9: one factor for all four", 9, 0, 0,
         {Ask(3, 0, 64,
              "f6=230 f8=231 f10=232 f18=1.5 f20=2.5 f22=3.5 f24=100 f26=200 f28=300 f30=600 "
              "f32=10 f34=20 f36=30 f38=60 f40=700 f42=0.5 f44=50 f54=123456")},
         "Ygzdn=123456 Zyggl=600 Ayggl=100 Byggl=200 Cyggl=300 Zwggl=60 Awggl=10 Bwggl=20 "
         "Cwggl=30 Zszgl=700 Zglys=500 Aglys=500 Bglys=500 Cglys=500 Pl=5000 Ady=2300 Bdy=2310 "
         "Cdy=2320 Adl=150 Bdl=250 Cdl=350",
         {200}},
        {"10: from register 100", 10, 0, 0, {Ask(3, 100, 110, JpmcFrom(100))}, jpmcValues.c_str(),
         {200}},
        {"10: Param1 1 reads from 210", 10, 1, 0, {Ask(3, 210, 110, JpmcFrom(210))},
         jpmcValues.c_str(), {200}},
        {"10: Param1 2 reads from 320", 10, 2, 0, {Ask(3, 320, 110, JpmcFrom(320))},
         jpmcValues.c_str(), {200}},
        {"11: magnitudes, on length alone", 11, 0, 0,
         {Ask(3, 0, 96,
              "f23=-220.5 f25=221 f27=222 f35=-5 f37=6 f39=7 f41=-1.5 f43=2 f45=3 f47=6.5 "
              "f49=0.1 f51=0.2 f53=0.3 f55=-0.6 f57=0.95 f59=0.5 f61=0.25 f63=0.75 f65=1 f67=2 "
              "f69=3 f71=6 f73=50 f79=123456")},
         "Ygzdn=1234 Zyggl=6500 Ayggl=1500 Byggl=2000 Cyggl=3000 Zwggl=600 Awggl=100 "
         "Bwggl=200 Cwggl=300 Zszgl=6000 Aszgl=1000 Bszgl=2000 Cszgl=3000 Zglys=750 Aglys=950 "
         "Bglys=500 Cglys=250 Pl=5000 Ady=2205 Bdy=2210 Cdy=2220 Adl=500 Bdl=600 Cdl=700",
         {200}},
        {"12: A phase and totals", 12, 0, 0,
         {Ask(3, 0, 18, "dw0=1234 r11=2200 r12=500 r13=1000 r14=200 r15=1100 r16=950 r17=5000")},
         "Ygzdn=12340 Zyggl=1000 Ayggl=1000 Zwggl=200 Awggl=200 Zszgl=1100 Aszgl=1100 "
         "Zglys=950 Aglys=950 Pl=5000 Ady=2200 Adl=500",
         {100}},
    });
}

// No DoItem call precedes the poll, so both ratios have to count as 1: 2200 / 10 = 220, 100 / 20 =
// 5 and 1200 / 24 = 50.
TEST(ElecMaps0To13, WithoutARecordMode0TakesNoRatio) {
    FakeClock clock;
    CSMElec sm;
    EXPECT_EQ(1, feeders::Poll(sm, Mode0(kMode0First, "dw64=1200", "r192=2200 r195=100")));
    EXPECT_EQ("Ygzdn=50 Ady=220 Adl=5", elec::Values(sm.m_aVal));
}

// Mode 13: the request of Mode 10 in Modbus TCP framing, one transaction id
// for every Mode 13 meter of the process.
TEST(ElecMaps0To13, Mode13SpeaksModbusTcpWithOneCounter) {
    FakeClock clock;
    CSMElec sm;
    // The two records differ in address, 7 and 8, and in start register: Param1 2 makes b read
    // from 320, while a reads from 100.
    tagSMItem a = feeders::Item(1, 0x101, 13, 7);
    tagSMItem b = feeders::Item(2, 0x101, 13, 8);
    b.Param1 = 2;
    // The reply after its header: an RTU frame without CRC.
    auto tcpReply = [](int unit, int start) {
        // Built for the default slave 1; that address is cut off below, because the unit number in
        // the header takes its place.
        std::string rtu = Answer(3, start, 110, JpmcFrom(start));
        rtu = rtu.substr(0, rtu.size() - 6);  // without the CRC's hex
        char mbap[32];
        // The length 0x00DF is 223: unit, function code and byte count, then 220 data bytes. The
        // transaction id stays 9 whatever the request carried, so the polls below also need the
        // driver to accept a reply with a different id.
        snprintf(mbap, sizeof mbap, "00 09 00 00 00 DF %02X ", unit);
        return mbap + rtu.substr(3);
    };
    auto tcpRequest = [](int tid, int unit, int start) {
        char hex[64];
        // The length 6 covers unit, function code, start and count; 0x6E is 110 registers.
        snprintf(hex, sizeof hex, "%02X %02X 00 00 00 06 %02X 03 %02X %02X 00 6E", tid >> 8,
                 tid & 0xFF, unit, start >> 8, start & 0xFF);
        return std::string(hex);
    };
    // The counter's place is wherever earlier Mode 13 polls of this process
    // left it: read it from the first request.
    vektest::FakeSer first;
    // This poll gets no reply, but its request is written all the same and uses up one id.
    sm.DoItem(&a, 0);
    sm.DataGet(&first, 7, 0);
    ASSERT_EQ(1u, first.writes().size());
    // The id travels high byte first.
    const int tid = first.writes()[0][0] << 8 | first.writes()[0][1];
    struct Step {
        tagSMItem* item;
        // Going from a to b and back shows that the id rises by one per poll, whichever meter is
        // asked; a counter kept per meter would fail at the second step.
        int start;
    } steps[] = {{&a, 100}, {&b, 320}, {&a, 100}};
    for (int i = 0; i < 3; i++) {
        sm.DoItem(steps[i].item, 0);
        const int unit = steps[i].item->Addr;
        // The poll that was read used tid, so step i has to carry tid + 1 + i. The mask covers a
        // start close to 65535.
        EXPECT_EQ(1, feeders::Poll(sm, {{tcpRequest((tid + 1 + i) & 0xFFFF, unit, steps[i].start),
                                         tcpReply(unit, steps[i].start)}},
                                   0, unit))
            << i;
        EXPECT_EQ(
            "Ygzdn=1234000 Ayggl=1000 Byggl=1100 Cyggl=1200 Awggl=300 Bwggl=400 Cwggl=500 "
            "Aszgl=2000 Bszgl=2100 Cszgl=2200 Aglys=950 Bglys=960 Cglys=970 Pl=5000 Ady=2200 "
            "Bdy=2210 Cdy=2220 Adl=500 Bdl=510 Cdl=520",
            elec::Values(sm.m_aVal));
    }
    // The counter wraps from 65535 to 0.
    sm.DoItem(&a, 0);
    vektest::FakeSer silent;
    // The ids up to tid + 3 are spent, so the next is tid + 4. Each pass uses one id, and the loop
    // stops when 0xFFFF is the next to be sent. This holds only while an unanswered poll sends a
    // single request; a repeated one would shift the count.
    for (int id = (tid + 4) & 0xFFFF; id != 0xFFFF; id = (id + 1) & 0xFFFF)
        sm.DataGet(&silent, 7, 0);
    // Drops the requests of the loop, so that the three around the wrap are the first in the list.
    silent.clearRecords();
    for (int i = 0; i < 3; i++) sm.DataGet(&silent, 7, 0);
    ASSERT_EQ(3u, silent.writes().size());
    EXPECT_EQ(tcpRequest(0xFFFF, 7, 100), vektest::Hex(silent.writes()[0]));
    // 0 is a normal id and is not skipped after the wrap.
    EXPECT_EQ(tcpRequest(0, 7, 100), vektest::Hex(silent.writes()[1]));
    EXPECT_EQ(tcpRequest(1, 7, 100), vektest::Hex(silent.writes()[2]));
}
