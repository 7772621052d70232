/*
 * Keeps the readings of a UPS in a tagUpsBlock and turns them into rows, status text and single
 * values. Drivers reach the block through Block(), which picks the device state's block or,
 * without such a state, the object's own; a poll writes it, DataVal reads it by number, and
 * StoreUps collects the columns the profile names. A driver calls OpenStore before it words its
 * head text, so that a store without data shows zeros in the text and the row alike. The tables
 * are tied together by value number.
 */
#include "SMUpsCommon.h"

#include <stddef.h>
#include <string.h>

#include "ISerBase.h"
#include "SMFormat.h"

// For the first 30 names the position is the value number: "Vbatt" is the nineteenth and value 19.
// A name inserted among them shifts every later number and has to be matched in kFields.
const char* const kUpsTableCols[] = {
    "Vin1", "Vin2", "Vin3", "Fin", "Vout", "Aout", "Fout", "Pout", "Tem", "status",
    "b7", "b6", "b5", "b4", "b3", "b2", "b1", "b0", "Vbatt", "Pbatt", "Mbatt",
    "Ved", "Aed", "VAed", "Vdc", "Fed", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8",
    "v9", "v10", "v11", "v12", "v13", "v14", "v15", "v16",
    "company VARCHAR(16)", "mode VARCHAR(16)", "version VARCHAR(16)",
};
const int kUpsNTableCols = SM_COUNT(kUpsTableCols);

// The stores list their text pointers in this same order, company, mode, version.
const char* const kUpsTextCols[] = {"company", "mode", "version"};

// The columns a store writes, in an order of their own; StoreUps finds each value by name. A name
// must be among the first 30 of kUpsTableCols, or its column gets 0.
const char* const kUpsCols[] = {
    "Vin1", "Vin2", "Vin3", "Fin", "Vout", "Aout", "Fout", "Vbatt", "Pbatt", "Tem",
    "status", "b7", "b6", "b5", "b4", "b3", "b2", "b1", "b0", "Ved", "Aed", "Vdc", "Fed", "v1",
};
const int kUpsNCols = SM_COUNT(kUpsCols);

const tagSMDefRow kUpsDefs[] = {
    UPS_DEF_VIN1,
    UPS_DEF_FIN,
    UPS_DEF_VOUT,
    UPS_DEF_AOUT,
    UPS_DEF_FOUT,
    UPS_DEF_POUT,
    UPS_DEF_B7,
    UPS_FLAG(12, "b6", "b6电池低电压", 1, "1表示低电压", ""),
    UPS_FLAG(13, "b5", "b5旁路模式", 1, "1表示旁路模式", ""),
    UPS_FLAG(14, "b4", "b4 UPS故障", 1, "1表示UPS故障", ""),
    UPS_FLAG(15, "b3", "b3 UPS在线式", 0, "1表示后备式,常为0", ""),
    UPS_FLAG(16, "b2", "b2 UPS测试中", 0, "1表示测试中", "0"),
    UPS_FLAG(17, "b1", "b1关机有效", 0, "1表示配置关机后有效", ""),
    UPS_FLAG(18, "b0", "b0蜂鸣", 1, "1表示蜂鸣响起", "0"),
    UPS_DEF_VBATT,
    UPS_DEF_PBATT,
};
const int kUpsNDefs = SM_COUNT(kUpsDefs);

