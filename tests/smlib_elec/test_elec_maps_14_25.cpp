// Register maps of Modes 14 to 25: reply registers to the 24 values, the
// pairs of Modes that differ only in the function code, the low-word-first
// meters and the 64-bit powers.
#include <gtest/gtest.h>

#include "elec_fixture.h"

using elec::Ask;

namespace {

// Voltages are stored x 10 and currents x 100 x CT: 220.5 gives 2205, and 1.5 gives 150 with CT 1
// or 30000 with CT 200.
const char kEntFloat1[] = "f10=220.5 f12=221 f14=222 f22=1.5 f24=2.25 f26=3";
// Powers and energy are stored as they are, without CT, so both Mode 16 cases expect the same
// powers. The frequency is stored x 100: 50.01 gives 5001.
const char kEntFloat2[] =
    "f28=100 f30=200 f32=300 f34=600 f36=10 f38=20 f40=30 f42=60 f44=700 f46=0.95 f48=50.01 "
    "f50=123456";
// The phase factors 0.9, 0.8 and 0.7 lose their fraction and are stored as 0, which is why no
// Aglys, Bglys or Cglys appears in the expected text. The apparent powers behind them are stored
// unscaled.
const char kEntFloat3[] = "f58=0.9 f60=0.8 f62=0.7 f64=110 f66=220 f68=330";

// Modes 16 and 20 share this data and differ in fc, 3 against 4. The blocks cover registers 10 to
// 27, 28 to 51 and 58 to 69; 52 to 57 are never requested. Each of the three reads is followed by
// a pause of 200 ms.
std::vector<feeders::Exchange> EntFloat(int fc) {
    return {Ask(fc, 10, 18, kEntFloat1), Ask(fc, 28, 24, kEntFloat2), Ask(fc, 58, 12, kEntFloat3)};
}

// Used by Modes 17, 18 and 21. Mode 18 appends its own r92 to r95, which replace the earlier
// words: the factors then stand in r91 to r94 and Pl in r95, and the energy comes from a second
// read at 8192. In Modes 17 and 21 r91 alone supplies all four factors, r92 is Pl and dw93 the
// energy.
const char kEntInt[] =
    "r70=2200 r71=2210 r72=2220 r76=55 r77=65 r78=75 r79=100 r80=200 r81=300 r82=600 r83=10 "
    "r84=20 r85=30 r86=60 r87=110 r88=220 r89=330 r90=660 r91=950 r92=5000 dw93=123456";

// Six replies of Mode 23; the registers of the first as given.
std::vector<feeders::Exchange> Ats(const std::string& first) {
    // Just the first reply, with voltages and currents, varies between cases; the other five are
    // fixed, so both Mode 23 cases expect the same powers, factors, frequency and energy. Floats
    // and integers alike put the low word first. The fraction of 110.5 is cut off, giving Aszgl
    // 110.
    return {Ask(3, 0, 18, first),
            Ask(3, 32, 16,
                "fsw32=100 fsw34=200 fsw36=300 fsw38=600 fsw40=-10 fsw42=20 fsw44=30 fsw46=40"),
            Ask(3, 48, 8, "sw48=950 sw50=-960 sw52=970 sw54=980"),
            Ask(3, 56, 8, "fsw56=110.5 fsw58=220 fsw60=330 fsw62=660"),
            Ask(3, 64, 2, "sw64=5001"),
            Ask(3, 80, 4, "sw80=7654321")};
}

}  // namespace

