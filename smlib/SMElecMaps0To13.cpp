// Register maps of Modes 0 to 13 (Modes 10 and 13 share one).
#include "SMElecMap.h"

namespace {

// --- Mode 0: ratings in the first reply, energy in the second -------------

// Products in 64 bits: at ordinary ratios they pass 32 bits long before the
// quotient brings them back.
void Mode0Values(tagElecPoll& p) {
    // u and i come from the first reply and scale each product below; the code runs after the
    // third request, when all three replies are in.
    const long long u = ElecReg(p, 0, 2);
    const long long i = ElecReg(p, 0, 3);
    const long long e = ElecDw(p, 1, 64);
    const long long pt = p.pt;
    const long long ct = p.ct;
    // The common factor of the powers: CT 40, PT 1, i 5 and u 100 give 20000.
    const long long k = ct * pt * i * u;
    // The product may wrap in 64 bits and is divided as unsigned. With the same ratings an energy
    // count of 6000 gives 120000000 / 12000 = 10000.
    ElecPut(p, ELEC_YGZDN, static_cast<long long>(
        static_cast<unsigned long long>(ElecMul(ElecMul(ct * pt * i, e), u)) / 12000));
    // Register 198 is read signed, so the total can be negative. With k 20000 a reading of 500
    // gives 60000 x 500 / 10000 = 3000; multiplying first keeps the digits the division would
    // drop.
    ElecPut(p, ELEC_ZYGGL, ElecMul(k * 3, ElecSReg(p, 2, 198)) / 10000);
    ElecPut(p, ELEC_ZWGGL, ElecMul(k * 3, ElecSReg(p, 2, 199)) / 10000);
    ElecPut(p, ELEC_ZSZGL, ElecMul(k * 3, ElecReg(p, 2, 200)) / 10000);
    // Adding ph to the A-phase index requires the indices of phases A, B and C to follow one
    // another.
    for (int ph = 0; ph < 3; ph++) {
        ElecPut(p, ELEC_AYGGL + ph, ElecMul(k, ElecSReg(p, 2, 204 + ph)) / 10000);
        // Voltages take only PT and u, currents only CT and i. With PT 1 and u 100, a reading of
        // 2200 gives 220.
        ElecPut(p, ELEC_ADY + ph, pt * u * ElecReg(p, 2, 192 + ph) / 1000);
        ElecPut(p, ELEC_ADL + ph, ct * i * ElecReg(p, 2, 195 + ph) / 100);
    }
    ElecPut(p, ELEC_ZGLYS, ElecReg(p, 2, 201) / 10);
    ElecPut(p, ELEC_PL, ElecReg(p, 2, 202));
}

// Only the last request has code, but each states in codeRegs what that code reads from it. The
// first asks for 20 registers and needs 4, so 3 + 8 + 2 = 13 bytes are enough.
const tagElecRequest kMode0[] = {
    {3, 0, 20, 0, 200, 60, NULL, 0, 4, NULL},
    {3, 64, 2, 0, 0, 40, NULL, 0, 2, NULL},
    {3, 192, 15, ELEC_PURGE, 0, 40, NULL, 0, 15, Mode0Values},
};

// --- Mode 1: currents by the meter's decimal code --------------------------

const tagElecDecode kMode1Table[] = {
    {ELEC_ADY, 37, EK_R},    {ELEC_BDY, 38, EK_R},    {ELEC_CDY, 39, EK_R},
    {ELEC_AYGGL, 46, EK_R},  {ELEC_BYGGL, 47, EK_R},  {ELEC_CYGGL, 48, EK_R},
    {ELEC_ZYGGL, 49, EK_R},  {ELEC_AWGGL, 50, EK_R},  {ELEC_BWGGL, 51, EK_R},
    {ELEC_CWGGL, 52, EK_R},  {ELEC_ZWGGL, 53, EK_R},  {ELEC_AGLYS, 54, EK_R},
    {ELEC_BGLYS, 55, EK_R},  {ELEC_CGLYS, 56, EK_R},  {ELEC_ZGLYS, 57, EK_R},
    {ELEC_ASZGL, 58, EK_R},  {ELEC_BSZGL, 59, EK_R},  {ELEC_CSZGL, 60, EK_R},
    {ELEC_ZSZGL, 61, EK_R},  {ELEC_PL, 62, EK_R},
};

// Runs after the table, which leaves out the currents and the energy because they depend on the
// code register and on the record.
void Mode1Values(tagElecPoll& p) {
    const unsigned code = ElecReg(p, 0, 35) & 0xFF;
    for (int ph = 0; ph < 3; ph++) {
        const long long hundred = 100LL * ElecReg(p, 0, 43 + ph);
        // A current register of 250 becomes 25000 first; code 1 then gives 25, code 2 gives 250,
        // code 3 gives 2500, code 5 gives 250000, and any other code leaves 25000.
        if (code == 1)
            ElecPutReal(p, ELEC_ADL + ph, static_cast<double>(hundred) * 0.001);
        else if (code == 2)
            ElecPutReal(p, ELEC_ADL + ph, static_cast<double>(hundred) * 0.01);
        else if (code == 3)
            ElecPutReal(p, ELEC_ADL + ph, static_cast<double>(hundred) * 0.1);
        else
            ElecPut(p, ELEC_ADL + ph, code == 5 ? 10 * hundred : hundred);
    }
    // The record's energy multiplier, in 32 unsigned bits as the meter's
    // counter runs.
    const unsigned mult = p.item != NULL ? static_cast<unsigned>(p.item->Param2) : 0;
    // The product wraps at 32 bits before the division. A count of 12345 with multiplier 20 gives
    // 246900 / 10 = 24690; without a record the multiplier is 0 and so is the energy.
    ElecPut(p, ELEC_YGZDN, (ElecDw(p, 0, 63) * mult) / 10);
}

// The energy pair at 63 and 64 ends the request, so codeRegs is the full 32 although the table
// stops at 62.
const tagElecRequest kMode1[] = {
    {3, 33, 32, ELEC_PURGE, 0, 100, ELEC_TABLE(kMode1Table), 32, Mode1Values},
};

// --- Mode 2 ------------------------------------------------------------------

const tagElecDecode kMode2Table[] = {
    {ELEC_YGZDN, 0, EK_DW},
    {ELEC_ZYGGL, 34, EK_R, 10}, {ELEC_AYGGL, 35, EK_R, 10}, {ELEC_BYGGL, 36, EK_R, 10},
    {ELEC_CYGGL, 37, EK_R, 10}, {ELEC_ZWGGL, 38, EK_R, 10}, {ELEC_AWGGL, 39, EK_R, 10},
    {ELEC_BWGGL, 40, EK_R, 10}, {ELEC_CWGGL, 41, EK_R, 10}, {ELEC_ZSZGL, 42, EK_R, 10},
    {ELEC_ASZGL, 43, EK_R, 10}, {ELEC_BSZGL, 44, EK_R, 10}, {ELEC_CSZGL, 45, EK_R, 10},
    {ELEC_ZGLYS, 46, EK_R},     {ELEC_AGLYS, 47, EK_R},     {ELEC_BGLYS, 48, EK_R},
    {ELEC_CGLYS, 49, EK_R},     {ELEC_PL, 50, EK_R},        {ELEC_ADY, 51, EK_R},
    {ELEC_BDY, 52, EK_R},       {ELEC_CDY, 53, EK_R},       {ELEC_ADL, 54, EK_R},
    {ELEC_BDL, 55, EK_R},       {ELEC_CDL, 56, EK_R},
};

// The table alone states every value. Its last entry, register 56, makes all 57 registers
// required.
const tagElecRequest kMode2[] = {
    {3, 0, 57, ELEC_PURGE, 0, 120, ELEC_TABLE(kMode2Table), 0, NULL},
};

// --- Mode 3: on length alone; both replies go in after the second ------------

const tagElecDecode kMode3First[] = {
    {ELEC_ZYGGL, 256, EK_DW}, {ELEC_ZWGGL, 258, EK_DW}, {ELEC_ZSZGL, 260, EK_DW},
    {ELEC_AYGGL, 262, EK_DW}, {ELEC_BYGGL, 264, EK_DW}, {ELEC_CYGGL, 266, EK_DW},
    {ELEC_AWGGL, 268, EK_DW}, {ELEC_BWGGL, 270, EK_DW}, {ELEC_CWGGL, 272, EK_DW},
    {ELEC_ASZGL, 274, EK_DW}, {ELEC_BSZGL, 276, EK_DW}, {ELEC_CSZGL, 278, EK_DW},
    {ELEC_ZGLYS, 280, EK_R},  {ELEC_AGLYS, 281, EK_R},  {ELEC_BGLYS, 282, EK_R},
    {ELEC_CGLYS, 283, EK_R},
};

// The voltages write mul as 0 so that 10000 lands in div: 2200000 gives 220. The last entry fills
// the fields up to scale, so 5000 becomes 50 in double precision.
const tagElecDecode kMode3Second[] = {
    {ELEC_ADL, 512, EK_DW, 10},     {ELEC_BDL, 514, EK_DW, 10},
    {ELEC_CDL, 516, EK_DW, 10},     {ELEC_ADY, 520, EK_DW, 0, 10000},
    {ELEC_BDY, 522, EK_DW, 0, 10000}, {ELEC_CDY, 524, EK_DW, 0, 10000},
    {ELEC_YGZDN, 528, EK_DW, 100},  {ELEC_PL, 538, EK_R, 0, 0, ER_NONE, 0.01},
};

// Only the low 15 bits of the voltages' quotients.
void Mode3Volts(tagElecPoll& p) {
    // Reads back what the table has just put into vals, so it must run after the second table. A
    // quotient of 40000 becomes 7232.
    for (int ph = 0; ph < 3; ph++) ElecPut(p, ELEC_ADY + ph, p.vals[ELEC_ADY + ph] & 0x7FFF);
}

// Taken on length, each reply must hold all 28 registers, which is 3 + 56 = 59 bytes, even though
// the second table uses only 27. The line is purged only before the first request.
const tagElecRequest kMode3[] = {
    {3, 256, 28, ELEC_PURGE | ELEC_NO_CRC, 0, 100, ELEC_TABLE(kMode3First), 0, NULL},
    {3, 512, 28, ELEC_NO_CRC, 0, 100, ELEC_TABLE(kMode3Second), 0, Mode3Volts},
};

// --- Mode 4: energy from the first reply with the record's multiplier --------

const tagElecDecode kMode4First[] = {
    {ELEC_PL, 7, EK_R},
    {ELEC_ZGLYS, 8, EK_R, 0, 0, ER_NONE, 0.01, 1000},
    {ELEC_AYGGL, 9, EK_R, 0, 0, ER_NONE, 0.1, 1000},
    {ELEC_BYGGL, 10, EK_R, 0, 0, ER_NONE, 0.1, 1000},
    {ELEC_CYGGL, 11, EK_R, 0, 0, ER_NONE, 0.1, 1000},
    {ELEC_ZYGGL, 12, EK_R, 0, 0, ER_NONE, 0.1, 1000},
    {ELEC_AWGGL, 13, EK_R, 0, 0, ER_NONE, 0.1, 1000},
    {ELEC_BWGGL, 14, EK_R, 0, 0, ER_NONE, 0.1, 1000},
    {ELEC_CWGGL, 15, EK_R, 0, 0, ER_NONE, 0.1, 1000},
    {ELEC_ZWGGL, 16, EK_R, 0, 0, ER_NONE, 0.1, 1000},
    {ELEC_ASZGL, 17, EK_R, 0, 0, ER_NONE, 0.1, 1000},
    {ELEC_BSZGL, 18, EK_R, 0, 0, ER_NONE, 0.1, 1000},
    {ELEC_CSZGL, 19, EK_R, 0, 0, ER_NONE, 0.1, 1000},
    {ELEC_ZSZGL, 20, EK_R, 0, 0, ER_NONE, 0.1, 1000},
};

// The multiplier 10 applies to the currents alone; the voltages go in as read.
const tagElecDecode kMode4Second[] = {
    {ELEC_ADY, 29, EK_R},     {ELEC_BDY, 30, EK_R},     {ELEC_CDY, 31, EK_R},
    {ELEC_ADL, 32, EK_R, 10}, {ELEC_BDL, 33, EK_R, 10}, {ELEC_CDL, 34, EK_R, 10},
};

void Mode4Energy(tagElecPoll& p) {
    // Register 25 adds only its whole multiples of 3000: a reading of 7500 adds 2.
    const long long whole = ElecReg(p, 0, 24) + ElecReg(p, 0, 25) / 3000;
    // Without a record the multiplier is 0, so the energy comes out as 0.
    const long long mult = p.item != NULL ? p.item->Param2 : 0;
    // The product is cut to 32 bits before the factor 100, and ElecPut cuts the result again. A
    // whole of 102 with multiplier 5 gives 510, then 51000.
    ElecPut(p, ELEC_YGZDN, 100LL * ElecLow32(mult * whole));
}

// The first request's codeRegs is for code that runs after the second: it reads registers 24 and
// 25, the last two of the 19, while the table stops at 20. Lowering it would let through a reply
// too short to hold the energy.
const tagElecRequest kMode4[] = {
    {3, 7, 19, ELEC_PURGE, 0, 50, ELEC_TABLE(kMode4First), 19, NULL},
    {3, 29, 6, 0, 0, 50, ELEC_TABLE(kMode4Second), 0, Mode4Energy},
};

// --- Mode 5: a scale register multiplies currents and powers -----------------

const tagElecDecode kMode5Table[] = {
    {ELEC_ADY, 97, EK_R},       {ELEC_BDY, 98, EK_R},       {ELEC_CDY, 99, EK_R},
    {ELEC_AGLYS, 115, EK_R, 10}, {ELEC_BGLYS, 116, EK_R, 10}, {ELEC_CGLYS, 117, EK_R, 10},
    {ELEC_ZGLYS, 118, EK_R, 10}, {ELEC_PL, 119, EK_R, 10},
};

// Registers 100 to 114 of the first reply, in order.
const int kMode5Scaled[] = {
    ELEC_ADL,   ELEC_BDL,   ELEC_CDL,   ELEC_AYGGL, ELEC_BYGGL, ELEC_CYGGL, ELEC_ZYGGL, ELEC_AWGGL,
    ELEC_BWGGL, ELEC_CWGGL, ELEC_ZWGGL, ELEC_ASZGL, ELEC_BSZGL, ELEC_CSZGL, ELEC_ZSZGL,
};

void Mode5Values(tagElecPoll& p) {
    // The scale comes from the second reply and the energy from the third, so this code has to
    // hang on the last request.
    const long long k = ElecReg(p, 1, 142);
    // The position in kMode5Scaled picks the register, so its order must match the meter's. Entry
    // 3 is register 103: a reading of 12 with scale 40 stores 480 in ELEC_AYGGL.
    for (int n = 0; n < SM_COUNT(kMode5Scaled); n++)
        ElecPut(p, kMode5Scaled[n], k * ElecReg(p, 0, 100 + n));
    // The product is cut to a signed 32-bit number before it is scaled. Scale 2 and a count of
    // 1500 give 3000, stored as 3000 x 0.01 x 1000 = 30000.
    const int energy = ElecLow32(k * ElecDw(p, 2, 0));
    ElecPutReal(p, ELEC_YGZDN, static_cast<double>(energy) * 0.01 * 1000);
}

// Register 142 is the second one of the middle request, so both of its registers are needed.
const tagElecRequest kMode5[] = {
    {3, 97, 23, ELEC_PURGE, 100, 60, ELEC_TABLE(kMode5Table), 18, NULL},
    {3, 141, 2, ELEC_PURGE, 0, 60, NULL, 0, 2, NULL},
    {3, 0, 2, ELEC_PURGE, 0, 60, NULL, 0, 2, Mode5Values},
};

// --- Mode 6: ranges, sign bits ------------------------------------------------

// -1 when bit b of the sign byte is set.
long long SignOf(unsigned byte, int b) { return (byte >> b) & 1u ? -1 : 1; }

// A product in 32 bits, over 10 in double precision.
double Tenth(long long product) { return static_cast<double>(ElecLow32(product)) / 10; }

// Takes the ranges, the sign bits and the readings from one reply. Integer products are cut to 32
// bits before any double arithmetic, so the size at which they wrap is part of the result.
void Mode6Values(tagElecPoll& p) {
    const long long u = ElecReg(p, 0, 2);
    const long long i = ElecReg(p, 0, 3);
    const unsigned signs = ElecReg(p, 0, 29);
    // In the low byte, bits 0 to 3 are the signs of active power and bits 4 to 7 those of reactive
    // power, each in the order A, B, C, total. The high byte's bits 0 to 3 sign the power factors.
    const unsigned sa = signs & 0xFF;
    const unsigned sb = signs >> 8;
    for (int ph = 0; ph < 3; ph++) {
        ElecPutReal(p, ELEC_ADY + ph,
                    static_cast<double>(ElecLow32(u * ElecReg(p, 0, 20 + ph))) / 10 * 10);
        // With range 5 a current reading of 4000 gives 20000 / 1000 x 100 = 2000.
        ElecPutReal(p, ELEC_ADL + ph,
                    static_cast<double>(ElecLow32(i * ElecReg(p, 0, 26 + ph))) / 1000 * 100);
    }
    // A, B, C, then the total, of each power.
    static const int kActive[] = {ELEC_AYGGL, ELEC_BYGGL, ELEC_CYGGL, ELEC_ZYGGL};
    static const int kReactive[] = {ELEC_AWGGL, ELEC_BWGGL, ELEC_CWGGL, ELEC_ZWGGL};
    static const int kApparent[] = {ELEC_ASZGL, ELEC_BSZGL, ELEC_CSZGL, ELEC_ZSZGL};
    static const int kFactor[] = {ELEC_AGLYS, ELEC_BGLYS, ELEC_CGLYS, ELEC_ZGLYS};
    // n is at once the place in the four lists, the register offset and the sign bit, so the lists
    // must keep A, B, C, total.
    for (int n = 0; n < 4; n++) {
        const long long ui = u * i;
        // With u x i at 10, a reading of 500 gives 500, or -500 when its sign bit is set.
        ElecPutReal(p, kActive[n], Tenth(ui * ElecReg(p, 0, 30 + n) * SignOf(sa, n)));
        ElecPutReal(p, kReactive[n], Tenth(ui * ElecReg(p, 0, 34 + n) * SignOf(sa, 4 + n)));
        // Apparent power has no sign bit and stays as multiplied.
        ElecPutReal(p, kApparent[n], Tenth(ui * ElecReg(p, 0, 38 + n)));
        ElecPut(p, kFactor[n], ElecReg(p, 0, 42 + n) * SignOf(sb, n));
    }
    ElecPutReal(p, ELEC_PL, static_cast<double>(ElecReg(p, 0, 46)) / 100 * 100);
    const int whole = ElecLow32(65536LL * ElecReg(p, 0, 47) + ElecReg(p, 0, 48));
    // Registers 47 and 48 form the whole part, high word first, and register 49 adds a tenth of
    // its reading. Readings of 1, 10 and 250 give 65546 + 25 = 65571.
    ElecPutReal(p, ELEC_YGZDN,
                static_cast<double>(whole) + static_cast<double>(ElecReg(p, 0, 49)) / 1000 * 100);
}

// Function 4 reads input registers. Of the 57 asked for, the code reads up to register 49, so 50
// must arrive.
const tagElecRequest kMode6[] = {
    {4, 0, 57, ELEC_PURGE, 0, 300, NULL, 0, 50, Mode6Values},
};

// --- Modes 7 and 9: floats ----------------------------------------------------

// The frequency's register of this meter is not known: Pl stays 0.
const tagElecDecode kMode7Table[] = {
    {ELEC_ADY, 6, EK_F, 10},    {ELEC_BDY, 8, EK_F, 10},    {ELEC_CDY, 10, EK_F, 10},
    {ELEC_ADL, 18, EK_F, 100},  {ELEC_BDL, 20, EK_F, 100},  {ELEC_CDL, 22, EK_F, 100},
    {ELEC_AYGGL, 24, EK_F},     {ELEC_BYGGL, 26, EK_F},     {ELEC_CYGGL, 28, EK_F},
    {ELEC_ZYGGL, 30, EK_F},     {ELEC_AWGGL, 32, EK_F},     {ELEC_BWGGL, 34, EK_F},
    {ELEC_CWGGL, 36, EK_F},     {ELEC_ZWGGL, 38, EK_F},     {ELEC_ZSZGL, 40, EK_F},
    {ELEC_ZGLYS, 42, EK_F, 1000}, {ELEC_YGZDN, 44, EK_F, 1000},
};

// The request starts at 6 while the table gives the registers as the meter numbers them, so the
// energy at 44 lies 38 registers into the reply.
const tagElecRequest kMode7[] = {
    {3, 6, 55, 0, 200, 120, ELEC_TABLE(kMode7Table), 0, NULL},
};

// One power factor, register 42, serves the total and all three phases. The energy here is at
// register 54 and goes in unscaled.
const tagElecDecode kMode9Table[] = {
    {ELEC_ADY, 6, EK_F, 10},      {ELEC_BDY, 8, EK_F, 10},      {ELEC_CDY, 10, EK_F, 10},
    {ELEC_ADL, 18, EK_F, 100},    {ELEC_BDL, 20, EK_F, 100},    {ELEC_CDL, 22, EK_F, 100},
    {ELEC_AYGGL, 24, EK_F},       {ELEC_BYGGL, 26, EK_F},       {ELEC_CYGGL, 28, EK_F},
    {ELEC_ZYGGL, 30, EK_F},       {ELEC_AWGGL, 32, EK_F},       {ELEC_BWGGL, 34, EK_F},
    {ELEC_CWGGL, 36, EK_F},       {ELEC_ZWGGL, 38, EK_F},       {ELEC_ZSZGL, 40, EK_F},
    {ELEC_ZGLYS, 42, EK_F, 1000}, {ELEC_AGLYS, 42, EK_F, 1000}, {ELEC_BGLYS, 42, EK_F, 1000},
    {ELEC_CGLYS, 42, EK_F, 1000}, {ELEC_PL, 44, EK_F, 100},     {ELEC_YGZDN, 54, EK_F},
};

// The last entry ends at register 55, so a reply must hold 56 of the 64 registers, or 3 + 112 + 2
// = 117 bytes.
const tagElecRequest kMode9[] = {
    {3, 0, 64, 0, 200, 512, ELEC_TABLE(kMode9Table), 0, NULL},
};

// --- Mode 8: ranges in the holding registers, readings per 65535 -------------

// A power from its register offset by 32768: Ur Ir (r - 32768) / 32768, in
// 32 bits.
long long OffsetPower(long long uiRange, unsigned reg) {
    // 32768 stands for zero and lower readings are negative. With a range product of 500, 49152
    // gives 500 x 16384 / 32768 = 250 and 16384 gives -250.
    return ElecLow32(uiRange * (reg - 32768LL)) / 32768;
}

void Mode8Values(tagElecPoll& p) {
    // The ranges come from the first reply, read with function 3; the readings below come from the
    // second, read with function 4.
    const unsigned ur = ElecReg(p, 0, 256);
    const unsigned ir = ElecReg(p, 0, 257);
    for (int ph = 0; ph < 3; ph++) {
        // 32 unsigned bits, as the meter's scale is meant.
        ElecPut(p, ELEC_ADL + ph, p.ct * ((ir * ElecReg(p, 1, ph) * 100u) / 65535u));
        // Multiplied before dividing, in unsigned 32 bits: range 400 at the full reading of 65535
        // gives 262140000 / 65535 = 4000.
        ElecPut(p, ELEC_ADY + ph, (ur * ElecReg(p, 1, 3 + ph) * 10u) / 65535u);
        // One range is widened first, so their product is exact before OffsetPower cuts the next
        // one to 32 bits.
        const long long uiRange = static_cast<long long>(ur) * ir;
        ElecPut(p, ELEC_AYGGL + ph, OffsetPower(uiRange, ElecReg(p, 1, 6 + ph)));
        ElecPut(p, ELEC_AWGGL + ph, OffsetPower(uiRange, ElecReg(p, 1, 9 + ph)));
        ElecPut(p, ELEC_ASZGL + ph, OffsetPower(uiRange, ElecReg(p, 1, 12 + ph)));
        // The same offset by 32768, in thousandths and without ranges: a reading of 49152 gives
        // 16384000 / 32768 = 500.
        ElecPut(p, ELEC_AGLYS + ph, (1000LL * ElecReg(p, 1, 33 + ph) - 32768000) / 32768);
    }
    ElecPut(p, ELEC_PL, 100LL * ElecReg(p, 1, 36));
}

// The code reads up to register 36 of the second reply, so 37 of the 39 registers are required.
const tagElecRequest kMode8[] = {
    {3, 256, 2, 0, 200, 120, NULL, 0, 2, NULL},
    {4, 0, 39, 0, 200, 120, NULL, 0, 37, Mode8Values},
};

// --- Modes 10 and 13: one map from a start register, RTU or TCP --------------

// Registers counted from the start register.
const tagElecDecode kJpmcTable[] = {
    {ELEC_ADL, 0, EK_R, 10},     {ELEC_BDL, 1, EK_R, 10},     {ELEC_CDL, 2, EK_R, 10},
    {ELEC_ADY, 3, EK_R},         {ELEC_BDY, 4, EK_R},         {ELEC_CDY, 5, EK_R},
    {ELEC_AYGGL, 6, EK_R, 100},  {ELEC_BYGGL, 7, EK_R, 100},  {ELEC_CYGGL, 8, EK_R, 100},
    {ELEC_AGLYS, 9, EK_R},       {ELEC_BGLYS, 10, EK_R},      {ELEC_CGLYS, 11, EK_R},
    {ELEC_PL, 12, EK_R, 100},    {ELEC_ASZGL, 13, EK_R, 100}, {ELEC_BSZGL, 14, EK_R, 100},
    {ELEC_CSZGL, 15, EK_R, 100}, {ELEC_AWGGL, 16, EK_R, 100}, {ELEC_BWGGL, 17, EK_R, 100},
    {ELEC_CWGGL, 18, EK_R, 100}, {ELEC_YGZDN, 26, EK_DW, 1000},
};

// Param1 picks one of three blocks here instead of giving ratios. The starts 100, 210 and 320 lie
// 110 apart, exactly the count both requests ask for. Any other Param1, or no record, takes the
// first block.
int JpmcStart(const tagSMItem* item) {
    const int param = item != NULL ? item->Param1 : 0;
    return param == 1 ? 210 : param == 2 ? 320 : 100;
}

// Register 0 is relative: RunMap adds the start, so the energy at 26 is asked for as 126, 236 or
// 346. The table needs 28 registers, so an RTU reply of 61 bytes is enough.
const tagElecRequest kMode10[] = {
    {3, 0, 110, 0, 200, 512, ELEC_TABLE(kJpmcTable), 0, NULL},
};
// Shares the table with Mode 10, but over TCP the reply must hold all 110 registers: 6 + 3 + 220 =
// 229 bytes.
const tagElecRequest kMode13[] = {
    {3, 0, 110, ELEC_TCP, 200, 512, ELEC_TABLE(kJpmcTable), 0, NULL},
};

// --- Mode 11: on length alone, magnitudes -------------------------------------

const tagElecDecode kMode11Table[] = {
    {ELEC_ADY, 23, EK_ABSF, 10},     {ELEC_BDY, 25, EK_ABSF, 10},
    {ELEC_CDY, 27, EK_ABSF, 10},     {ELEC_ADL, 35, EK_ABSF, 100},
    {ELEC_BDL, 37, EK_ABSF, 100},    {ELEC_CDL, 39, EK_ABSF, 100},
    {ELEC_AYGGL, 41, EK_ABSF, 1000}, {ELEC_BYGGL, 43, EK_ABSF, 1000},
    {ELEC_CYGGL, 45, EK_ABSF, 1000}, {ELEC_ZYGGL, 47, EK_ABSF, 1000},
    {ELEC_AWGGL, 49, EK_ABSF, 1000}, {ELEC_BWGGL, 51, EK_ABSF, 1000},
    {ELEC_CWGGL, 53, EK_ABSF, 1000}, {ELEC_ZWGGL, 55, EK_ABSF, 1000},
    {ELEC_AGLYS, 57, EK_ABSF, 1000}, {ELEC_BGLYS, 59, EK_ABSF, 1000},
    {ELEC_CGLYS, 61, EK_ABSF, 1000}, {ELEC_ZGLYS, 63, EK_ABSF, 1000},
    {ELEC_ASZGL, 65, EK_ABSF, 1000}, {ELEC_BSZGL, 67, EK_ABSF, 1000},
    {ELEC_CSZGL, 69, EK_ABSF, 1000}, {ELEC_ZSZGL, 71, EK_ABSF, 1000},
    {ELEC_PL, 73, EK_ABSF, 100},     {ELEC_YGZDN, 79, EK_ABSF, 0, 100},
};

// Without a CRC the reply must hold all 96 registers, 3 + 192 = 195 bytes, although the table ends
// at register 80.
const tagElecRequest kMode11[] = {
    {3, 0, 96, ELEC_NO_CRC, 200, 512, ELEC_TABLE(kMode11Table), 0, NULL},
};

// --- Mode 12: A phase and totals ------------------------------------------------

const tagElecDecode kMode12Table[] = {
    {ELEC_ADY, 11, EK_R},   {ELEC_ADL, 12, EK_R},   {ELEC_ZYGGL, 13, EK_R},
    {ELEC_AYGGL, 13, EK_R}, {ELEC_ZWGGL, 14, EK_R}, {ELEC_AWGGL, 14, EK_R},
    {ELEC_ZSZGL, 15, EK_R}, {ELEC_ASZGL, 15, EK_R}, {ELEC_ZGLYS, 16, EK_R},
    {ELEC_AGLYS, 16, EK_R}, {ELEC_PL, 17, EK_R},    {ELEC_YGZDN, 0, EK_DW, 10},
};

// The table stores registers 13 to 16 twice, as the total and as phase A. Nothing sets phases B
// and C, so they stay 0.
const tagElecRequest kMode12[] = {
    {3, 0, 18, ELEC_PURGE, 100, 60, ELEC_TABLE(kMode12Table), 0, NULL},
};

// No map here is stepwise, so a failed later request leaves the whole block as it was. Modes 10
// and 13 use Param1 to choose the start register, and so take no ratios from it.
const tagElecModeMap kMaps[] = {
    {0, {ELEC_TABLE(kMode0), RR_BY2000, false, NULL}},
    {1, {ELEC_TABLE(kMode1), RR_NONE, false, NULL}},
    {2, {ELEC_TABLE(kMode2), RR_NONE, false, NULL}},
    {3, {ELEC_TABLE(kMode3), RR_NONE, false, NULL}},
    {4, {ELEC_TABLE(kMode4), RR_NONE, false, NULL}},
    {5, {ELEC_TABLE(kMode5), RR_NONE, false, NULL}},
    {6, {ELEC_TABLE(kMode6), RR_NONE, false, NULL}},
    {7, {ELEC_TABLE(kMode7), RR_NONE, false, NULL}},
    {8, {ELEC_TABLE(kMode8), RR_CURRENT, false, NULL}},
    {9, {ELEC_TABLE(kMode9), RR_NONE, false, NULL}},
    {10, {ELEC_TABLE(kMode10), RR_NONE, false, JpmcStart}},
    {11, {ELEC_TABLE(kMode11), RR_NONE, false, NULL}},
    {12, {ELEC_TABLE(kMode12), RR_NONE, false, NULL}},
    {13, {ELEC_TABLE(kMode13), RR_NONE, false, JpmcStart}},
};

}  // namespace

// The result points into kMaps, which lasts as long as the program; a Mode not listed gives NULL.
const tagElecMap* ElecMaps0To13(int mode) {
    return ElecFindMap(ELEC_TABLE(kMaps), mode);
}