// The numbers follow DataVal. ".Vfault" is value 27, v[0], where the Q1 layout's second number is
// kept.
const tagSMVar kUpsVars[] = {
    {".Vin", 1, 1},     {".Fin", 4, 1},     {".Vout", 5, 1},    {".Aout", 6, 1},
    {".Fout", 7, 1},    {".Pout", 8, 1},    {".B7", 11, 0},     {".B6", 12, 0},
    {".B5", 13, 0},     {".B4", 14, 0},     {".B3", 15, 0},     {".B2", 16, 0},
    {".B1", 17, 0},     {".B0", 18, 0},     {".status", 10, 0}, {".Tem", 9, 0},
    {".Vbatt", 19, 0},  {".Pbatt", 20, 0},  {".Ved", 22, 0},    {".Aed", 23, 0},
    {".VAed", 24, 0},   {".Fed", 26, 0},    {".Vdc", 25, 0},    {".company", 31, SM_VAR_TEXT},
    {".mode", 32, SM_VAR_TEXT}, {".version", 33, SM_VAR_TEXT}, {".Vfault", 27, 0},
};
const int kUpsNVars = SM_COUNT(kUpsVars);

namespace {

// Values 1-30 in the block; the first 30 table columns are these in order.
struct tagUpsField {
    size_t offset;
    // Set for status and the eight flags, which are single bytes; the other fields are ints.
    bool byte;
};
const tagUpsField kFields[] = {
    {offsetof(tagUpsBlock, Vin1), false},  {offsetof(tagUpsBlock, Vin2), false},
    {offsetof(tagUpsBlock, Vin3), false},  {offsetof(tagUpsBlock, Fin), false},
    {offsetof(tagUpsBlock, Vout), false},  {offsetof(tagUpsBlock, Aout), false},
    {offsetof(tagUpsBlock, Fout), false},  {offsetof(tagUpsBlock, Pout), false},
    {offsetof(tagUpsBlock, Tem), false},   {offsetof(tagUpsBlock, status), true},
    {offsetof(tagUpsBlock, b) + 0, true},  {offsetof(tagUpsBlock, b) + 1, true},
    {offsetof(tagUpsBlock, b) + 2, true},  {offsetof(tagUpsBlock, b) + 3, true},
    {offsetof(tagUpsBlock, b) + 4, true},  {offsetof(tagUpsBlock, b) + 5, true},
    {offsetof(tagUpsBlock, b) + 6, true},  {offsetof(tagUpsBlock, b) + 7, true},
    {offsetof(tagUpsBlock, Vbatt), false}, {offsetof(tagUpsBlock, Pbatt), false},
    {offsetof(tagUpsBlock, Mbatt), false}, {offsetof(tagUpsBlock, Ved), false},
    {offsetof(tagUpsBlock, Aed), false},   {offsetof(tagUpsBlock, VAed), false},
    {offsetof(tagUpsBlock, Vdc), false},   {offsetof(tagUpsBlock, Fed), false},
    {offsetof(tagUpsBlock, v) + 0 * sizeof(int), false},
    {offsetof(tagUpsBlock, v) + 1 * sizeof(int), false},
    {offsetof(tagUpsBlock, v) + 2 * sizeof(int), false},
    {offsetof(tagUpsBlock, v) + 3 * sizeof(int), false},
};

int FieldValue(const tagUpsBlock& b, int n) {
    // A number out of range gives 0, which is also how an unknown column name, number 0, ends up
    // stored as 0.
    if (n < 1 || n > SM_COUNT(kFields)) return 0;
    const tagUpsField& f = kFields[n - 1];
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&b) + f.offset;
    if (f.byte) return *p;
    int v;
    // Copies the bytes, so the int is never read through a cast pointer.
    memcpy(&v, p, sizeof v);
    return v;
}

// The value number of a stored column (one of the first 30).
int FieldOfColumn(const char* col) {
    // The loop is bounded by kFields, not by the longer column table, so "v5" and the names after
    // it are not found and give 0.
    for (int i = 0; i < SM_COUNT(kFields); i++)
        if (strcmp(col, kUpsTableCols[i]) == 0) return i + 1;
    return 0;
}

// Numbers are scaled by 100, so "13.65" is read as 1365 and no fraction needs floating point.
const tagUpsNumRules kHundredths = {100, false};

struct tagUpsDevState : tagSMDevState {
    tagUpsBlock block = {};
    // True until Block() has copied the driver's initial values in; a newly made state holds zeros
    // because it does not know them.
    bool fresh = true;
};

}  // namespace

