/*
 * Holds the readings of a three-phase UPS and stores them as one row with a status text. A derived
 * class fills m_block; from there values are reached by number, through Value for the integers,
 * which lie in two separate arrays, and through DataVal for the texts as well. DataUpd walks
 * kColFld to bring the integers into column order, words the status text by m_nScaleMode and
 * passes both to StoreValues.
 */
#include "SMUpsBase.h"

#include <string.h>

#include "SMFormat.h"
#include "SMUpsCommon.h"

namespace {

// The value number of each integer column, in CREATE order.
const int kColFld[] = {
    1, 2, 3, 4, 5, 6, 55, 56, 57,
    7, 8, 9, 10, 11, 12, 58, 59, 60,
    13, 14, 15, 16, 17, 18, 61, 62, 63,
    19, 20, 21, 22, 23,
    24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
    40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51,
};
// Value columns in CREATE order: the integers, then the three texts, which
// a store writes apart.
const char* const kTableCols[] = {
    "Vin1", "Vin2", "Vin3", "Vout1", "Vout2", "Vout3", "VB1", "VB2", "VB3",
    "Iin1", "Iin2", "Iin3", "Iout1", "Iout2", "Iout3", "IB1", "IB2", "IB3",
    "Fin1", "Fin2", "Fin3", "Fout1", "Fout2", "Fout3", "FB1", "FB2", "FB3",
    "Pout1", "Pout2", "Pout3", "Tem", "status",
    "b15", "b14", "b13", "b12", "b11", "b10", "b9", "b8",
    "b7", "b6", "b5", "b4", "b3", "b2", "b1", "b0",
    "Vbatt", "Pbatt", "Mbatt", "Ved", "Aed", "VAed", "Vdc", "Fed", "v1", "v2", "v3", "v4",
    "company VARCHAR(16)", "mode VARCHAR(16)", "version VARCHAR(16)",
};

// Both limits are 0 and the low note spells out the two states.
#define EX_FLAG(fld, name, label, hiNote) {fld, name, label, 1, 0, 0, "0:否，1:是", 0, hiNote}

const tagSMDefRow kDefs[] = {
    UPS_ROW3(1, "Vin", "输入电压", "A", "B", "C", 2000, 2350, "输入电压"),
    UPS_ROW3(4, "Vout", "输出电压", "A", "B", "C", 2000, 2350, "输出电压"),
    UPS_ROW3(7, "Iin", "输入电流", "A", "B", "C", 0, 150, "输入电流"),
    UPS_ROW3(10, "Iout", "输出电流", "A", "B", "C", 0, 150, "输出电流"),
    UPS_ROW3(13, "Fin", "输入频率", "A", "B", "C", 490, 510, "输入频率"),
    UPS_ROW3(16, "Fout", "输出频率", "A", "B", "C", 490, 510, "输出频率"),
    UPS_ROW(22, "Tem", "环境温度", 10, 10, 200, 650, "温度"),
    EX_FLAG(24, "b15", "b15", ""), EX_FLAG(25, "b14", "b14", ""),
    EX_FLAG(26, "b13", "b13", ""), EX_FLAG(27, "b12", "b12", ""),
    EX_FLAG(28, "b11", "b11", ""), EX_FLAG(29, "b10", "b10", "0"),
    EX_FLAG(30, "b9", "b09", ""),  EX_FLAG(31, "b8", "b08", "0"),
    EX_FLAG(32, "b7", "b07", ""),  EX_FLAG(33, "b6", "b06", ""),
    EX_FLAG(34, "b5", "b05", ""),  EX_FLAG(35, "b4", "b04", ""),
    EX_FLAG(36, "b3", "b03", ""),  EX_FLAG(37, "b2", "b02", "0"),
    EX_FLAG(38, "b1", "b01", ""),  EX_FLAG(39, "b0", "b00", "0"),
    UPS_ROW(40, "Vbatt", "电池电压", 10, 10, 2000, 2350, "电池电压"),
    UPS_ROW(41, "Pbatt", "电池容量", 10, 10, 2000, 2350, "电池容量"),
    UPS_ROW(42, "Mbatt", "电池剩于时间", 10, 10, 2000, 2350, "电池剩于时间"),
    UPS_ROW3(55, "VB", "旁路电压", "A", "B", "C", 2000, 2350, "输出电压"),
    UPS_ROW3(58, "IB", "旁路电流", "A", "B", "C", 0, 150, "输出电流"),
    UPS_ROW3(61, "FB", "旁路频率", "A", "B", "C", 490, 510, "输出频率"),
};

// Three names for three consecutive values: EX_VAR3("Vin", 1) gives ".Vin1", ".Vin2" and ".Vin3"
// for values 1, 2 and 3.
#define EX_VAR3(name, fld) {"." name "1", fld, 1}, {"." name "2", (fld) + 1, 1}, {"." name "3", (fld) + 2, 1}

// The numbers are those DataVal takes, so the order of the entries is free. Mbatt, value 42, has
// no name here.
const tagSMVar kVars[] = {
    EX_VAR3("Vin", 1),  EX_VAR3("Vout", 4), EX_VAR3("VB", 55),   EX_VAR3("Iin", 7),
    EX_VAR3("Iout", 10), EX_VAR3("IB", 58),  EX_VAR3("Fin", 13),  EX_VAR3("Fout", 16),
    EX_VAR3("FB", 61),  EX_VAR3("Pout", 19), {".Tem", 22, 1},
    {".B15", 24, 0}, {".B14", 25, 0}, {".B13", 26, 0}, {".B12", 27, 0}, {".B11", 28, 0},
    {".B10", 29, 0}, {".B9", 30, 0},  {".B8", 31, 0},  {".B7", 32, 0},  {".B6", 33, 0},
    {".B5", 34, 0},  {".B4", 35, 0},  {".B3", 36, 0},  {".B2", 37, 0},  {".B1", 38, 0},
    {".B0", 39, 0},
    {".status", 23, 0}, {".Vbatt", 40, 0}, {".Pbatt", 41, 0}, {".Ved", 43, 0},
    {".Aed", 44, 0},    {".VAed", 45, 0},  {".Fed", 47, 0},   {".Vdc", 46, 0},
    {".V1", 48, 0}, {".V2", 49, 0}, {".V3", 50, 0}, {".V4", 51, 0},
    {".company", 52, SM_VAR_TEXT}, {".mode", 53, SM_VAR_TEXT}, {".version", 54, SM_VAR_TEXT},
};

// The same column array serves twice: with its full 63 entries for the table, and cut to the first
// 60, the integers, for the stored values. The three texts must therefore stay at its end.
const tagSMProfile kProfile = {
    0x300, "VEKUPS-Base", "tbUpsEx", kTableCols, SM_COUNT(kTableCols), kTableCols, SM_COUNT(kColFld),
    "UPS", "UPS 三相输入输出...", 0x300, kDefs, SM_COUNT(kDefs), kVars, SM_COUNT(kVars), NULL, 0,
};

// Status texts by scale mode: the format, the factor of every value, the
// value number of the third group (output currents or loads) and whether
// the battery voltage ends it.
struct tagExBrief {
    int scaleMode;
    const char* fmt;
    double factor;
    int third;
    bool battery;
};
// The factor brings each scale to the same text: 2305 * 0.1 and 23050 * 0.01 both print 230.5. The
// last entry takes its third group from value 19, Pout1, so a stored 455 prints as 45.5%.
const tagExBrief kBriefs[] = {
    {10,
     "输入电压:%1.1fV, %1.1fV, %1.1fV, 输出电压:%1.1fV, %1.1fV, %1.1fV, "
     "输出电流:%1.1fA,%1.1fA,%1.1fA, 电池电压:%1.1fV",
     0.1, 10, true},  // any other scale mode
    {100,
     "输入电压:%1.1fV, %1.1fV, %1.1fV, 输出电压:%1.1fV, %1.1fV, %1.1fV, "
     "输出电流:%1.1fA,%1.1fA,%1.1fA, 电池电压:%1.1fV",
     0.01, 10, true},
    {50,
     "输入电压:%1.1fV, %1.1fV, %1.1fV, 输出电压:%1.1fV, %1.1fV, %1.1fV, "
     "输出电流:%1.1fA,%1.1fA,%1.1fA",
     0.1, 10, false},
    {1000,
     "输入:%1.1fV, %1.1fV, %1.1fV, 输出:%1.1fV, %1.1fV, %1.1fV, 负载:%1.1f%%,%1.1f%%,%1.1f%%",
     0.1, 19, false},
};

// This catches a missing or extra entry but not a wrong order; the two arrays still have to be
// changed in step.
static_assert(SM_COUNT(kTableCols) == SM_COUNT(kColFld) + 3,
              "a value number for every integer column");

}  // namespace

