#include "SMEnvirSF6.h"

#include <stdio.h>
#include <string.h>

#include "BufHelper.h"
#include "ISerBase.h"
#include "SMClasses.h"
#include "SMClock.h"
#include "SMFormat.h"

namespace {

const char* const kDefRows[] = {
    "insert into tbSMDef values(%d,0,1,'SF6',1,'SF6值',0,100,6,300,"
    "'最小值|允许最低SF6,低于此值告警',380,'最大值|允许最高SF6,超过此值告警',0,NULL)",
    "insert into tbSMDef values(%d,0,2,'O2',1,'O2值',0,100,6,300,"
    "'最小值|允许最低O2,低于此值告警',380,'最大值|允许最高O2,超过此值告警',0,NULL)",
    "insert into tbSMDef values(%d,0,3,'O3',1,'O3值',0,100,6,300,"
    "'最小值|允许最低O3,低于此值告警',380,'最大值|允许最高O3,超过此值告警',0,NULL)",
    "insert into tbSMDef values(%d,0,4,'ST',1,'状态',0,1,0,0,'状态值,非0有告警',0,'',0,NULL)",
};

const char* const kCols[] = {"SF6", "O2", "O3", "ST"};

const tagSMSchema kSchema = {
    "tbEnvirSF6",
    "create table tbEnvirSF6(DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,Port INTEGER,"
    "Addr INTEGER,DateUpd DATETIME,State INTEGER,SnapID INTEGER,SF6 INTEGER,O2 INTEGER,"
    "O3 INTEGER,ST INTEGER)",
    "insert into tbSMType values(%d,%d,'SF6 %q','485接口,量程...')",
    0x500,
    kDefRows, sizeof kDefRows / sizeof kDefRows[0],
    kCols, sizeof kCols / sizeof kCols[0],
};

const tagSMVar kVars[] = {{".SF6", 1, 0}, {".O2", 2, 0}, {".O3", 3, 0}, {".St", 4, 0}};

// Flag bits that mark the device in alarm.
const int kAlarmFlags = 0x07;

const int kReplyMax = 100;

// One request of a map and the shortest reply it takes.
struct tagSF6Req {
    unsigned char fc;
    unsigned short reg;
    unsigned short count;
    int need;
    int max;
};

// Modes 1 and 2: SF6 from the first reply, O2 (Mode 1: and O3) from the
// second, each a 16-bit word.
struct tagSF6ShortMap {
    tagSF6Req first;
    tagSF6Req second;
    bool hasO3;
};
const tagSF6ShortMap kShortMaps[] = {
    {{3, 6, 1, 5, kReplyMax}, {3, 0, 2, 6, kReplyMax}, true},   // Mode 1
    {{4, 0, 1, 5, kReplyMax}, {4, 6, 1, 6, kReplyMax}, false},  // Mode 2
};
// O3 of Mode 1 is the word at offset 5: taken only when it arrived.
const int kO3End = 7;

// Default map: three 32-bit values, then the status word.
const tagSF6Req kValuesReq = {3, 0x220, 6, 17, 22};
const tagSF6Req kStatusReq = {3, 0x2A0, 1, 7, 12};

const int kMinWaitMs = 10;        // shorter waits are skipped
const int kMinStatusWaitMs = 101; // before the default map's status reply

int WaitAbove(int waitMs, int min) { return waitMs >= min ? waitMs : 0; }

}  // namespace

CSMBase* NewSMEnvirSF6() { return new CSMEnvirSF6(); }

CSMEnvirSF6::CSMEnvirSF6()
    : CSMBase(0x506), m_sf6(0), m_o2(0), m_o3(0), m_st(0), m_block() {
    SMCopyCut(m_note, sizeof m_note, "QX-SF6A");
    m_nData = 4;
    m_pData = m_block;
}

CSMEnvirSF6::~CSMEnvirSF6() {}

int CSMEnvirSF6::RegDb(IDbBase* db, int force) { return RegDbSchema(db, force, kSchema); }

int CSMEnvirSF6::ChkDb(tagSMItem* item) { return ChkDbSchema(item, kSchema); }

intptr_t CSMEnvirSF6::DataVal(int fld) {
    switch (fld) {
    case 1: return m_sf6;
    case 2: return m_o2;
    case 3: return m_o3;
    case 4: return m_st;
    }
    return -1;
}

int CSMEnvirSF6::Exchange(ISerBase* port, unsigned char addr, unsigned char fc,
                          unsigned short reg, unsigned short count, int waitMs,
                          unsigned char* reply, int max) {
    return Transact(port, ModBusCmd(addr, fc, reg, count), waitMs, reply, max);
}

