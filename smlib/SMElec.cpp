/*
 * Reads a power meter through the register map its record's Mode selects, then stores its 24
 * fixed-point values, words them and answers queries on them. DataGet picks the map and RunMap
 * fills m_aVal; DataUpd works from that array, so it follows the poll it reports, with a null
 * almBits standing for a failed one. The column list, the brief parts and the VarEval table all
 * rely on the value order of the ELEC_ enum. DoFunc stands apart from the poll and writes a single
 * setting byte to the meter.
 */
#include "SMElec.h"

#include <stdio.h>
#include <string.h>

#include "BufHelper.h"
#include "IDbBase.h"
#include "ISerBase.h"
#include "SMClasses.h"
#include "SMElecMap.h"
#include "SMFormat.h"

namespace {

const char kTable[] = "tbElec";

// The first number is the value number, one above the enum index: ELEC_ADY is 18, so 19. Limits
// are in stored units: 3900 at 0.1 V is 390.0 V, and 25000 at 0.01 A is 250 A.
const tagSMDefRow kDefs[] = {
    {19, "Ady", "A相电压", 10, 7, 100, "A相电压低于Vmin告警", 3900, "A相电压高于Vmax告警"},
    {20, "Bdy", "B相电压", 10, 7, 100, "B相电压低于Vmin告警", 3900, "B相电压高于Vmax告警"},
    {21, "Cdy", "C相电压", 10, 7, 100, "C相电压低于Vmin告警", 3900, "C相电压高于Vmax告警"},
    {22, "Adl", "A相电流", 100, 7, 100, "A相电流低于Vmin告警", 25000, "A相电流高于Vmax告警"},
    {23, "Bdl", "B相电流", 100, 7, 100, "B相电流低于Vmin告警", 25000, "B相电流高于Vmax告警"},
    {24, "Cdl", "C相电流", 100, 7, 100, "C相电流低于Vmin告警", 25000, "C相电流高于Vmax告警"},
};

// The stored values, then the same names with "i", which stay NULL.
const char* const kCols[] = {
    "Ygzdn", "Zyggl", "Ayggl", "Byggl", "Cyggl", "Zwggl", "Awggl", "Bwggl",
    "Cwggl", "Zszgl", "Aszgl", "Bszgl", "Cszgl", "Zglys", "Aglys", "Bglys",
    "Cglys", "Pl",    "Ady",   "Bdy",   "Cdy",   "Adl",   "Bdl",   "Cdl",
};
const char* const kTableCols[] = {
    "Ygzdn",  "Zyggl",  "Ayggl",  "Byggl",  "Cyggl",  "Zwggl",  "Awggl",  "Bwggl",
    "Cwggl",  "Zszgl",  "Aszgl",  "Bszgl",  "Cszgl",  "Zglys",  "Aglys",  "Bglys",
    "Cglys",  "Pl",     "Ady",    "Bdy",    "Cdy",    "Adl",    "Bdl",    "Cdl",
    "iYgzdn", "iZyggl", "iAyggl", "iByggl", "iCyggl", "iZwggl", "iAwggl", "iBwggl",
    "iCwggl", "iZszgl", "iAszgl", "iBszgl", "iCszgl", "iZglys", "iAglys", "iBglys",
    "iCglys", "iPl",    "iAdy",   "iBdy",   "iCdy",   "iAdl",   "iBdl",   "iCdl",
};

// A phase, then B and C unless the meter has one phase.
const tagSMBriefPart kBrief[] = {
    {"电压: %.1fV ", ELEC_ADY, 0.1, SM_NO_STATE}, {",电流:%.2fA", ELEC_ADL, 0.01, SM_NO_STATE},
    {",B相: %.1fV ", ELEC_BDY, 0.1, SM_NO_STATE}, {"%.2fA", ELEC_BDL, 0.01, SM_NO_STATE},
    {",C相: %.1fV ", ELEC_CDY, 0.1, SM_NO_STATE}, {"%.2fA", ELEC_CDL, 0.01, SM_NO_STATE},
};
// The first two parts of kBrief, phase A's voltage and current; reordering kBrief would change
// what a one-phase meter shows.
const int kOnePhaseBriefParts = 2;
const int kAlmNotes = 3;

const tagSMProfile kProfile = {
    0x100, "VEK-ELEC", kTable, kTableCols, SM_COUNT(kTableCols), kCols, SM_COUNT(kCols),
    "电力检测", "485接口...", 0x100, kDefs, SM_COUNT(kDefs), NULL, 0,
    kBrief, SM_COUNT(kBrief),
};

// No unique key covers SID and Day, so UpdateLedger has to count the rows itself before it inserts
// one.
const char kLedgerCreate[] =
    "create table tbElecM(DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,DateUpd DATETIME,"
    "Day INTEGER,Val INTEGER)";

// VarEval: the value over its divisor, in its unit.
struct tagElecVar {
    const char* key;
    const char* fmt;
    double divisor;
};
// Entry i formats m_aVal[i], so the order must match the enum. Keys are compared with their case:
// ".Ady" matches, ".ady" does not. A frequency of 5000 becomes "50.000Hz".
const tagElecVar kVars[ELEC_NVALS] = {
    {".ygzdn", "%.3fKWH", 1000}, {".zyggl", "%.3fKW", 1000},   {".ayggl", "%.3fKW", 1000},
    {".byggl", "%.3fKW", 1000},  {".cyggl", "%.3fKW", 1000},   {".zwggl", "%.3fKVar", 1000},
    {".awggl", "%.3fKVar", 1000}, {".bwggl", "%.3fKVar", 1000}, {".cwggl", "%.3fKVar", 1000},
    {".zszgl", "%.3fKVA", 1000}, {".aszgl", "%.3fKVA", 1000},  {".bszgl", "%.3fKVA", 1000},
    {".cszgl", "%.3fKVA", 1000}, {".zglys", "%.3f", 1000},     {".aglys", "%.3f", 1000},
    {".bglys", "%.3f", 1000},    {".cglys", "%.3f", 1000},     {".pl", "%.3fHz", 100},
    {".Ady", "%.1fV", 10},       {".Bdy", "%.1fV", 10},        {".Cdy", "%.1fV", 10},
    {".Adl", "%.2fA", 100},      {".Bdl", "%.2fA", 100},       {".Cdl", "%.2fA", 100},
};

// DoFunc 128 writes one byte of the meter's setting register.
const int kCmdSetByte = 128;
const unsigned short kMode0Register = 11;
const unsigned short kMode1Register = 1;
const unsigned short kMode2Register = 256;
const int kWriteReplyMax = 120;
const int kMode1ReplyMax = 100;
const tagMbRules kWriteRules = {0, 0, MB_CHECK_ANSWER, false};
// The register read back before Mode 1's write: one register, whole.
const tagMbRules kReadBackRules = {0, 7, MB_CHECK_READ, false};

int ModeOf(const tagSMItem* item) { return item != NULL ? item->Mode : 0; }

// A failed poll of these meters leaves their row and text as they were.
bool KeepsRowOnFailure(int mode) { return mode == 11 || mode == 20 || mode == 21; }

bool OnePhase(int mode) { return mode == 26 || mode == 30 || mode == 35; }

}  // namespace