// The derived class's type replaces the profile's 0x300. The 63 values are 51 integers, 3 texts
// and 9 bypass integers, in the block's memory order.
CSMUpsBase::CSMUpsBase(int type) : CSMBase(kProfile), m_block(), m_nScaleMode(10) {
    m_type = type;
    m_nData = 63;
    m_pData = &m_block;
}

CSMUpsBase::~CSMUpsBase() {}

int CSMUpsBase::RegDb(IDbBase* db, int force) {
    if (db == NULL) return 0;
    // The type is registered before its definitions. ChkDef is virtual, so a derived class can
    // write rows of its own from here.
    RegType(db);
    return ChkDef(db, force);
}

int CSMUpsBase::ChkDef(IDbBase* db, int force) {
    if (NeedDef(db, force) == 0) return 0;
    return WriteDefs(db, kDefs, SM_COUNT(kDefs), 1);
}

int CSMUpsBase::ChkDb(tagSMItem* item) {
    if (m_pDb == NULL) return 0;
    return CSMBase::ChkDb(item);
}

// Numbers 52 to 54 are the texts and give NULL; 55 is bypass[0] and 63 is bypass[8]. The pointer
// leads into m_block, so writing through it changes the stored value.
int* CSMUpsBase::Value(int n) {
    if (n >= 1 && n <= 51) return &m_block.vals[n - 1];
    if (n >= 55 && n <= 63) return &m_block.bypass[n - 55];
    return NULL;
}

