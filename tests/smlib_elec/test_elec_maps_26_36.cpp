// Register maps of Modes 26 to 36: reply registers to the 24 values, the
// ratios packed in halves of Param1, the meters' own ratio registers, and
// the caller's wait of Mode 36.
#include <gtest/gtest.h>

#include "elec_fixture.h"

using elec::Ask;

namespace {

// Reply to the third of Mode 28's four requests: function 4, registers 0 to 28. Phase powers come
// out at a tenth of these numbers but the totals at three tenths: r11=10000 gives Ayggl 1000,
// while r14=20000 gives Zyggl 6000. Registers 23 to 26 end in 5 on purpose: 9505 must give Aglys
// 950, so the last digit is cut off and not rounded up.
const char kMode28Inputs[] =
    "r0=2200 r1=2210 r2=2220 r8=150 r9=250 r10=350 r11=10000 r12=20000 r13=30000 r14=20000 "
    "r15=1000 r16=2000 r17=3000 r18=2000 r19=11000 r20=22000 r21=33000 r22=22000 r23=9505 "
    "r24=9605 r25=9705 r26=9805 r27=5000";

const char kMode29[] =
    "f6=220.5 f8=221 f10=222 f18=1.5 f20=2.5 f22=3.5 f24=0.1 f26=0.2 f28=0.3 f30=0.6 f32=0.01 "
    "f34=0.02 f36=0.03 f38=0.06 f40=660 f42=0.95 f44=50 f46=12.345";

// Registers 0 to 40 of Mode 33, in groups of eight per phase: A from 0, B from 8, C from 16, with
// the totals from 28. The first two powers of a group are scaled by 0.4 (r4=250 gives Ayggl 100),
// the apparent power by 0.2 (r7=500 gives Aszgl 100).
const char kYd2010[] =
    "r0=2205 r2=550 r4=250 r5=9505 r6=25 r7=500 r8=2215 r10=650 r12=500 r13=9605 r14=50 "
    "r15=1000 r16=2225 r18=750 r20=750 r21=9705 r22=75 r23=1500 r27=500 r28=1500 r29=9805 "
    "r30=150 r31=3000 sw33=1234";

// First reply of Mode 36, registers 44 to 103. With CT 5 the current loses its last digit before
// the ratio is applied: r44=55 gives 55 / 10 = 5, then 5 * 5 = 25. Multiplying first would give
// 27. Powers and energy are stored without PT or CT.
const char kMode36First[] =
    "r44=55 r45=65 r46=75 r53=220 r54=221 r55=222 r68=100 r69=10 r70=110 r71=200 r72=20 "
    "r73=220 r74=300 r75=30 r76=330 r77=600 r78=60 r79=660 sw98=123456";

}  // namespace