// m_initial is kept for device states that first appear later; m_block is the fallback without a
// device state and starts from the same values.
CSMUpsCommon::CSMUpsCommon(const tagSMProfile& profile, int nData, const tagUpsBlock& initial)
    : CSMBase(profile), m_initial(initial), m_block(initial) {
    m_nData = nData;
    m_pData = &m_block;
}

CSMUpsCommon::~CSMUpsCommon() {}

int CSMUpsCommon::ChkDb(tagSMItem* item) {
    if (m_pDb == NULL) return 0;
    return CSMBase::ChkDb(item);
}

void* CSMUpsCommon::Data() {
    // Set again at each call, because the block in use can differ from the one the constructor
    // pointed to.
    m_pData = &Block();
    return m_pData;
}

intptr_t CSMUpsCommon::DataVal(int fld) {
    const tagUpsBlock& b = Block();
    if (fld == 0) return 0;
    if (fld >= 1 && fld <= SM_COUNT(kFields)) return FieldValue(b, fld);
    // The texts are returned as addresses inside the current block, so a later poll or store can
    // change what they point to.
    if (fld == 31) return reinterpret_cast<intptr_t>(b.company);
    if (fld == 32) return reinterpret_cast<intptr_t>(b.mode);
    if (fld == 33) return reinterpret_cast<intptr_t>(b.version);
    if (fld == 34) return b.infoRead;
    if (fld == 35) return b.ratingRead;
    return -1;
}

int CSMUpsCommon::GetVals(int* values, const char* text, int& pos, int len, int count) {
    // pos is updated for the caller, which goes on from there; DataGet finds the flag characters
    // that way.
    return UpsGetVals(values, text, &pos, len, count, kHundredths);
}

int CSMUpsCommon::IvalTrim(char* dst, const char* src, int width) {
    return UpsIvalTrim(dst, src, width);
}

// Returns a reference, so what a poll writes is still there for the next store. A device state
// gets the initial values once, at its first use, and is not reset here again.
tagUpsBlock& CSMUpsCommon::Block() {
    tagUpsDevState* state = DevState<tagUpsDevState>();
    if (state == NULL) return m_block;
    if (state->fresh) {
        state->block = m_initial;
        state->fresh = false;
    }
    return state->block;
}

tagUpsBlock& CSMUpsCommon::OpenStore(const int* almBits) {
    tagUpsBlock& b = Block();
    // Cleared to zeros, not to m_initial, so the starting battery values are not stored as
    // readings. This also drops infoRead and ratingRead, and the next poll asks for ratings and
    // identity again.
    if (almBits == NULL) b = tagUpsBlock();
    return b;
}

int CSMUpsCommon::StoreUps(int flags, const int* almBits, const int* snapId, int sid,
                           IDbBase* his, const char* head, int notes, bool briefSt) {
    const tagUpsBlock& b = Block();
    int vals[SM_COUNT(kFields)];
    // The profile's order decides: kUpsCols[7] is "Vbatt", FieldOfColumn gives 19, and b.Vbatt
    // lands in vals[7]. The second bound keeps a longer profile from writing past the array.
    for (int i = 0; i < m_pProfile->nCols && i < SM_COUNT(vals); i++)
        vals[i] = FieldValue(b, FieldOfColumn(m_pProfile->cols[i]));
    const char* const texts[] = {b.company, b.mode, b.version};
    const tagSMTexts stored = {kUpsTextCols, texts, SM_COUNT(texts)};
    char brief[SM_BRIEF_SIZE];
    UpsBriefText(*this, brief, sizeof brief, head, almBits, notes);
    return StoreValues(StoreState(flags, almBits), StoreSnap(flags, snapId), vals, StoreSid(sid),
                       his, brief, briefSt, false, &stored);
}