intptr_t CSMUpsBase::DataVal(int fld) {
    if (fld == 0) return 0;
    // A text is returned as its address inside m_block, so it changes with the block and must not
    // outlive the object.
    if (fld == 52) return reinterpret_cast<intptr_t>(m_block.company);
    if (fld == 53) return reinterpret_cast<intptr_t>(m_block.mode);
    if (fld == 54) return reinterpret_cast<intptr_t>(m_block.version);
    const int* v = Value(fld);
    return v != NULL ? *v : -1;
}

int CSMUpsBase::DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) {
    // Without alarm bits there is no data. The block is cleared before anything is collected, so
    // the row and the status text both show zeros.
    if (almBits == NULL) m_block = tagUpsExBlock();
    int vals[SM_COUNT(kColFld)];
    // The result is used without a NULL check, so kColFld may hold only numbers that Value
    // accepts. As an example, kColFld[6] is 55, which puts VB1 in the seventh column.
    for (int i = 0; i < SM_COUNT(kColFld); i++) vals[i] = *Value(kColFld[i]);

    // The first entry stays chosen when no scale mode matches.
    const tagExBrief* form = &kBriefs[0];
    for (const tagExBrief& b : kBriefs)
        if (b.scaleMode == m_nScaleMode) form = &b;
    const double f = form->factor;
    // Each pointer is read as three ints, which works because the three phases of a quantity are
    // neighbours in vals: Value(4) covers Vout1 to Vout3.
    const int* in = Value(1);
    const int* out = Value(4);
    const int* third = Value(form->third);
    char head[SM_BRIEF_SIZE];
    // The formats take nine phase values in this order; those with battery set have a tenth field
    // for value 40.
    SMFormat(head, sizeof head, form->fmt, in[0] * f, in[1] * f, in[2] * f, out[0] * f,
             out[1] * f, out[2] * f, third[0] * f, third[1] * f, third[2] * f,
             form->battery ? *Value(40) * f : 0.0);
    char brief[SM_BRIEF_SIZE];
    UpsBriefText(*this, brief, sizeof brief, head, almBits, 3);

    const char* const texts[] = {m_block.company, m_block.mode, m_block.version};
    const tagSMTexts stored = {kUpsTextCols, texts, SM_COUNT(texts)};
    // The texts travel apart from vals, as pointers into m_block, so the block must not change
    // before the call returns.
    return StoreValues(StoreState(flags, almBits), StoreSnap(flags, snapId), vals, StoreSid(sid),
                       his, brief, false, false, &stored);
}