// Each case names the Mode, Param1, the scripted requests with their replies, the values expected
// in the block and the sleeps expected. Values that come out as 0 are not listed, so a register
// that lands in the wrong value shows up as an extra name in the text.
TEST(ElecMaps26To36, EveryMapDecodesAsListed) {
    // Param1 holds PT in its high 16 bits and CT in its low 16 bits: 655365 = 10 * 65536 + 5. A
    // half that is 0 counts as 1, as with 65536 and 0 below. In the Mode 33 overflow case 100000 *
    // 40000 = 4000000000 wraps to -294967296 in a 32-bit value, while 60000 * 0.4 * 40000 =
    // 960000000 still fits.
    elec::RunMapCases({
        {"26: registers 16 to 18, active power from 18; CT 3", 26, 3, 0,
         {Ask(3, 16, 3, "r16=2205 r17=55 r18=1100")}, "Ayggl=1100 Ady=2205 Adl=15", {200}},
        {"27: Param1 655365 is PT 10, CT 5", 27, 655365, 0,
         {Ask(3, 0, 70,
              "dw0=22050 dw2=22150 dw4=22250 dw12=55 dw14=65 dw16=75 dw18=100 dw20=200 dw22=300 "
              "dw24=600 dw26=10 dw28=20 dw30=30 dw32=60 dw34=110 dw36=220 dw38=330 dw40=660 "
              "dw42=950 dw44=960 dw46=970 dw48=980 dw50=5000 dw52=123456")},
         "Ygzdn=123456 Zyggl=600 Ayggl=100 Byggl=200 Cyggl=300 Zwggl=60 Awggl=10 Bwggl=20 "
         "Cwggl=30 Zszgl=660 Aszgl=110 Bszgl=220 Cszgl=330 Zglys=980 Aglys=950 Bglys=960 "
         "Cglys=970 Pl=5000 Ady=2200 Bdy=2210 Cdy=2220 Adl=25 Bdl=30 Cdl=35",
         {100}},
        {"27: Param1 0 is PT 1, CT 1", 27, 0, 0, {Ask(3, 0, 70, "dw0=22050 dw12=55")},
         "Ady=220 Adl=5", {100}},
        {"28: a 100, c 1 and x0 2200 give 220", 28, 0, 0,
         {Ask(3, 2, 2, "r2=100 r3=2"), Ask(3, 16, 2, "r16=1 r17=5"), Ask(4, 0, 29, kMode28Inputs),
          Ask(3, 64, 2, "dw64=123456")},
         "Ygzdn=123456 Zyggl=6000 Ayggl=1000 Byggl=2000 Cyggl=3000 Zwggl=600 Awggl=100 "
         "Bwggl=200 Cwggl=300 Zszgl=6600 Aszgl=1100 Bszgl=2200 Cszgl=3300 Zglys=980 Aglys=950 "
         "Bglys=960 Cglys=970 Pl=5000 Ady=220 Bdy=221 Cdy=222 Adl=15 Bdl=25 Cdl=35",
         {100, 100, 100, 100}},
        {"29: CT 2", 29, 2, 0, {Ask(3, 6, 42, kMode29)},
         "Ygzdn=12345 Zyggl=600 Ayggl=100 Byggl=200 Cyggl=300 Zwggl=60 Awggl=10 Bwggl=20 "
         "Cwggl=30 Zszgl=660 Zglys=950 Pl=5000 Ady=2205 Bdy=2210 Cdy=2220 Adl=300 Bdl=500 "
         "Cdl=700",
         {200}},
        {"30: one phase; CT 2", 30, 2, 0,
         {Ask(3, 72, 10, "r72=2205 r73=55 r74=1100 r75=110 r76=1200 r77=950 r78=5000 dw79=123456")},
         "Ygzdn=123456 Ayggl=1100 Awggl=110 Aszgl=1200 Aglys=950 Pl=5000 Ady=220 Adl=10", {100}},
        {"31: apparent powers and frequency as Mode 11's meter holds them; CT 2", 31, 2, 0,
         {Ask(3, 23, 60,
              "f23=220.5 f25=221 f27=222 f35=1.5 f37=2.5 f39=3.5 f41=0.1 f43=0.2 f45=0.3 f47=0.6 "
              "f49=0.01 f51=0.02 f53=0.03 f55=0.06 f57=0.9 f59=0.8 f61=0.7 f63=0.95 f65=0.11 "
              "f67=0.22 f69=0.33 f71=0.66 f73=50 f75=12345.6")},
         "Ygzdn=123456 Zyggl=600 Ayggl=100 Byggl=200 Cyggl=300 Zwggl=60 Awggl=10 Bwggl=20 "
         "Cwggl=30 Zszgl=660 Aszgl=110 Bszgl=220 Cszgl=330 Zglys=950 Pl=5000 Ady=2205 Bdy=2210 "
         "Cdy=2220 Adl=300 Bdl=500 Cdl=700",
         {200}},
        {"32: currents at 372, 374, 376, the rest one register up; PT 10, CT 5", 32, 655365, 0,
         {Ask(3, 366, 54,
              "dw366=220500 dw368=221500 dw370=222500 dw372=550 dw374=650 dw376=750 dw378=600 "
              "dw380=100 dw382=200 dw384=300 dw386=60 dw388=10 dw390=20 dw392=30 dw394=660 "
              "dw396=110 dw398=220 dw400=330 dw402=980 dw404=950 dw406=960 dw408=970 dw416=5000 "
              "dw418=123456")},
         "Ygzdn=123456 Zyggl=600 Ayggl=100 Byggl=200 Cyggl=300 Zwggl=60 Awggl=10 Bwggl=20 "
         "Cwggl=30 Zszgl=660 Aszgl=110 Bszgl=220 Cszgl=330 Zglys=980 Aglys=950 Bglys=960 "
         "Cglys=970 Pl=5000 Ady=2200 Bdy=2210 Cdy=2220 Adl=25 Bdl=30 Cdl=35",
         {100}},
        {"33: Param1 65536 is PT 1, CT 1", 33, 65536, 0, {Ask(3, 0, 41, kYd2010)},
         "Ygzdn=1234 Zyggl=600 Ayggl=100 Byggl=200 Cyggl=300 Zwggl=60 Awggl=10 Bwggl=20 "
         "Cwggl=30 Zszgl=600 Aszgl=100 Bszgl=200 Cszgl=300 Zglys=980 Aglys=950 Bglys=960 "
         "Cglys=970 Pl=53 Ady=220 Bdy=221 Cdy=222 Adl=5 Bdl=6 Cdl=7",
         {100}},
        {"33: PT 100, CT 400 multiply the powers and the energy past 32 bits", 33,
         100 << 16 | 400, 0, {Ask(3, 0, 41, "r4=60000 sw33=100000")},
         "Ygzdn=-294967296 Ayggl=960000000", {100}},
        {"34: PT 10, CT 5; signed powers", 34, 655365, 0,
         {Ask(3, 50, 41,
              "r50=2205 r51=2215 r52=2225 r56=55 r57=65 r58=75 sw59=-120 sw61=12 r63=950 r64=2 "
              "r65=4 r66=6 r67=1 r68=3 r69=5 r70=900 r71=910 r72=920 r73=5000 sw74=1234")},
         "Ygzdn=123400 Zyggl=-600 Ayggl=10 Byggl=20 Cyggl=30 Zwggl=60 Awggl=5 Bwggl=15 Cwggl=25 "
         "Zglys=950 Aglys=900 Bglys=910 Cglys=920 Pl=5000 Ady=2200 Bdy=2210 Cdy=2220 Adl=25 "
         "Bdl=30 Cdl=35",
         {100}},
        {"34: PT 100, CT 400 before the quotient, in 64 bits", 34, 100 << 16 | 400, 0,
         {Ask(3, 50, 41, "sw59=100000 r64=60000")}, "Zyggl=400000000 Ayggl=240000000", {100}},
        {"35: one phase; sx2 -100 gives negative Ayggl and Zyggl", 35, 0, 0,
         {Ask(3, 0, 20, "r2=100 r3=5"), Ask(3, 64, 2, "dw64=1200"),
          Ask(4, 0, 7, "r0=2200 r1=100 s2=-100 s3=50 r4=200 r5=9500 r6=5000")},
         "Ygzdn=50 Zyggl=-5 Ayggl=-100 Zwggl=2 Zszgl=10 Zglys=950 Pl=5000 Ady=220 Adl=5", {200}},
        {"35: the energy passes 32 bits before its quotient", 35, 0, 0,
         {Ask(3, 0, 20, "r2=100 r3=5"), Ask(3, 64, 2, "dw64=100000000"), Ask(4, 0, 7)},
         "Ygzdn=4166666", {200}},
        {"36: PT 10, CT 5; frequency in a second reply", 36, 655365, 0,
         {Ask(3, 44, 60, kMode36First), Ask(3, 176, 2, "r176=500")},
         "Ygzdn=123456 Zyggl=600 Ayggl=100 Byggl=200 Cyggl=300 Zwggl=60 Awggl=10 Bwggl=20 "
         "Cwggl=30 Zszgl=660 Aszgl=110 Bszgl=220 Cszgl=330 Pl=50 Ady=2200 Bdy=2210 Cdy=2220 "
         "Adl=25 Bdl=30 Cdl=35",
         {200, 200}},
    });
}

// The wait is the larger of the caller's and 200 ms: 50 is raised to 200, 500 is kept. It applies
// to both requests of the Mode, hence two equal sleeps for each poll.
TEST(ElecMaps26To36, Mode36WaitsTheCallersWaitOrAtLeast200) {
    struct Case {
        int wait;
        std::vector<int> sleeps;
    } cases[] = {{0, {200, 200}}, {50, {200, 200}}, {200, {200, 200}}, {500, {500, 500}}};
    // Clock and driver are new for each wait, so the recorded sleeps belong to one poll only.
    for (const Case& c : cases) {
        FakeClock clock;
        CSMElec sm;
        tagSMItem item = feeders::Item(1, 0x101, 36);
        // The record must come before the poll, since a driver without one reads as Mode 0.
        sm.DoItem(&item, 0);
        EXPECT_EQ(1, feeders::Poll(sm, {Ask(3, 44, 60), Ask(3, 176, 2)}, c.wait));
        // Comparing the whole list checks the number of sleeps as well as their length.
        EXPECT_EQ(c.sleeps, clock.sleeps()) << c.wait;
    }
}