int* CSMUpsCommon::IntField(tagUpsBlock& b, int n) {
    // Byte fields are refused, since writing an int through such a pointer would overwrite the
    // bytes next to it.
    if (n < 1 || n > SM_COUNT(kFields) || kFields[n - 1].byte) return NULL;
    return reinterpret_cast<int*>(reinterpret_cast<unsigned char*>(&b) + kFields[n - 1].offset);
}

void CSMUpsCommon::SetFlags(tagUpsBlock& b, unsigned bits) {
    // b[0] is the highest bit, as the columns run from b7 to b0: 0x88 sets b[0] and b[4], that is
    // b7 and b3, and status becomes 136.
    for (int i = 0; i < 8; i++) b.b[i] = static_cast<unsigned char>((bits >> (7 - i)) & 1u);
    b.status = static_cast<unsigned char>(bits & 0xFFu);
}

// The first character becomes the highest bit: "10001000" gives 0x88. Any character but '0' counts
// as 1, and the caller must make sure that eight are there.
unsigned CSMUpsCommon::FlagsOf(const char* chars) {
    unsigned bits = 0;
    for (int i = 0; i < 8; i++) bits = bits << 1 | (chars[i] != '0' ? 1u : 0u);
    return bits;
}

// ratingRead is left as it is, so clearing the figures does not by itself make a driver ask again.
void CSMUpsCommon::ClearRatings(tagUpsBlock& b) { b.Ved = b.Aed = b.VAed = b.Vdc = b.Fed = 0; }

void CSMUpsCommon::ClearTexts(tagUpsBlock& b) {
    b.company[0] = '\0';
    b.mode[0] = '\0';
    b.version[0] = '\0';
}

// The fields sit at fixed places: 15 characters from offset 1, 10 from 17 and 10 from 28, so the
// reply needs at least 38 characters. A company field that trims to nothing is replaced by the
// record's name, or by a blank without a record.
void CSMUpsCommon::TakeIdentity(tagUpsBlock& b, const char* reply) {
    if (IvalTrim(b.company, reply + 1, 15) == 0)
        SMCopyCut(b.company, sizeof b.company, m_pItem != NULL ? m_pItem->Name : " ");
    IvalTrim(b.mode, reply + 17, 10);
    IvalTrim(b.version, reply + 28, 10);
    // From here on DataGet stops asking for the identity.
    b.infoRead = 1;
}

int CSMUpsCommon::SendCommand(ISerBase* port, const char* text) {
    // A short write counts as failure, and no answer is read. The caller has already checked that
    // the port exists and is open.
    return port->WriteStr(text) == static_cast<int>(strlen(text)) ? 1 : 0;
}

int UpsBriefText(CSMBase& sm, char* out, int size, const char* head, const int* almBits,
                 int notes) {
    // The notes get the room the head leaves, so the text always fits whole.
    char alarms[SM_BRIEF_SIZE];
    // The NUL is counted in: with size 100 and a head of 60 bytes, 40 are left, 39 of them for
    // notes.
    const int room = size - static_cast<int>(strlen(head));
    // The upper bound protects alarms when size exceeds its own. Where no notes can be had, the
    // head still goes out alone.
    if (room <= 0 || room > SM_BRIEF_SIZE ||
        sm.GetAlmDetail(alarms, almBits, notes, room) == 0)
        alarms[0] = '\0';
    return SMFormat(out, size, "%s%s", head, alarms);
}

// The starting values of Pbatt and Mbatt until a block is first rebuilt or cleared; the other
// fields are 0.
tagUpsBlock UpsBatteryUnread() {
    tagUpsBlock b = tagUpsBlock();
    b.Pbatt = 1000;
    b.Mbatt = 120;
    return b;
}

bool UpsFitInt(long long v, int* out) {
    // The test is made in long long, before the cast could lose bits; on false, out is left
    // untouched.
    if (v < -2147483647LL - 1 || v > 2147483647LL) return false;
    *out = static_cast<int>(v);
    return true;
}