// Where a current is divided and multiplied by CT, the quotient is cut first. In Mode 18 r76 55
// gives 55 / 10 = 5, then 5 x 5 = 25; multiplying first would give 27. In Mode 19 r2 550 gives 5,
// then 5 x 2 = 10, not 11. Mode 18 also multiplies voltages by PT, 2200 x 10 = 22000, but leaves
// the powers without either ratio.
TEST(ElecMaps14To25, EveryMapDecodesAsListed) {
    // Shared by Modes 17 and 21, whose requests differ in the function code alone. The currents
    // 55, 65 and 75 are divided by 10 and cut to 5, 6 and 7.
    const std::string entInt =
        "Ygzdn=123456 Zyggl=600 Ayggl=100 Byggl=200 Cyggl=300 Zwggl=60 Awggl=10 Bwggl=20 "
        "Cwggl=30 Zszgl=660 Aszgl=110 Bszgl=220 Cszgl=330 Zglys=950 Aglys=950 Bglys=950 "
        "Cglys=950 Pl=5000 Ady=2200 Bdy=2210 Cdy=2220 Adl=5 Bdl=6 Cdl=7";
    // The float maps' values up to their currents; power factors are not
    // scaled, so 0.95 stores 0.
    const std::string ent16 =
        "Ygzdn=123456 Zyggl=600 Ayggl=100 Byggl=200 Cyggl=300 Zwggl=60 Awggl=10 Bwggl=20 "
        "Cwggl=30 Zszgl=700 Aszgl=110 Bszgl=220 Cszgl=330 Pl=5001 Ady=2205 Bdy=2210 Cdy=2220 ";
    // Mode 15 divides the 64-bit power by 10 before it keeps 32 bits: 42949673010 / 10 is 2^32 + 5
    // and stores 5, while 42949672960 / 10 is exactly 2^32 and stores 0, so Ayggl is missing from
    // the text. In Mode 23 a current of -10 is read as 4294967286 and divided as unsigned, giving
    // 429496728, whereas Mode 14 divides its power -12345 as signed and gets -1234. The float
    // Modes 22, 24 and 25 divide the energy by 10: 12345 gives 1234.
    elec::RunMapCases({
        {"14: apparent powers from registers 46 to 49, in tens", 14, 0, 0,
         {Ask(3, 0, 50,
              "r3=22005 r4=22105 r5=22209 r6=55 r7=65 r8=75 sw10=-12345 sw12=678 r14=950 r15=1009 "
              "r16=2001 r17=3009 r18=101 r19=201 r20=301 r21=900 r22=910 r23=920 r24=5000 "
              "dw25=1234567 r46=11 r47=22 r48=33 r49=66")},
         "Ygzdn=123456 Zyggl=-1234 Ayggl=100 Byggl=200 Cyggl=300 Zwggl=67 Awggl=10 Bwggl=20 "
         "Cwggl=30 Zszgl=660 Aszgl=110 Bszgl=220 Cszgl=330 Zglys=950 Aglys=900 Bglys=910 "
         "Cglys=920 Pl=5000 Ady=2200 Bdy=2210 Cdy=2220 Adl=5 Bdl=6 Cdl=7",
         {100}},
        {"15: 64-bit powers over 10 keep their low 32 bits; 2^32 x 10 gives 0", 15, 0, 0,
         {Ask(3, 40, 1),
          Ask(3, 0, 75,
              "dw0=55 dw2=65 dw4=75 dw6=2200 dw8=2210 dw10=2220 qw18=42949672960 qw22=2000 "
              "qw26=3000 qw30=42949673010 qw34=100 qw38=200 qw42=300 qw46=600 dw52=11 dw56=22 "
              "dw60=33 dw64=66 s66=-950 s67=960 s68=970 s69=980 r70=5000 dw73=123456")},
         "Ygzdn=123456 Zyggl=5 Byggl=200 Cyggl=300 Zwggl=60 Awggl=10 Bwggl=20 Cwggl=30 "
         "Zszgl=660 Aszgl=110 Bszgl=220 Cszgl=330 Zglys=980 Aglys=-950 Bglys=960 Cglys=970 "
         "Pl=5000 Ady=2200 Bdy=2210 Cdy=2220 Adl=5 Bdl=6 Cdl=7",
         {100, 100}},
        {"16: holding registers, Param1 0 is CT 1", 16, 0, 0, EntFloat(3),
         ent16 + "Adl=150 Bdl=225 Cdl=300",
         {200, 200, 200}},
        {"16: Param1 200 is CT 200", 16, 200, 0, EntFloat(3),
         ent16 + "Adl=30000 Bdl=45000 Cdl=60000",
         {200, 200, 200}},
        {"20: the same from input registers", 20, 0, 0, EntFloat(4),
         ent16 + "Adl=150 Bdl=225 Cdl=300",
         {200, 200, 200}},
        {"17: one register for all four factors", 17, 0, 0, {Ask(3, 70, 30, kEntInt)},
         entInt.c_str(), {100}},
        {"21: the same from input registers", 21, 0, 0, {Ask(4, 70, 30, kEntInt)}, entInt.c_str(),
         {100}},
        {"18: PT 10, CT 5 from Param1 20005; energy in a second reply", 18, 20005, 0,
         {Ask(3, 70, 30, std::string(kEntInt) + " r92=920 r93=930 r94=940 r95=4990"),
          Ask(3, 8192, 2, "dw8192=12345")},
         "Ygzdn=123450 Zyggl=600 Ayggl=100 Byggl=200 Cyggl=300 Zwggl=60 Awggl=10 Bwggl=20 "
         "Cwggl=30 Zszgl=660 Aszgl=110 Bszgl=220 Cszgl=330 Zglys=940 Aglys=950 Bglys=920 "
         "Cglys=930 Pl=4990 Ady=22000 Bdy=22100 Cdy=22200 Adl=25 Bdl=30 Cdl=35",
         {100, 100}},
        {"19: r27 500 gives Pl 53; CT 2", 19, 2, 0,
         {Ask(3, 0, 41,
              "r0=2205 r2=550 r4=250 r5=9505 r6=25 r7=503 r8=2215 r10=650 r12=500 r13=9605 r14=50 "
              "r15=1000 r16=2225 r18=750 r20=750 r21=9705 r22=75 r23=1500 r27=500 r28=1500 "
              "r29=9805 r30=150 r31=3000 sw33=-1234")},
         "Ygzdn=-1234 Zyggl=600 Ayggl=100 Byggl=200 Cyggl=300 Zwggl=60 Awggl=10 Bwggl=20 "
         "Cwggl=30 Zszgl=600 Aszgl=100 Bszgl=200 Cszgl=300 Zglys=980 Aglys=950 Bglys=960 "
         "Cglys=970 Pl=53 Ady=220 Bdy=221 Cdy=222 Adl=10 Bdl=12 Cdl=14",
         {100}},
        {"22", 22, 0, 0,
         {Ask(3, 9, 24,
              "f9=220.5 f11=221 f13=222 f15=1.5 f17=2.5 f19=3.5 f23=600 f25=60 f27=0.95 f29=50 "
              "f31=12345"),
          Ask(3, 45, 26,
              "f45=100 f47=200 f49=300 f51=10 f53=20 f55=30 f57=110 f59=220 f61=330 f63=660 "
              "f65=0.9 f67=0.8 f69=0.7")},
         "Ygzdn=1234 Zyggl=600 Ayggl=100 Byggl=200 Cyggl=300 Zwggl=60 Awggl=10 Bwggl=20 "
         "Cwggl=30 Zszgl=660 Aszgl=110 Bszgl=220 Cszgl=330 Pl=5000 Ady=2205 Bdy=2210 Cdy=2220 "
         "Adl=150 Bdl=250 Cdl=350",
         {200, 200}},
        {"23: 0x0898, 0 gives 2200: the low word first", 23, 0, 0,
         Ats("r0=0x0898 r1=0 sw2=2210 sw4=2220 sw12=55 sw14=65 sw16=75"),
         "Ygzdn=7654321 Zyggl=600 Ayggl=100 Byggl=200 Cyggl=300 Zwggl=40 Awggl=-10 Bwggl=20 "
         "Cwggl=30 Zszgl=660 Aszgl=110 Bszgl=220 Cszgl=330 Zglys=980 Aglys=950 Bglys=-960 "
         "Cglys=970 Pl=5001 Ady=2200 Bdy=2210 Cdy=2220 Adl=5 Bdl=6 Cdl=7",
         {200, 200, 200, 200, 200, 200}},
        {"23: currents are unsigned quotients", 23, 0, 0, Ats("sw12=-10"),
         "Ygzdn=7654321 Zyggl=600 Ayggl=100 Byggl=200 Cyggl=300 Zwggl=40 Awggl=-10 Bwggl=20 "
         "Cwggl=30 Zszgl=660 Aszgl=110 Bszgl=220 Cszgl=330 Zglys=980 Aglys=950 Bglys=-960 "
         "Cglys=970 Pl=5001 Adl=429496728",
         {200, 200, 200, 200, 200, 200}},
        {"24", 24, 0, 0,
         {Ask(3, 57, 18, "f57=220.5 f59=221 f61=222 f69=1.5 f71=2.5 f73=3.5"),
          Ask(3, 75, 34,
              "f75=100 f77=200 f79=300 f81=600 f83=10 f85=20 f87=30 f89=60 f91=110 f93=220 "
              "f95=330 f97=660 f99=0.9 f101=0.8 f103=0.7 f105=0.95 f107=50"),
          Ask(3, 109, 12, "f109=12345")},
         "Ygzdn=1234 Zyggl=600 Ayggl=100 Byggl=200 Cyggl=300 Zwggl=60 Awggl=10 Bwggl=20 "
         "Cwggl=30 Zszgl=660 Aszgl=110 Bszgl=220 Cszgl=330 Pl=5000 Ady=2205 Bdy=2210 Cdy=2220 "
         "Adl=150 Bdl=250 Cdl=350",
         {200, 200, 200}},
        {"25", 25, 0, 0,
         {Ask(3, 0, 16, "f0=1.5 f2=2.5 f4=3.5 f8=220.5 f10=221 f12=222"),
          Ask(3, 24, 32,
              "f24=100 f26=200 f28=300 f30=600 f32=10 f34=20 f36=30 f38=60 f40=110 f42=220 "
              "f44=330 f46=660 f48=0.9 f50=0.8 f52=0.7 f54=0.95"),
          Ask(3, 64, 32, "f64=50 f66=12345")},
         "Ygzdn=1234 Zyggl=600 Ayggl=100 Byggl=200 Cyggl=300 Zwggl=60 Awggl=10 Bwggl=20 "
         "Cwggl=30 Zszgl=660 Aszgl=110 Bszgl=220 Cszgl=330 Pl=5000 Ady=2205 Bdy=2210 Cdy=2220 "
         "Adl=150 Bdl=250 Cdl=350",
         {200, 200, 200}},
    });
}
