/*
 * Reads a water level or a leak switch over Modbus RTU and hands the result to the base class for
 * storage. DataGet clears the value block, picks one of three register maps by the item's Mode and
 * fills m_vals through ModbusDat, which leaves its verdict in m_bDatOk and the raw reply in
 * m_reply. DataUpd then works from that same block, so it reports whatever the last DataGet left
 * there. The Mode also decides how the status text is worded.
 */
#include "SMLeakPv.h"

#include <stdio.h>
#include <string.h>

#include "BufHelper.h"
#include "ISerBase.h"
#include "SMClasses.h"
#include "SMFormat.h"
#include "SMTables.h"

namespace {

const tagSMDefRow kDefs[] = {
    {1, "PV", "水位测量值PV", 10, 1, 0, "测量值", 0, ""},
    {2, "AH", "水位上限值AH", 10, 1, 0, "上限值", 0, ""},
    {3, "AL", "水位下限值AL", 10, 1, 0, "下限值", 0, ""},
    {4, "AHH", "水位上上限值AHH", 10, 1, 0, "上上限值", 0, ""},
    {5, "ALL", "水位下下限值ALL", 10, 1, 0, "下下限值", 0, ""},
};

const char* const kTableCols[] = {SM_COL_PV, "PAH",  "PDH", "PAL", "PDL", "PAHH", "PDHH",
                                  "PALL",    "PDLL", "PSN", "PDOT", "PUL", "PUH"};
// Only these are stored.
const char* const kCols[] = {SM_COL_PV, "PAH", "PAL", "PAHH", "PALL"};

const tagSMVar kVars[] = {{".水位", 1, 1}, {".PV", 1, 1}};

const tagSMProfile kProfile = {
    0x602, "QX-LEAKPV", SM_TB_LEAK_PV, kTableCols, SM_COUNT(kTableCols), kCols, SM_COUNT(kCols),
    "水位检测", "485接口...", 0x600, kDefs, SM_COUNT(kDefs), kVars, SM_COUNT(kVars), NULL, 0,
};

const int kCheckCrc = 0x0001;
const int kAllOpts = 0xFFFF;
const int kMinWaitMs = 51;

// Map 0: PV in hundredths of the unit shown, then the four limits.
const unsigned short kLimitRegs[] = {256, 264, 272, 280};
// Pairs by index with kLimitRegs: register 256 fills AH, 264 AL, 272 AHH and 280 ALL. Both arrays
// must keep the same order and the four entries DataGet loops over.
const int kLimitSlots[] = {LEAKPV_AH, LEAKPV_AL, LEAKPV_AHH, LEAKPV_ALL};

// A missing item or a Mode other than 1 and 2 falls back to map 0, so Mode 7 is read as map 0.
int MapOf(const tagSMItem* item) {
    const int mode = item != NULL ? item->Mode : 0;
    return mode == 1 || mode == 2 ? mode : 0;
}

// Map 1 shows PV with the transmitter's decimals (AL) and unit (AH).
void LevelText(char* out, int size, int pv, int decimals, int unit) {
    // With pv 1234, decimals 2 and unit 1 the text is "水位:12.34 CM"; decimals outside 1 to 3 print
    // the plain integer.
    int len = 0;
    switch (decimals) {
    case 1: SMAppend(out, size, &len, "水位:%.1f", pv * 0.1); break;
    case 2: SMAppend(out, size, &len, "水位:%.2f", pv * 0.01); break;
    case 3: SMAppend(out, size, &len, "水位:%.3f", pv * 0.001); break;
    default: SMAppend(out, size, &len, "水位:%d", pv); break;
    }
    SMAppend(out, size, &len, "%s", unit == 1 ? " CM" : unit == 2 ? " MM" : " M");
}

}  // namespace

CSMBase* NewSMLeakPv() { return new CSMLeakPv(); }