CSMBase* NewSMElec() { return new CSMElec(); }

CSMElec::CSMElec() : CSMBase(kProfile), m_aVal() {
    m_nData = ELEC_NVALS;
    m_pData = m_aVal;
}

CSMElec::~CSMElec() {}

// tbElec in both databases, the ledger in the history database only.
int CSMElec::ChkDb(tagSMItem* item) {
    if (m_pDb == NULL) return 0;
    // created uses 0 for success, so the base's 1 is turned into 0 here and back into 1 at the
    // end. When an item is given, the result is ChkDbDatInit's instead.
    int created = CSMBase::ChkDb(NULL) == 1 ? 0 : -1;
    if (m_pDbHis != NULL && !m_pDbHis->TableExists("tbElecM"))
        created = ExecF(m_pDbHis, "%s", kLedgerCreate);
    if (item != NULL) return ChkDbDatInit(kTable, item);
    return created == 0 ? 1 : 0;
}

intptr_t CSMElec::DataVal(int fld) {
    // Fields count from 1 here, while the digital drivers have the raw word at 0: field 19 is
    // m_aVal[18], phase A's voltage.
    return fld >= 1 && fld <= ELEC_NVALS ? m_aVal[fld - 1] : -1;
}

// Without a record the meter is read as Mode 0; a Mode without a map fails
// the poll, so no other meter's values are stored as this one's.
int CSMElec::DataGet(ISerBase* port, int addr, int waitMs) {
    if (port == NULL || !port->IsOpen()) return 0;
    port->Purge();
    const int mode = ModeOf(m_pItem);
    const tagElecMap* map = ElecMapOf(mode);
    return map != NULL ? RunMap(*map, port, addr, waitMs) : 0;
}

void CSMElec::BriefText(char* out, int size, const int* almBits) {
    const int parts = OnePhase(ModeOf(m_pItem)) ? kOnePhaseBriefParts : SM_COUNT(kBrief);
    int len = SMBriefText(out, size, kBrief, parts, m_aVal);
    char alarms[SM_BRIEF_SIZE];
    // The alarm notes continue the same text at len, and are left out when the value text could
    // not be written.
    if (len >= 0 && GetAlmDetail(alarms, almBits, kAlmNotes, sizeof alarms) > 0)
        SMAppend(out, size, &len, "%s", alarms);
}

