// Register maps of Modes 14 to 25 (16 and 20, 17 and 21 share one each, the
// second of a pair reading input registers).
#include "SMElecMap.h"

namespace {

// --- Mode 14 --------------------------------------------------------------------

// The apparent powers are the last four registers asked for, in tens of VA.
const tagElecDecode kMode14Table[] = {
    {ELEC_ADY, 3, EK_R, 0, 10},    {ELEC_BDY, 4, EK_R, 0, 10},    {ELEC_CDY, 5, EK_R, 0, 10},
    {ELEC_ADL, 6, EK_R, 0, 10},    {ELEC_BDL, 7, EK_R, 0, 10},    {ELEC_CDL, 8, EK_R, 0, 10},
    {ELEC_ZYGGL, 10, EK_SW, 0, 10}, {ELEC_ZWGGL, 12, EK_SW, 0, 10}, {ELEC_ZGLYS, 14, EK_R},
    {ELEC_AYGGL, 15, EK_R, 0, 10}, {ELEC_BYGGL, 16, EK_R, 0, 10}, {ELEC_CYGGL, 17, EK_R, 0, 10},
    {ELEC_AWGGL, 18, EK_R, 0, 10}, {ELEC_BWGGL, 19, EK_R, 0, 10}, {ELEC_CWGGL, 20, EK_R, 0, 10},
    {ELEC_AGLYS, 21, EK_R},        {ELEC_BGLYS, 22, EK_R},        {ELEC_CGLYS, 23, EK_R},
    {ELEC_PL, 24, EK_R},           {ELEC_YGZDN, 25, EK_DW, 0, 10}, {ELEC_ASZGL, 46, EK_R, 10},
    {ELEC_BSZGL, 47, EK_R, 10},    {ELEC_CSZGL, 48, EK_R, 10},    {ELEC_ZSZGL, 49, EK_R, 10},
};

// Rows name a register by its address on the meter, not by its place in the reply; the two agree
// here because the read starts at 0. The last row uses register 49, so all 50 registers are needed
// although 27 to 45 are not decoded.
const tagElecRequest kMode14[] = {
    {3, 0, 50, ELEC_PURGE, 100, 256, ELEC_TABLE(kMode14Table), 0, NULL},
};

// --- Mode 15: the first request only has to be answered ---------------------------

const tagElecDecode kMode15Table[] = {
    {ELEC_ADL, 0, EK_DW, 0, 10},  {ELEC_BDL, 2, EK_DW, 0, 10},  {ELEC_CDL, 4, EK_DW, 0, 10},
    {ELEC_ADY, 6, EK_DW},         {ELEC_BDY, 8, EK_DW},         {ELEC_CDY, 10, EK_DW},
    {ELEC_AYGGL, 18, EK_QW, 0, 10}, {ELEC_BYGGL, 22, EK_QW, 0, 10}, {ELEC_CYGGL, 26, EK_QW, 0, 10},
    {ELEC_ZYGGL, 30, EK_QW, 0, 10}, {ELEC_AWGGL, 34, EK_QW, 0, 10}, {ELEC_BWGGL, 38, EK_QW, 0, 10},
    {ELEC_CWGGL, 42, EK_QW, 0, 10}, {ELEC_ZWGGL, 46, EK_QW, 0, 10}, {ELEC_ASZGL, 52, EK_DW, 10},
    {ELEC_BSZGL, 56, EK_DW, 10},  {ELEC_CSZGL, 60, EK_DW, 10},  {ELEC_ZSZGL, 64, EK_DW, 10},
    {ELEC_AGLYS, 66, EK_S},       {ELEC_BGLYS, 67, EK_S},       {ELEC_CGLYS, 68, EK_S},
    {ELEC_ZGLYS, 69, EK_S},       {ELEC_PL, 70, EK_R},          {ELEC_YGZDN, 73, EK_DW},
};

// The request for register 40 has neither a table nor a function, so nothing is decoded from it.
// The second must reach register 74, the second half of the pair at 73. In its table an EK_QW
// value spans four registers, as the step from 18 to 22 shows, and an EK_DW value two.
const tagElecRequest kMode15[] = {
    {3, 40, 1, ELEC_PURGE, 100, 256, NULL, 0, 0, NULL},
    {3, 0, 75, 0, 100, 256, ELEC_TABLE(kMode15Table), 0, NULL},
};

// --- Modes 16 and 20: floats in three replies ------------------------------------

const tagElecDecode kEntFloat1[] = {
    {ELEC_ADY, 10, EK_F, 10},
    {ELEC_BDY, 12, EK_F, 10},
    {ELEC_CDY, 14, EK_F, 10},
    {ELEC_ADL, 22, EK_F, 100, 0, ER_CT},
    {ELEC_BDL, 24, EK_F, 100, 0, ER_CT},
    {ELEC_CDL, 26, EK_F, 100, 0, ER_CT},
};

// Twelve floats of two registers each fill 28 to 51, exactly the 24 registers of the second
// request. No row here names ER_CT; in these three tables the ratio is for the currents alone.
const tagElecDecode kEntFloat2[] = {
    {ELEC_AYGGL, 28, EK_F}, {ELEC_BYGGL, 30, EK_F}, {ELEC_CYGGL, 32, EK_F},
    {ELEC_ZYGGL, 34, EK_F}, {ELEC_AWGGL, 36, EK_F}, {ELEC_BWGGL, 38, EK_F},
    {ELEC_CWGGL, 40, EK_F}, {ELEC_ZWGGL, 42, EK_F}, {ELEC_ZSZGL, 44, EK_F},
    {ELEC_ZGLYS, 46, EK_F}, {ELEC_PL, 48, EK_F, 100}, {ELEC_YGZDN, 50, EK_F},
};

const tagElecDecode kEntFloat3[] = {
    {ELEC_AGLYS, 58, EK_F}, {ELEC_BGLYS, 60, EK_F}, {ELEC_CGLYS, 62, EK_F},
    {ELEC_ASZGL, 64, EK_F}, {ELEC_BSZGL, 66, EK_F}, {ELEC_CSZGL, 68, EK_F},
};

// Both modes make the same three reads: 10 to 27, 28 to 51 and 58 to 69, with 52 to 57 left out. A
// row moved to another table must have both its registers inside the request that uses that table.
#define ENT_FLOAT(fc)                                                   \
    {                                                                   \
        {fc, 10, 18, ELEC_PURGE, 200, 256, ELEC_TABLE(kEntFloat1), 0, NULL}, \
        {fc, 28, 24, 0, 200, 256, ELEC_TABLE(kEntFloat2), 0, NULL},          \
        {fc, 58, 12, 0, 200, 256, ELEC_TABLE(kEntFloat3), 0, NULL},          \
    }
// Function code 3 reads holding registers and 4 input registers. The tables are shared, so a
// changed row alters Modes 16 and 20 together.
const tagElecRequest kMode16[] = ENT_FLOAT(3);
const tagElecRequest kMode20[] = ENT_FLOAT(4);

// --- Modes 17 and 21: integers ----------------------------------------------------

const tagElecDecode kEntInt[] = {
    {ELEC_ADY, 70, EK_R},         {ELEC_BDY, 71, EK_R},         {ELEC_CDY, 72, EK_R},
    {ELEC_ADL, 76, EK_R, 0, 10},  {ELEC_BDL, 77, EK_R, 0, 10},  {ELEC_CDL, 78, EK_R, 0, 10},
    {ELEC_AYGGL, 79, EK_R},       {ELEC_BYGGL, 80, EK_R},       {ELEC_CYGGL, 81, EK_R},
    {ELEC_ZYGGL, 82, EK_R},       {ELEC_AWGGL, 83, EK_R},       {ELEC_BWGGL, 84, EK_R},
    {ELEC_CWGGL, 85, EK_R},       {ELEC_ZWGGL, 86, EK_R},       {ELEC_ASZGL, 87, EK_R},
    {ELEC_BSZGL, 88, EK_R},       {ELEC_CSZGL, 89, EK_R},       {ELEC_ZSZGL, 90, EK_R},
    {ELEC_AGLYS, 91, EK_R},       {ELEC_BGLYS, 91, EK_R},       {ELEC_CGLYS, 91, EK_R},
    {ELEC_ZGLYS, 91, EK_R},       {ELEC_PL, 92, EK_R},          {ELEC_YGZDN, 93, EK_DW},
};

// Registers 70 to 99 are read and the last pair decoded is 93/94. Register 91 serves all four GLYS
// fields, which puts the frequency at 92 here and not at 95 as in Mode 18.
const tagElecRequest kMode17[] = {
    {3, 70, 30, ELEC_PURGE, 100, 256, ELEC_TABLE(kEntInt), 0, NULL},
};
// Shares kEntInt with Mode 17, so the two differ in the function code alone.
const tagElecRequest kMode21[] = {
    {4, 70, 30, ELEC_PURGE, 100, 256, ELEC_TABLE(kEntInt), 0, NULL},
};

// --- Mode 18: with the record's ratios, energy in a second reply -----------------

const tagElecDecode kMode18Values[] = {
    {ELEC_ADY, 70, EK_R, 0, 0, ER_PT},  {ELEC_BDY, 71, EK_R, 0, 0, ER_PT},
    {ELEC_CDY, 72, EK_R, 0, 0, ER_PT},  {ELEC_ADL, 76, EK_R, 0, 10, ER_CT},
    {ELEC_BDL, 77, EK_R, 0, 10, ER_CT}, {ELEC_CDL, 78, EK_R, 0, 10, ER_CT},
    {ELEC_AYGGL, 79, EK_R},             {ELEC_BYGGL, 80, EK_R},
    {ELEC_CYGGL, 81, EK_R},             {ELEC_ZYGGL, 82, EK_R},
    {ELEC_AWGGL, 83, EK_R},             {ELEC_BWGGL, 84, EK_R},
    {ELEC_CWGGL, 85, EK_R},             {ELEC_ZWGGL, 86, EK_R},
    {ELEC_ASZGL, 87, EK_R},             {ELEC_BSZGL, 88, EK_R},
    {ELEC_CSZGL, 89, EK_R},             {ELEC_ZSZGL, 90, EK_R},
    {ELEC_AGLYS, 91, EK_R},             {ELEC_BGLYS, 92, EK_R},
    {ELEC_CGLYS, 93, EK_R},             {ELEC_ZGLYS, 94, EK_R},
    {ELEC_PL, 95, EK_R},
};
// Register 8192 is too far from 70 for one Modbus read, which is limited to 125 registers, so the
// energy needs a request and a table of its own.
const tagElecDecode kMode18Energy[] = {{ELEC_YGZDN, 8192, EK_DW, 10}};

const tagElecRequest kMode18[] = {
    {3, 70, 30, ELEC_PURGE, 100, 256, ELEC_TABLE(kMode18Values), 0, NULL},
    {3, 8192, 2, 0, 100, 256, ELEC_TABLE(kMode18Energy), 0, NULL},
};

// --- Mode 19: eight registers a phase --------------------------------------------

#define YD_PHASE(b, volt, amp, act, pf, react, app)                             \
    {volt, b, EK_R, 0, 10}, {amp, b + 2, EK_R, 0, 100, ER_CT},                 \
        {act, b + 4, EK_R, 0, 0, ER_NONE, 0.4}, {pf, b + 5, EK_R, 0, 10},       \
        {react, b + 6, EK_R, 0, 0, ER_NONE, 0.4}, {app, b + 7, EK_R, 0, 0, ER_NONE, 0.2}

// Each YD_PHASE gives six rows and leaves base + 1 and base + 3 undecoded. For base 8 the voltage
// is at 8, the current at 10, then the active power, factor, reactive and apparent power at 12 to
// 15. Bases therefore advance by 8, and phase C ends at 23, before the frequency and the totals.
const tagElecDecode kMode19Table[] = {
    YD_PHASE(0, ELEC_ADY, ELEC_ADL, ELEC_AYGGL, ELEC_AGLYS, ELEC_AWGGL, ELEC_ASZGL),
    YD_PHASE(8, ELEC_BDY, ELEC_BDL, ELEC_BYGGL, ELEC_BGLYS, ELEC_BWGGL, ELEC_BSZGL),
    YD_PHASE(16, ELEC_CDY, ELEC_CDL, ELEC_CYGGL, ELEC_CGLYS, ELEC_CWGGL, ELEC_CSZGL),
    {ELEC_PL, 27, EK_R, 0, 0, ER_NONE, 0.106813},
    {ELEC_ZYGGL, 28, EK_R, 0, 0, ER_NONE, 0.4},
    {ELEC_ZGLYS, 29, EK_R, 0, 10},
    {ELEC_ZWGGL, 30, EK_R, 0, 0, ER_NONE, 0.4},
    {ELEC_ZSZGL, 31, EK_R, 0, 0, ER_NONE, 0.2},
    {ELEC_YGZDN, 33, EK_SW},
};

const tagElecRequest kMode19[] = {
    {3, 0, 41, ELEC_PURGE, 100, 256, ELEC_TABLE(kMode19Table), 0, NULL},
};

// --- Mode 22 --------------------------------------------------------------------------

const tagElecDecode kMode22First[] = {
    {ELEC_ADY, 9, EK_F, 10},   {ELEC_BDY, 11, EK_F, 10},  {ELEC_CDY, 13, EK_F, 10},
    {ELEC_ADL, 15, EK_F, 100}, {ELEC_BDL, 17, EK_F, 100}, {ELEC_CDL, 19, EK_F, 100},
    {ELEC_ZYGGL, 23, EK_F},    {ELEC_ZWGGL, 25, EK_F},    {ELEC_ZGLYS, 27, EK_F},
    {ELEC_PL, 29, EK_F, 100},  {ELEC_YGZDN, 31, EK_F, 0, 10},
};

// Thirteen floats fill 45 to 70 without a gap, the 26 registers of the second request; a row after
// them would need a larger count.
const tagElecDecode kMode22Second[] = {
    {ELEC_AYGGL, 45, EK_F}, {ELEC_BYGGL, 47, EK_F}, {ELEC_CYGGL, 49, EK_F},
    {ELEC_AWGGL, 51, EK_F}, {ELEC_BWGGL, 53, EK_F}, {ELEC_CWGGL, 55, EK_F},
    {ELEC_ASZGL, 57, EK_F}, {ELEC_BSZGL, 59, EK_F}, {ELEC_CSZGL, 61, EK_F},
    {ELEC_ZSZGL, 63, EK_F}, {ELEC_AGLYS, 65, EK_F}, {ELEC_BGLYS, 67, EK_F},
    {ELEC_CGLYS, 69, EK_F},
};

// The first read covers 9 to 32 and ends on the energy pair at 31. Registers 33 to 44 lie between
// the two reads and are not asked for.
const tagElecRequest kMode22[] = {
    {3, 9, 24, ELEC_PURGE, 200, 256, ELEC_TABLE(kMode22First), 0, NULL},
    {3, 45, 26, 0, 200, 256, ELEC_TABLE(kMode22Second), 0, NULL},
};

// --- Mode 23: six replies, 32-bit values low word first ----------------------------

const tagElecDecode kAtsVolts[] = {
    {ELEC_ADY, 0, EK_SW},           {ELEC_BDY, 2, EK_SW},           {ELEC_CDY, 4, EK_SW},
    {ELEC_ADL, 12, EK_SWU, 0, 10},  {ELEC_BDL, 14, EK_SWU, 0, 10},  {ELEC_CDL, 16, EK_SWU, 0, 10},
};
// These eight pairs are floats, whereas the voltages and currents before them and the factors
// after them are integers. The kind has to follow the meter block by block, because the same 32
// bits taken as the other kind give an unrelated number.
const tagElecDecode kAtsPowers[] = {
    {ELEC_AYGGL, 32, EK_FSW}, {ELEC_BYGGL, 34, EK_FSW}, {ELEC_CYGGL, 36, EK_FSW},
    {ELEC_ZYGGL, 38, EK_FSW}, {ELEC_AWGGL, 40, EK_FSW}, {ELEC_BWGGL, 42, EK_FSW},
    {ELEC_CWGGL, 44, EK_FSW}, {ELEC_ZWGGL, 46, EK_FSW},
};
const tagElecDecode kAtsFactors[] = {
    {ELEC_AGLYS, 48, EK_SW}, {ELEC_BGLYS, 50, EK_SW}, {ELEC_CGLYS, 52, EK_SW},
    {ELEC_ZGLYS, 54, EK_SW},
};
const tagElecDecode kAtsApparent[] = {
    {ELEC_ASZGL, 56, EK_FSW}, {ELEC_BSZGL, 58, EK_FSW}, {ELEC_CSZGL, 60, EK_FSW},
    {ELEC_ZSZGL, 62, EK_FSW},
};
const tagElecDecode kAtsFreq[] = {{ELEC_PL, 64, EK_SW}};
const tagElecDecode kAtsEnergy[] = {{ELEC_YGZDN, 80, EK_SW}};

// Each table has to stay beside the request that covers its registers: 0 to 17, 32 to 47, 48 to
// 55, 56 to 63, 64 to 65 and 80 to 83. Of the last four registers only the pair 80/81 is decoded.
const tagElecRequest kMode23[] = {
    {3, 0, 18, ELEC_PURGE, 200, 256, ELEC_TABLE(kAtsVolts), 0, NULL},
    {3, 32, 16, 0, 200, 256, ELEC_TABLE(kAtsPowers), 0, NULL},
    {3, 48, 8, 0, 200, 256, ELEC_TABLE(kAtsFactors), 0, NULL},
    {3, 56, 8, 0, 200, 256, ELEC_TABLE(kAtsApparent), 0, NULL},
    {3, 64, 2, 0, 200, 256, ELEC_TABLE(kAtsFreq), 0, NULL},
    {3, 80, 4, 0, 200, 256, ELEC_TABLE(kAtsEnergy), 0, NULL},
};

// --- Mode 24 ----------------------------------------------------------------------------

const tagElecDecode kMode24Volts[] = {
    {ELEC_ADY, 57, EK_F, 10},  {ELEC_BDY, 59, EK_F, 10},  {ELEC_CDY, 61, EK_F, 10},
    {ELEC_ADL, 69, EK_F, 100}, {ELEC_BDL, 71, EK_F, 100}, {ELEC_CDL, 73, EK_F, 100},
};
// Seventeen floats fill 75 to 108, the 34 registers of the second request. The frequency carries
// the factor 100, so 50.0 becomes 5000.
const tagElecDecode kMode24Powers[] = {
    {ELEC_AYGGL, 75, EK_F},  {ELEC_BYGGL, 77, EK_F},  {ELEC_CYGGL, 79, EK_F},
    {ELEC_ZYGGL, 81, EK_F},  {ELEC_AWGGL, 83, EK_F},  {ELEC_BWGGL, 85, EK_F},
    {ELEC_CWGGL, 87, EK_F},  {ELEC_ZWGGL, 89, EK_F},  {ELEC_ASZGL, 91, EK_F},
    {ELEC_BSZGL, 93, EK_F},  {ELEC_CSZGL, 95, EK_F},  {ELEC_ZSZGL, 97, EK_F},
    {ELEC_AGLYS, 99, EK_F},  {ELEC_BGLYS, 101, EK_F}, {ELEC_CGLYS, 103, EK_F},
    {ELEC_ZGLYS, 105, EK_F}, {ELEC_PL, 107, EK_F, 100},
};
const tagElecDecode kMode24Energy[] = {{ELEC_YGZDN, 109, EK_F, 0, 10}};

// In the first read 63 to 68 pass undecoded between the voltages and the currents. The third asks
// for 109 to 120 and uses just the pair 109/110.
const tagElecRequest kMode24[] = {
    {3, 57, 18, ELEC_PURGE, 200, 256, ELEC_TABLE(kMode24Volts), 0, NULL},
    {3, 75, 34, 0, 200, 256, ELEC_TABLE(kMode24Powers), 0, NULL},
    {3, 109, 12, 0, 200, 256, ELEC_TABLE(kMode24Energy), 0, NULL},
};

// --- Mode 25 ----------------------------------------------------------------------------

const tagElecDecode kMode25Volts[] = {
    {ELEC_ADL, 0, EK_F, 100}, {ELEC_BDL, 2, EK_F, 100}, {ELEC_CDL, 4, EK_F, 100},
    {ELEC_ADY, 8, EK_F, 10},  {ELEC_BDY, 10, EK_F, 10}, {ELEC_CDY, 12, EK_F, 10},
};
const tagElecDecode kMode25Powers[] = {
    {ELEC_AYGGL, 24, EK_F}, {ELEC_BYGGL, 26, EK_F}, {ELEC_CYGGL, 28, EK_F},
    {ELEC_ZYGGL, 30, EK_F}, {ELEC_AWGGL, 32, EK_F}, {ELEC_BWGGL, 34, EK_F},
    {ELEC_CWGGL, 36, EK_F}, {ELEC_ZWGGL, 38, EK_F}, {ELEC_ASZGL, 40, EK_F},
    {ELEC_BSZGL, 42, EK_F}, {ELEC_CSZGL, 44, EK_F}, {ELEC_ZSZGL, 46, EK_F},
    {ELEC_AGLYS, 48, EK_F}, {ELEC_BGLYS, 50, EK_F}, {ELEC_CGLYS, 52, EK_F},
    {ELEC_ZGLYS, 54, EK_F},
};
const tagElecDecode kMode25Freq[] = {{ELEC_PL, 64, EK_F, 100}, {ELEC_YGZDN, 66, EK_F, 0, 10}};

// The currents come first, at 0 to 5, and the voltages at 8 to 13. The third read takes 64 to 95,
// of which only the first four registers are decoded.
const tagElecRequest kMode25[] = {
    {3, 0, 16, ELEC_PURGE, 200, 256, ELEC_TABLE(kMode25Volts), 0, NULL},
    {3, 24, 32, 0, 200, 256, ELEC_TABLE(kMode25Powers), 0, NULL},
    {3, 64, 32, 0, 200, 256, ELEC_TABLE(kMode25Freq), 0, NULL},
};

// The ratio rule has to suit the rows. The maps with RR_NONE have no row naming ER_CT or ER_PT,
// Modes 16, 19 and 20 use ER_CT alone under RR_CURRENT, and Mode 18 uses both under RR_BY2000.
// Giving a row a ratio means checking its map's entry here too.
const tagElecModeMap kMaps[] = {
    {14, {ELEC_TABLE(kMode14), RR_NONE, false, NULL}},
    {15, {ELEC_TABLE(kMode15), RR_NONE, false, NULL}},
    {16, {ELEC_TABLE(kMode16), RR_CURRENT, true, NULL}},
    {17, {ELEC_TABLE(kMode17), RR_NONE, false, NULL}},
    {18, {ELEC_TABLE(kMode18), RR_BY2000, true, NULL}},
    {19, {ELEC_TABLE(kMode19), RR_CURRENT, false, NULL}},
    {20, {ELEC_TABLE(kMode20), RR_CURRENT, true, NULL}},
    {21, {ELEC_TABLE(kMode21), RR_NONE, false, NULL}},
    {22, {ELEC_TABLE(kMode22), RR_NONE, true, NULL}},
    {23, {ELEC_TABLE(kMode23), RR_NONE, true, NULL}},
    {24, {ELEC_TABLE(kMode24), RR_NONE, true, NULL}},
    {25, {ELEC_TABLE(kMode25), RR_NONE, true, NULL}},
};

}  // namespace

// For a mode not listed above, the answer is whatever ElecFindMap returns. kMaps sits in an
// unnamed namespace, so the table of the same name for Modes 26 to 36 is a separate object.
const tagElecMap* ElecMaps14To25(int mode) {
    return ElecFindMap(ELEC_TABLE(kMaps), mode);
}