CSMLeakPv::CSMLeakPv() : CSMBase(kProfile), m_vals(), m_bDatOk(0), m_nFunc(3), m_reply() {
    m_nData = LEAKPV_NVALS;
    m_pData = m_vals;
    printf("SMLeakPv new: %x\r\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
}

CSMLeakPv::~CSMLeakPv() {}

intptr_t CSMLeakPv::DataVal(int fld) {
    // Field numbers start at 1; -1 cannot be mistaken for a value, since the slots are unsigned.
    return fld >= 1 && fld <= LEAKPV_NVALS ? m_vals[fld - 1] : -1;
}

unsigned short CSMLeakPv::ModbusDat(ISerBase* port, int addr, int waitMs, unsigned short reg,
                                    unsigned short count, int opts) {
    // Cleared before the read, because a return of 0 is also a valid register value and only this
    // flag tells the two apart.
    m_bDatOk = 0;
    // Without the CRC option only the slave and the length are judged. With
    // it the byte count is believed only as far as bytes arrived, and the
    // registers taken lie inside the frame its CRC covers.
    const tagMbRules rules = {waitMs >= kMinWaitMs ? waitMs : 0, 2 * count + 5,
                              (opts & kCheckCrc) ? MB_CHECK_ADDR | MB_CHECK_FUNC | MB_CHECK_FRAME
                                                 : MB_CHECK_ADDR,
                              false};
    // Two registers give a limit of 14 bytes for an expected reply of 9; the cap keeps it within
    // m_reply.
    const int max = (count + 5) * 2;
    if (!ModbusRead(port, static_cast<unsigned char>(addr), static_cast<unsigned char>(m_nFunc),
                    reg, count, rules, m_reply, max < MB_RTU_MAX ? max : MB_RTU_MAX))
        return 0;
    m_bDatOk = 1;
    return static_cast<unsigned short>(CBufHelper::wdFromBuf(m_reply + 3));
}

int CSMLeakPv::DataGet(ISerBase* port, int addr, int waitMs) {
    // Done before the port check, so a closed port leaves zeros and not the previous reading.
    memset(m_vals, 0, sizeof m_vals);
    if (port == NULL || !port->IsOpen()) return 0;
    // Set again on each call, since a map 2 read leaves 4 behind.
    m_nFunc = 3;
    switch (MapOf(m_pItem)) {
    case 2:
        m_nFunc = 4;
        m_vals[LEAKPV_PV] = ModbusDat(port, addr, waitMs, 0, 1, kAllOpts);
        return m_bDatOk;
    case 1:
        m_vals[LEAKPV_AH] = ModbusDat(port, addr, waitMs, 2, 3, kAllOpts);
        if (!m_bDatOk) return 0;
        // The three registers, 2 to 4, lie at reply offsets 3, 5 and 7, after address, function
        // and byte count.
        m_vals[LEAKPV_AL] = static_cast<unsigned short>(CBufHelper::wdFromBuf(m_reply + 5));
        m_vals[LEAKPV_PV] = static_cast<unsigned short>(CBufHelper::wdFromBuf(m_reply + 7));
        return 1;
    }
    // Integer division drops the remainder: a raw 1234 is kept as 12, which DataUpd shows as 1.2.
    m_vals[LEAKPV_PV] = ModbusDat(port, addr, waitMs, 0, 2, kAllOpts) / 100;
    if (!m_bDatOk) return 0;
    for (int i = 0; i < 4; i++) {
        // Limits are kept undivided. A failure part way returns 0 with the earlier slots already
        // filled.
        m_vals[kLimitSlots[i]] = ModbusDat(port, addr, waitMs, kLimitRegs[i], 2, kAllOpts);
        if (!m_bDatOk) return 0;
    }
    return 1;
}

int CSMLeakPv::DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) {
    const int state = StoreState(flags, almBits);
    const int snap = StoreSnap(flags, snapId);
    if (almBits == NULL) memset(m_vals, 0, sizeof m_vals);
    // Same order as kCols, because the SQL builders pair values with columns by index.
    const int vals[] = {m_vals[LEAKPV_PV], m_vals[LEAKPV_AH], m_vals[LEAKPV_AL],
                        m_vals[LEAKPV_AHH], m_vals[LEAKPV_ALL]};

    char brief[SM_BRIEF_SIZE];
    switch (MapOf(m_pItem)) {
    case 2: SMFormat(brief, sizeof brief, "漏水: %s", vals[0] != 0 ? "漏水" : "正常"); break;
    case 1: LevelText(brief, sizeof brief, vals[0], vals[2], vals[1]); break;
    default: SMFormat(brief, sizeof brief, "水位:%.1f ", vals[0] * 0.1); break;
    }

    // The status text, stored without the state, counts towards the result
    // here, unlike most drivers.
    return StoreValues(state, snap, vals, StoreSid(sid), his, brief, false, true);
}