int CSMEnvirSF6::PollShort(ISerBase* port, unsigned char addr, int waitMs, int mode) {
    const tagSF6ShortMap& map = kShortMaps[mode - 1];
    const int wait = WaitAbove(waitMs, kMinWaitMs);
    unsigned char reply[kReplyMax];
    int r = Exchange(port, addr, map.first.fc, map.first.reg, map.first.count, wait, reply,
                     map.first.max);
    if (r < map.first.need) return 0;
    m_sf6 = CBufHelper::wdFromBuf(reply + 3);

    r = Exchange(port, addr, map.second.fc, map.second.reg, map.second.count, wait, reply,
                 map.second.max);
    if (r < 0) return 0;
    // A short second reply leaves O2 and O3 at 0; the poll still counts.
    if (r >= map.second.need) m_o2 = CBufHelper::wdFromBuf(reply + 3);
    if (map.hasO3 && r >= kO3End) m_o3 = CBufHelper::wdFromBuf(reply + 5);
    return 1;
}

int CSMEnvirSF6::PollDefault(ISerBase* port, unsigned char addr, int waitMs) {
    unsigned char reply[kReplyMax];
    const int wait = WaitAbove(waitMs, kMinWaitMs);
    int r = Exchange(port, addr, kValuesReq.fc, kValuesReq.reg, kValuesReq.count, wait, reply,
                     kValuesReq.max);
    if (r < kValuesReq.need) return 0;
    // 40 80 80 in front of the first value is how the monitor says "none".
    if (reply[3] == 0x40 && reply[4] == 0x80 && reply[5] == 0x80)
        reply[3] = reply[4] = reply[5] = 0;
    m_sf6 = static_cast<int>(CBufHelper::dwFromBuf(reply + 3));
    m_o2 = static_cast<int>(CBufHelper::dwFromBuf(reply + 7));
    m_o3 = static_cast<int>(CBufHelper::dwFromBuf(reply + 11));
    memcpy(m_block, reply + 3, 12);
    SMSleepMs(wait);

    r = Exchange(port, addr, kStatusReq.fc, kStatusReq.reg, kStatusReq.count,
                 WaitAbove(waitMs, kMinStatusWaitMs), reply, kStatusReq.max);
    if (r < kStatusReq.need) return 0;
    if (reply[3] == 0x40 && reply[4] == 0x40) reply[3] = reply[4] = 0;
    m_st = static_cast<unsigned short>(CBufHelper::wdFromBuf(reply + 3));
    CBufHelper::wdToBuf(m_block + 12, m_st);
    return 1;
}

int CSMEnvirSF6::DataGet(ISerBase* port, int addr, int waitMs) {
    m_o2 = m_o3 = 0;
    m_st = 0;
    const int mode = m_pItem != NULL ? m_pItem->Mode : 0;
    const bool shortMap = mode == 1 || mode == 2;
    m_nData = shortMap ? 3 : 4;
    if (port == NULL || !port->IsOpen()) return 0;
    port->Purge();

    const unsigned char bus = static_cast<unsigned char>(addr);
    if (!(shortMap ? PollShort(port, bus, waitMs, mode) : PollDefault(port, bus, waitMs)))
        return 0;
    if (m_pItem != NULL)
        printf("[A%02d] SMEnvirSF6 SF6=%d St=%d\r\n", m_pItem->Addr, m_sf6, m_st);
    return 1;
}

int CSMEnvirSF6::DataUpd(int flags, int* almBits, int*, int sid, IDbBase* his) {
    // The alarm bits are not examined: the device flags decide.
    const int state = flags & kAlarmFlags ? SM_STATE_ALARM
                      : almBits == NULL   ? SM_STATE_NODATA
                                          : SM_STATE_OK;
    int vals[4] = {0, 0, 0, 0};
    if (almBits != NULL) {
        vals[0] = m_sf6;
        vals[1] = m_o2;
        vals[2] = m_o3;
        vals[3] = m_st;
    }
    sid = StoreSid(sid);

    char brief[SM_BRIEF_SIZE];
    if (m_pItem != NULL && m_pItem->Mode == 1)
        SMFormat(brief, sizeof brief, "SF6:%.2f ppm", vals[0] * 0.01);
    else
        SMFormat(brief, sizeof brief, "SF6:%.2f ppm O2:%.2f %%", vals[0] * 0.01, vals[1] * 0.1);
    return StoreValues(kSchema, state, 0, vals, sid, his, brief);
}

int CSMEnvirSF6::VarEval(char* io) {
    return VarEvalTable(io, kVars, sizeof kVars / sizeof kVars[0]);
}
