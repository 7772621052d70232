// Register maps of Modes 26 to 36 (26, 30 and 35 are single-phase meters).
#include "SMElecMap.h"

namespace {

// --- Mode 26 ----------------------------------------------------------------------

const tagElecDecode kMode26Table[] = {
    {ELEC_ADY, 16, EK_R},
    {ELEC_ADL, 17, EK_R, 0, 10, ER_CT},
    {ELEC_AYGGL, 18, EK_R},
};

const tagElecRequest kMode26[] = {
    {3, 16, 3, ELEC_PURGE, 200, 256, ELEC_TABLE(kMode26Table), 0, NULL},
};

// --- Mode 27 ----------------------------------------------------------------------

const tagElecDecode kMode27Table[] = {
    {ELEC_ADY, 0, EK_DW, 0, 100, ER_PT}, {ELEC_BDY, 2, EK_DW, 0, 100, ER_PT},
    {ELEC_CDY, 4, EK_DW, 0, 100, ER_PT}, {ELEC_ADL, 12, EK_DW, 0, 10, ER_CT},
    {ELEC_BDL, 14, EK_DW, 0, 10, ER_CT}, {ELEC_CDL, 16, EK_DW, 0, 10, ER_CT},
    {ELEC_AYGGL, 18, EK_DW},             {ELEC_BYGGL, 20, EK_DW},
    {ELEC_CYGGL, 22, EK_DW},             {ELEC_ZYGGL, 24, EK_DW},
    {ELEC_AWGGL, 26, EK_DW},             {ELEC_BWGGL, 28, EK_DW},
    {ELEC_CWGGL, 30, EK_DW},             {ELEC_ZWGGL, 32, EK_DW},
    {ELEC_ASZGL, 34, EK_DW},             {ELEC_BSZGL, 36, EK_DW},
    {ELEC_CSZGL, 38, EK_DW},             {ELEC_ZSZGL, 40, EK_DW},
    {ELEC_AGLYS, 42, EK_DW},             {ELEC_BGLYS, 44, EK_DW},
    {ELEC_CGLYS, 46, EK_DW},             {ELEC_ZGLYS, 48, EK_DW},
    {ELEC_PL, 50, EK_DW},                {ELEC_YGZDN, 52, EK_DW},
};

// Reads 0 to 69, of which the last decoded pair is 52/53. The voltages are marked ER_PT and the
// currents ER_CT; powers, factors, frequency and energy name no ratio.
const tagElecRequest kMode27[] = {
    {3, 0, 70, ELEC_PURGE, 100, 256, ELEC_TABLE(kMode27Table), 0, NULL},
};

// --- Mode 28: the meter's own ratio registers ---------------------------------------

// Voltage ratio a x c and current ratio b x d, from the first two replies.
void Mode28Values(tagElecPoll& p) {
    // The last argument is the register's address on the meter, as in the requests below: 2 and 3
    // in reply 0, 16 and 17 in reply 1. Doubles keep the products of the ratios from overflowing
    // and the divisions from being cut to whole numbers.
    const double a = ElecReg(p, 0, 2);
    const double b = ElecReg(p, 0, 3);
    const double c = ElecReg(p, 1, 16);
    const double d = ElecReg(p, 1, 17);
    for (int ph = 0; ph < 3; ph++) {
        // ELEC_ADY + ph relies on the ids of phases A, B and C being consecutive. A register of
        // 2300 with a = 10 and c = 10 gives 2.3 x 100 = 230.
        ElecPutReal(p, ELEC_ADY + ph, ElecReg(p, 2, ph) / 1000.0 * a * c);
        // Currents sit at registers 8 to 10 and take the other pair of ratios: 250 with b = 2 and
        // d = 10 gives 2.5 x 20 = 50.
        ElecPutReal(p, ELEC_ADL + ph, ElecReg(p, 2, 8 + ph) / 100.0 * b * d);
    }
    // Phases A, B, C from reg on, then the total (times 3) from the register
    // after them.
    struct {
        // Id of phase A; the ids of B and C must follow it directly.
        int phaseA;
        int total;
        // Register of phase A. The total lies at reg + 3, so the three groups take 11 to 14, 15 to
        // 18 and 19 to 22.
        int reg;
    } const kPowers[] = {
        {ELEC_AYGGL, ELEC_ZYGGL, 11}, {ELEC_AWGGL, ELEC_ZWGGL, 15}, {ELEC_ASZGL, ELEC_ZSZGL, 19}};
    for (const auto& power : kPowers) {
        for (int ph = 0; ph < 3; ph++) {
            const double x = ElecReg(p, 2, power.reg + ph);
            // A power goes through both ratios: 5000 with a x c = 100 and b x d = 20 gives 0.5 x
            // 2000 = 1000.
            ElecPutReal(p, power.phaseA + ph, x / 10000.0 * a * c * b * d);
        }
        const double total = ElecReg(p, 2, power.reg + 3);
        // With the same ratios a total register of 5000 gives 0.5 x 3 x 2000 = 3000, so the
        // register counts in units three times those of a phase.
        ElecPutReal(p, power.total, total / 10000.0 * 3 * a * c * b * d);
    }
    static const int kFactors[] = {ELEC_AGLYS, ELEC_BGLYS, ELEC_CGLYS, ELEC_ZGLYS};
    // Registers 23 to 26 follow the order of kFactors. The ratios stay out, since they cancel in a
    // power factor.
    for (int n = 0; n < 4; n++) ElecPut(p, kFactors[n], ElecReg(p, 2, 23 + n) / 10);
    ElecPut(p, ELEC_PL, ElecReg(p, 2, 27));
}

const tagElecDecode kMode28Energy[] = {{ELEC_YGZDN, 64, EK_DW}};

// The order matters: Mode28Values runs on the third reply and takes its ratios from the first two.
// The 2, 2 and 28 near the end of these rows match the registers it uses: 2 and 3, 16 and 17, and
// 0 to 27. Function code 4 addresses input registers, so register 2 of the third reply is not the
// ratio at holding register 2.
const tagElecRequest kMode28[] = {
    {3, 2, 2, ELEC_PURGE, 100, 256, NULL, 0, 2, NULL},
    {3, 16, 2, 0, 100, 256, NULL, 0, 2, NULL},
    {4, 0, 29, 0, 100, 256, NULL, 0, 28, Mode28Values},
    {3, 64, 2, 0, 100, 256, ELEC_TABLE(kMode28Energy), 0, NULL},
};

// --- Mode 29 ------------------------------------------------------------------------

const tagElecDecode kMode29Table[] = {
    {ELEC_ADY, 6, EK_F, 10},
    {ELEC_BDY, 8, EK_F, 10},
    {ELEC_CDY, 10, EK_F, 10},
    {ELEC_ADL, 18, EK_F, 100, 0, ER_CT},
    {ELEC_BDL, 20, EK_F, 100, 0, ER_CT},
    {ELEC_CDL, 22, EK_F, 100, 0, ER_CT},
    {ELEC_AYGGL, 24, EK_F, 1000},
    {ELEC_BYGGL, 26, EK_F, 1000},
    {ELEC_CYGGL, 28, EK_F, 1000},
    {ELEC_ZYGGL, 30, EK_F, 1000},
    {ELEC_AWGGL, 32, EK_F, 1000},
    {ELEC_BWGGL, 34, EK_F, 1000},
    {ELEC_CWGGL, 36, EK_F, 1000},
    {ELEC_ZWGGL, 38, EK_F, 1000},
    {ELEC_ZSZGL, 40, EK_F},
    {ELEC_ZGLYS, 42, EK_F, 1000},
    {ELEC_PL, 44, EK_F, 100},
    {ELEC_YGZDN, 46, EK_F, 1000},
};

const tagElecRequest kMode29[] = {
    {3, 6, 42, ELEC_PURGE, 200, 256, ELEC_TABLE(kMode29Table), 0, NULL},
};

// --- Mode 30 ------------------------------------------------------------------------

const tagElecDecode kMode30Table[] = {
    {ELEC_ADY, 72, EK_R, 0, 10}, {ELEC_ADL, 73, EK_R, 0, 10, ER_CT}, {ELEC_AYGGL, 74, EK_R},
    {ELEC_AWGGL, 75, EK_R},      {ELEC_ASZGL, 76, EK_R},             {ELEC_AGLYS, 77, EK_R},
    {ELEC_PL, 78, EK_R},         {ELEC_YGZDN, 79, EK_DW},
};

const tagElecRequest kMode30[] = {
    {3, 72, 10, ELEC_PURGE, 100, 256, ELEC_TABLE(kMode30Table), 0, NULL},
};

// --- Mode 31: the apparent powers and the frequency where Mode 11's meter has them --

const tagElecDecode kMode31Table[] = {
    {ELEC_ADY, 23, EK_F, 10},
    {ELEC_BDY, 25, EK_F, 10},
    {ELEC_CDY, 27, EK_F, 10},
    {ELEC_ADL, 35, EK_F, 100, 0, ER_CT},
    {ELEC_BDL, 37, EK_F, 100, 0, ER_CT},
    {ELEC_CDL, 39, EK_F, 100, 0, ER_CT},
    {ELEC_AYGGL, 41, EK_F, 1000},
    {ELEC_BYGGL, 43, EK_F, 1000},
    {ELEC_CYGGL, 45, EK_F, 1000},
    {ELEC_ZYGGL, 47, EK_F, 1000},
    {ELEC_AWGGL, 49, EK_F, 1000},
    {ELEC_BWGGL, 51, EK_F, 1000},
    {ELEC_CWGGL, 53, EK_F, 1000},
    {ELEC_ZWGGL, 55, EK_F, 1000},
    {ELEC_AGLYS, 57, EK_F},
    {ELEC_BGLYS, 59, EK_F},
    {ELEC_CGLYS, 61, EK_F},
    {ELEC_ZGLYS, 63, EK_F, 1000},
    {ELEC_ASZGL, 65, EK_F, 1000},
    {ELEC_BSZGL, 67, EK_F, 1000},
    {ELEC_CSZGL, 69, EK_F, 1000},
    {ELEC_ZSZGL, 71, EK_F, 1000},
    {ELEC_PL, 73, EK_F, 100},
    {ELEC_YGZDN, 75, EK_F, 10},
};

const tagElecRequest kMode31[] = {
    {3, 23, 60, ELEC_PURGE, 200, 256, ELEC_TABLE(kMode31Table), 0, NULL},
};

// --- Mode 32: currents at 372, 374, 376 and every later pair after them -------------

const tagElecDecode kMode32Table[] = {
    {ELEC_ADY, 366, EK_DW, 0, 1000, ER_PT}, {ELEC_BDY, 368, EK_DW, 0, 1000, ER_PT},
    {ELEC_CDY, 370, EK_DW, 0, 1000, ER_PT}, {ELEC_ADL, 372, EK_DW, 0, 100, ER_CT},
    {ELEC_BDL, 374, EK_DW, 0, 100, ER_CT},  {ELEC_CDL, 376, EK_DW, 0, 100, ER_CT},
    {ELEC_ZYGGL, 378, EK_DW},               {ELEC_AYGGL, 380, EK_DW},
    {ELEC_BYGGL, 382, EK_DW},               {ELEC_CYGGL, 384, EK_DW},
    {ELEC_ZWGGL, 386, EK_DW},               {ELEC_AWGGL, 388, EK_DW},
    {ELEC_BWGGL, 390, EK_DW},               {ELEC_CWGGL, 392, EK_DW},
    {ELEC_ZSZGL, 394, EK_DW},               {ELEC_ASZGL, 396, EK_DW},
    {ELEC_BSZGL, 398, EK_DW},               {ELEC_CSZGL, 400, EK_DW},
    {ELEC_ZGLYS, 402, EK_DW},               {ELEC_AGLYS, 404, EK_DW},
    {ELEC_BGLYS, 406, EK_DW},               {ELEC_CGLYS, 408, EK_DW},
    {ELEC_PL, 416, EK_DW},                  {ELEC_YGZDN, 418, EK_DW},
};

// From 366 the 54 registers reach 419, the second half of the energy pair, so the count cannot be
// cut. Each total comes before its phases here, 378 before 380, 382 and 384, and 410 to 415 are
// not decoded.
const tagElecRequest kMode32[] = {
    {3, 366, 54, ELEC_PURGE, 100, 256, ELEC_TABLE(kMode32Table), 0, NULL},
};

// --- Mode 33: eight registers a phase, powers through both ratios -------------------

#define YD2010_PHASE(b, volt, amp, act, pf, react, app)                               \
    {volt, b, EK_R, 0, 10, ER_PT}, {amp, b + 2, EK_R, 0, 100, ER_CT},                 \
        {act, b + 4, EK_R, 0, 0, ER_CTPT, 0.4}, {pf, b + 5, EK_R, 0, 10},             \
        {react, b + 6, EK_R, 0, 0, ER_CTPT, 0.4}, {app, b + 7, EK_R, 0, 0, ER_CTPT, 0.2}

// The registers lie as in Mode 19: base 16 gives the voltage at 16, the current at 18 and the rest
// at 20 to 23. Frequency and factors carry no ratio, because transformer ratios do not change
// them; the energy takes both, like the powers.
const tagElecDecode kMode33Table[] = {
    YD2010_PHASE(0, ELEC_ADY, ELEC_ADL, ELEC_AYGGL, ELEC_AGLYS, ELEC_AWGGL, ELEC_ASZGL),
    YD2010_PHASE(8, ELEC_BDY, ELEC_BDL, ELEC_BYGGL, ELEC_BGLYS, ELEC_BWGGL, ELEC_BSZGL),
    YD2010_PHASE(16, ELEC_CDY, ELEC_CDL, ELEC_CYGGL, ELEC_CGLYS, ELEC_CWGGL, ELEC_CSZGL),
    {ELEC_PL, 27, EK_R, 0, 0, ER_NONE, 0.106813},
    {ELEC_ZYGGL, 28, EK_R, 0, 0, ER_CTPT, 0.4},
    {ELEC_ZGLYS, 29, EK_R, 0, 10},
    {ELEC_ZWGGL, 30, EK_R, 0, 0, ER_CTPT, 0.4},
    {ELEC_ZSZGL, 31, EK_R, 0, 0, ER_CTPT, 0.2},
    {ELEC_YGZDN, 33, EK_SW, 0, 0, ER_CTPT},
};

const tagElecRequest kMode33[] = {
    {3, 0, 41, ELEC_PURGE, 100, 256, ELEC_TABLE(kMode33Table), 0, NULL},
};

// --- Mode 34 ------------------------------------------------------------------------

const tagElecDecode kMode34Table[] = {
    {ELEC_ADY, 50, EK_R, 0, 10, ER_PT},    {ELEC_BDY, 51, EK_R, 0, 10, ER_PT},
    {ELEC_CDY, 52, EK_R, 0, 10, ER_PT},    {ELEC_ADL, 56, EK_R, 0, 10, ER_CT},
    {ELEC_BDL, 57, EK_R, 0, 10, ER_CT},    {ELEC_CDL, 58, EK_R, 0, 10, ER_CT},
    {ELEC_ZYGGL, 59, EK_SW, 0, 10, ER_CTPT}, {ELEC_ZWGGL, 61, EK_SW, 0, 10, ER_CTPT},
    {ELEC_ZGLYS, 63, EK_R},                {ELEC_AYGGL, 64, EK_R, 0, 10, ER_CTPT},
    {ELEC_BYGGL, 65, EK_R, 0, 10, ER_CTPT}, {ELEC_CYGGL, 66, EK_R, 0, 10, ER_CTPT},
    {ELEC_AWGGL, 67, EK_R, 0, 10, ER_CTPT}, {ELEC_BWGGL, 68, EK_R, 0, 10, ER_CTPT},
    {ELEC_CWGGL, 69, EK_R, 0, 10, ER_CTPT}, {ELEC_AGLYS, 70, EK_R},
    {ELEC_BGLYS, 71, EK_R},                {ELEC_CGLYS, 72, EK_R},
    {ELEC_PL, 73, EK_R},                   {ELEC_YGZDN, 74, EK_SW, 100},
};

// Reads 50 to 90 and decodes up to the pair 74/75. The totals at 59 and 61 take two registers
// each, which leaves 63 for the total factor.
const tagElecRequest kMode34[] = {
    {3, 50, 41, ELEC_PURGE, 100, 256, ELEC_TABLE(kMode34Table), 0, NULL},
};

// --- Mode 35: single phase, ratings in the first reply --------------------------------

// Products in 64 bits, as Mode 0's.
void Mode35Values(tagElecPoll& p) {
    // Registers 2 and 3 of the first reply scale the energy, the voltage, the current and the
    // total powers below. Declared long long, they make those products 64 bits wide before the
    // division.
    const long long u = ElecReg(p, 0, 2);
    const long long i = ElecReg(p, 0, 3);
    const long long e = ElecDw(p, 1, 64);
    // u and i come from 16-bit registers and e from two of them, so with e not negative the full
    // product stays below 2^64 but can pass the signed limit; hence the unsigned division. With u
    // = 100, i = 5 and e = 24000 the result is 12000000 / 12000 = 1000.
    ElecPut(p, ELEC_YGZDN,
            static_cast<long long>(static_cast<unsigned long long>(ElecMul(i * e, u)) / 12000));
    // ElecSReg keeps the sign, so a negative power stays negative: -9000 with i = 5 and u = 100
    // gives -4500000 / 10000 = -450. The apparent power below is read with ElecReg instead.
    ElecPut(p, ELEC_ZYGGL, i * u * ElecSReg(p, 2, 2) / 10000);
    ElecPut(p, ELEC_AYGGL, ElecSReg(p, 2, 2));
    ElecPut(p, ELEC_ZWGGL, i * u * ElecSReg(p, 2, 3) / 10000);
    ElecPut(p, ELEC_ZSZGL, i * u * ElecReg(p, 2, 4) / 10000);
    ElecPut(p, ELEC_ZGLYS, ElecReg(p, 2, 5) / 10);
    ElecPut(p, ELEC_PL, ElecReg(p, 2, 6));
    // Multiplying first keeps the fraction: u = 100 and a register of 2350 give 235000 / 1000 =
    // 235, where dividing first would leave 200.
    ElecPut(p, ELEC_ADY, u * ElecReg(p, 2, 0) / 1000);
    ElecPut(p, ELEC_ADL, i * ElecReg(p, 2, 1) / 100);
}

// Mode35Values hangs on the last request because it needs all three replies. The 4, 2 and 7 near
// the end of the rows reach the highest registers it uses: 3, 65 and 6. Of the 20 registers first
// asked for it takes only 2 and 3.
const tagElecRequest kMode35[] = {
    {3, 0, 20, 0, 200, 60, NULL, 0, 4, NULL},
    {3, 64, 2, 0, 0, 40, NULL, 0, 2, NULL},
    {4, 0, 7, ELEC_PURGE, 0, 40, NULL, 0, 7, Mode35Values},
};

// --- Mode 36: the caller's wait, at least 200 ms ------------------------------------

const tagElecDecode kMode36Table[] = {
    {ELEC_ADL, 44, EK_R, 0, 10, ER_CT}, {ELEC_BDL, 45, EK_R, 0, 10, ER_CT},
    {ELEC_CDL, 46, EK_R, 0, 10, ER_CT}, {ELEC_ADY, 53, EK_R, 0, 0, ER_PT},
    {ELEC_BDY, 54, EK_R, 0, 0, ER_PT},  {ELEC_CDY, 55, EK_R, 0, 0, ER_PT},
    {ELEC_AYGGL, 68, EK_R},             {ELEC_AWGGL, 69, EK_R},
    {ELEC_ASZGL, 70, EK_R},             {ELEC_BYGGL, 71, EK_R},
    {ELEC_BWGGL, 72, EK_R},             {ELEC_BSZGL, 73, EK_R},
    {ELEC_CYGGL, 74, EK_R},             {ELEC_CWGGL, 75, EK_R},
    {ELEC_CSZGL, 76, EK_R},             {ELEC_ZYGGL, 77, EK_R},
    {ELEC_ZWGGL, 78, EK_R},             {ELEC_ZSZGL, 79, EK_R},
    {ELEC_YGZDN, 98, EK_SW},
};
// One read from 44 to 176 would take 133 registers, above the Modbus limit of 125, so the
// frequency has a request of its own.
const tagElecDecode kMode36Freq[] = {{ELEC_PL, 176, EK_R, 0, 10}};

const tagElecRequest kMode36[] = {
    {3, 44, 60, ELEC_WAIT_ARG, 200, 256, ELEC_TABLE(kMode36Table), 0, NULL},
    {3, 176, 2, ELEC_WAIT_ARG, 200, 256, ELEC_TABLE(kMode36Freq), 0, NULL},
};

// RR_CURRENT goes with the maps whose rows name ER_CT alone (26, 29, 30, 31), RR_HALVES with those
// that name ER_PT as well (27, 32, 33, 34, 36). Modes 28 and 35 have RR_NONE, as their functions
// apply ratios read from the meter itself. Keep rule and rows in step when changing either.
const tagElecModeMap kMaps[] = {
    {26, {ELEC_TABLE(kMode26), RR_CURRENT, false, NULL}},
    {27, {ELEC_TABLE(kMode27), RR_HALVES, false, NULL}},
    {28, {ELEC_TABLE(kMode28), RR_NONE, true, NULL}},
    {29, {ELEC_TABLE(kMode29), RR_CURRENT, false, NULL}},
    {30, {ELEC_TABLE(kMode30), RR_CURRENT, false, NULL}},
    {31, {ELEC_TABLE(kMode31), RR_CURRENT, false, NULL}},
    {32, {ELEC_TABLE(kMode32), RR_HALVES, false, NULL}},
    {33, {ELEC_TABLE(kMode33), RR_HALVES, false, NULL}},
    {34, {ELEC_TABLE(kMode34), RR_HALVES, false, NULL}},
    {35, {ELEC_TABLE(kMode35), RR_NONE, false, NULL}},
    {36, {ELEC_TABLE(kMode36), RR_HALVES, true, NULL}},
};

}  // namespace

// Searches only the table above; a mode outside 26 to 36 gets whatever ElecFindMap returns for one
// it does not find.
const tagElecMap* ElecMaps26To36(int mode) {
    return ElecFindMap(ELEC_TABLE(kMaps), mode);
}