int CSMElec::DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) {
    const int mode = ModeOf(m_pItem);
    // For the Modes that keep their row, a failed poll clears nothing; state and snapshot are
    // still recorded before StoreKeepingRow ends the call.
    const bool keepRow = almBits == NULL && KeepsRowOnFailure(mode);
    if (almBits == NULL && !keepRow) memset(m_aVal, 0, sizeof m_aVal);
    const int state = StoreState(flags, almBits);
    const int snap = StoreSnap(flags, snapId);
    sid = StoreSid(sid);
    // Only a good poll may reach the ledger. A cleared energy of 0 would be taken as the reading
    // that starts the day, and the day's energy would come out as 0 minus the previous start.
    if (his != NULL && almBits != NULL) UpdateLedger(his, sid);
    if (keepRow) return StoreKeepingRow(state, snap, m_aVal, sid, his);
    char brief[SM_BRIEF_SIZE];
    BriefText(brief, sizeof brief, almBits);
    return StoreValues(state, snap, m_aVal, sid, his, brief, false);
}

int CSMElec::VarEval(char* io) {
    if (io == NULL) return -1;
    for (int i = 0; i < ELEC_NVALS; i++) {
        if (strcmp(io, kVars[i].key) != 0) continue;
        // This overwrites the key in io, so the loop must return right after it. 2305 under ".Ady"
        // becomes "230.5V" and returns 6; snprintf reports the uncut length, hence the cap on the
        // next line.
        const int n = snprintf(io, SM_VAREVAL_SIZE, kVars[i].fmt, m_aVal[i] / kVars[i].divisor);
        return n < SM_VAREVAL_SIZE ? n : SM_VAREVAL_SIZE - 1;
    }
    return -1;
}

int CSMElec::ModBusCmdN(unsigned char addr, unsigned char fc, unsigned short reg,
                        unsigned short count, const unsigned char* data) {
    const int bytes = 2 * count;
    // Nine bytes surround the data: seven before it and two of CRC. One register makes an 11-byte
    // frame; one that would overrun m_cmd gives length 0 and leaves the buffer untouched.
    if (bytes + 9 > static_cast<int>(sizeof m_cmd)) return 0;
    m_cmd[0] = addr;
    m_cmd[1] = fc;
    CBufHelper::wdToBuf(m_cmd + 2, reg);
    CBufHelper::wdToBuf(m_cmd + 4, count);
    m_cmd[6] = static_cast<unsigned char>(bytes);
    memcpy(m_cmd + 7, data, static_cast<size_t>(bytes));
    // The CRC covers everything before it and goes out low byte first, as Modbus RTU requires,
    // unlike the register and count, which are sent high byte first.
    CBufHelper::wdToBufLH(m_cmd + 7 + bytes,
                          CBufHelper::crc16(m_cmd, static_cast<unsigned char>(7 + bytes)));
    return bytes + 9;
}

// Command 128: one byte into the meter's setting register. Mode 1 keeps the
// register's other byte, so it writes only what it has read back whole.
int CSMElec::DoFunc(ISerBase* port, int addr, int cmd, void* data, int) {
    if (port == NULL || data == NULL) return 0;
    const int mode = ModeOf(m_pItem);
    // An unknown command or a Mode above 2 also answers 1, though nothing is sent.
    if (cmd != kCmdSetByte || mode < 0 || mode > 2) return 1;
    const unsigned char slave = static_cast<unsigned char>(addr);
    // Only the low byte of the int is used: 0x1FF writes 0xFF.
    const unsigned char v = static_cast<unsigned char>(*static_cast<const int*>(data));
    unsigned char reply[MB_RTU_MAX];
    // A function 6 request has the shape of a read, with the value where the count would be, so
    // ModbusRead can send it. v fills the low byte and the register's high byte becomes 0.
    if (mode != 1)
        return ModbusRead(port, slave, 6, mode == 0 ? kMode0Register : kMode2Register, v,
                          kWriteRules, reply, kWriteReplyMax) != 0;
    if (!ModbusRead(port, slave, 3, kMode1Register, 1, kReadBackRules, reply, kMode1ReplyMax))
        return 0;
    // reply[3] and reply[4] are the register's high and low bytes. The new byte replaces the high
    // one: 0x0203 with v = 5 is written back as 0x0503. The kept byte is copied out before the
    // exchange reuses reply.
    const unsigned char bytes[2] = {v, reply[4]};
    return ModbusExchange(port, ModBusCmdN(slave, 16, kMode1Register, 1, bytes), kWriteRules,
                          reply, kMode1ReplyMax) != 0;
}
