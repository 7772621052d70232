#include "SMLeakPv.h"

#include <stdio.h>
#include <string.h>

#include "BufHelper.h"
#include "ISerBase.h"
#include "SMClasses.h"
#include "SMFormat.h"

namespace {

const char* const kDefRows[] = {
    "insert into tbSMDef values(%d,0,1,'PV',1,'水位测量值PV',0,10,1,0,'测量值',0,'',0,NULL)",
    "insert into tbSMDef values(%d,0,2,'AH',1,'水位上限值AH',0,10,1,0,'上限值',0,'',0,NULL)",
    "insert into tbSMDef values(%d,0,3,'AL',1,'水位下限值AL',0,10,1,0,'下限值',0,'',0,NULL)",
    "insert into tbSMDef values(%d,0,4,'AHH',1,'水位上上限值AHH',0,10,1,0,'上上限值',0,'',0,NULL)",
    "insert into tbSMDef values(%d,0,5,'ALL',1,'水位下下限值ALL',0,10,1,0,'下下限值',0,'',0,NULL)",
};

const char* const kCols[] = {"PV", "PAH", "PAL", "PAHH", "PALL"};

const tagSMSchema kSchema = {
    "tbLeakPv",
    "create table tbLeakPv(DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,Port INTEGER,"
    "Addr INTEGER,DateUpd DATETIME,State INTEGER,SnapID INTEGER,PV INTEGER,PAH INTEGER,"
    "PDH INTEGER,PAL INTEGER,PDL INTEGER,PAHH INTEGER,PDHH INTEGER,PALL INTEGER,PDLL INTEGER,"
    "PSN INTEGER,PDOT INTEGER,PUL INTEGER,PUH INTEGER)",
    "insert into tbSMType values(%d,%d,'水位检测 %q','485接口...')",
    0x600,
    kDefRows, sizeof kDefRows / sizeof kDefRows[0],
    kCols, sizeof kCols / sizeof kCols[0],
};

const tagSMVar kVars[] = {{".水位", 1, 1}, {".PV", 1, 1}};

// Replies are read into the shared buffer past every statement and text.
const int kReplyOffset = 4096;
const int kCheckCrc = 0x0001;
const int kAllOpts = 0xFFFF;
const int kMinWaitMs = 51;

// Map 0: PV in hundredths of the unit shown, then the four limits.
const unsigned short kLimitRegs[] = {256, 264, 272, 280};
const int kLimitSlots[] = {LEAKPV_AH, LEAKPV_AL, LEAKPV_AHH, LEAKPV_ALL};

int MapOf(const tagSMItem* item) {
    const int mode = item != NULL ? item->Mode : 0;
    return mode == 1 || mode == 2 ? mode : 0;
}

// Map 1 shows PV with the transmitter's decimals (AL) and unit (AH).
void LevelText(char* out, int size, int pv, int decimals, int unit) {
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

CSMLeakPv::CSMLeakPv() : CSMBase(0x602), m_vals(), m_bDatOk(0), m_nFunc(3) {
    SMCopyCut(m_note, sizeof m_note, "QX-LEAKPV");
    m_nData = LEAKPV_NVALS;
    m_pData = m_vals;
    printf("SMLeakPv new: %x\r\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
}

CSMLeakPv::~CSMLeakPv() {}

int CSMLeakPv::RegDb(IDbBase* db, int force) { return RegDbSchema(db, force, kSchema); }

int CSMLeakPv::ChkDb(tagSMItem* item) { return ChkDbSchema(item, kSchema); }

intptr_t CSMLeakPv::DataVal(int fld) {
    return fld >= 1 && fld <= LEAKPV_NVALS ? m_vals[fld - 1] : -1;
}

const unsigned char* CSMLeakPv::ReplyArea() {
    return reinterpret_cast<const unsigned char*>(m_buffer + kReplyOffset);
}

unsigned short CSMLeakPv::ModbusDat(ISerBase* port, int addr, int waitMs, unsigned short reg,
                                    unsigned short count, int opts) {
    m_bDatOk = 0;
    const unsigned char bus = static_cast<unsigned char>(addr);
    unsigned char* reply = reinterpret_cast<unsigned char*>(m_buffer + kReplyOffset);
    const int r = Transact(port, ModBusCmd(bus, static_cast<unsigned char>(m_nFunc), reg, count),
                           waitMs >= kMinWaitMs ? waitMs : 0, reply, (count + 5) * 2);
    if (r < 2 * count + 5 || reply[0] != bus) return 0;
    if (opts & kCheckCrc) {
        // The byte count is believed only as far as bytes arrived, and the
        // registers taken must lie inside the frame the CRC covers.
        const int frame = reply[2] + 3;
        if (reply[2] < 2 * count || frame + 2 > r) return 0;
        if (CBufHelper::crc16(reply, static_cast<unsigned char>(frame)) !=
            CBufHelper::wdFromBufLH(reply + frame))
            return 0;
    }
    m_bDatOk = 1;
    return static_cast<unsigned short>(CBufHelper::wdFromBuf(reply + 3));
}

int CSMLeakPv::DataGet(ISerBase* port, int addr, int waitMs) {
    memset(m_vals, 0, sizeof m_vals);
    if (port == NULL || !port->IsOpen()) return 0;
    m_nFunc = 3;
    switch (MapOf(m_pItem)) {
    case 2:
        m_nFunc = 4;
        m_vals[LEAKPV_PV] = ModbusDat(port, addr, waitMs, 0, 1, kAllOpts);
        return m_bDatOk;
    case 1:
        m_vals[LEAKPV_AH] = ModbusDat(port, addr, waitMs, 2, 3, kAllOpts);
        if (!m_bDatOk) return 0;
        m_vals[LEAKPV_AL] = static_cast<unsigned short>(CBufHelper::wdFromBuf(ReplyArea() + 5));
        m_vals[LEAKPV_PV] = static_cast<unsigned short>(CBufHelper::wdFromBuf(ReplyArea() + 7));
        return 1;
    }
    m_vals[LEAKPV_PV] = ModbusDat(port, addr, waitMs, 0, 2, kAllOpts) / 100;
    if (!m_bDatOk) return 0;
    for (int i = 0; i < 4; i++) {
        m_vals[kLimitSlots[i]] = ModbusDat(port, addr, waitMs, kLimitRegs[i], 2, kAllOpts);
        if (!m_bDatOk) return 0;
    }
    return 1;
}

int CSMLeakPv::DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) {
    const int state = StoreState(flags, almBits);
    const int snap = StoreSnap(flags, snapId);
    if (almBits == NULL) memset(m_vals, 0, sizeof m_vals);
    sid = StoreSid(sid);
    const int vals[] = {m_vals[LEAKPV_PV], m_vals[LEAKPV_AH], m_vals[LEAKPV_AL],
                        m_vals[LEAKPV_AHH], m_vals[LEAKPV_ALL]};

    char brief[SM_BRIEF_SIZE];
    switch (MapOf(m_pItem)) {
    case 2: SMFormat(brief, sizeof brief, "漏水: %s", vals[0] != 0 ? "漏水" : "正常"); break;
    case 1: LevelText(brief, sizeof brief, vals[0], vals[2], vals[1]); break;
    default: SMFormat(brief, sizeof brief, "水位:%.1f ", vals[0] * 0.1); break;
    }

    // The status text counts towards the result here, unlike most drivers.
    int result = 0;
    if (m_pDb != NULL) {
        UpdSubSys(state, sid);
        UpdRow(kSchema, state, snap, vals, sid);
        result = UpdBrief(brief, sid);
    }
    if (his != NULL) result = InsHis(his, kSchema, state, snap, vals, sid);
    return result == 0 ? 1 : 0;
}

int CSMLeakPv::VarEval(char* io) {
    return VarEvalTable(io, kVars, sizeof kVars / sizeof kVars[0]);
}
