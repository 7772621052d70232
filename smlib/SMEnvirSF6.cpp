#include "SMEnvirSF6.h"

#include <stdio.h>
#include <string.h>

#include "BufHelper.h"
#include "ISerBase.h"
#include "SMClasses.h"
#include "SMClock.h"
#include "SMFormat.h"
#include "SMTables.h"

namespace {

const tagSMDefRow kDefs[] = {
    {1, "SF6", "SF6值", 100, 6, 300, "最小值|允许最低SF6,低于此值告警", 380,
     "最大值|允许最高SF6,超过此值告警"},
    {2, "O2", "O2值", 100, 6, 300, "最小值|允许最低O2,低于此值告警", 380,
     "最大值|允许最高O2,超过此值告警"},
    {3, "O3", "O3值", 100, 6, 300, "最小值|允许最低O3,低于此值告警", 380,
     "最大值|允许最高O3,超过此值告警"},
    {4, "ST", "状态", 1, 0, 0, "状态值,非0有告警", 0, ""},
};

const char* const kCols[] = {SM_COL_SF6, SM_COL_O2, SM_COL_O3, SM_COL_ST};

const tagSMVar kVars[] = {{".SF6", 1, 0}, {".O2", 2, 0}, {".O3", 3, 0}, {".St", 4, 0}};

// Over SF6, O2, O3, ST; Mode 1 shows SF6 alone.
const tagSMBriefPart kBrief[] = {
    {"SF6:%.2f ppm", 0, 0.01, SM_NO_STATE},
    {" O2:%.2f %%", 1, 0.1, SM_NO_STATE},
};
const int kMode1BriefParts = 1;

const tagSMProfile kProfile = {
    0x506, "QX-SF6A", SM_TB_ENVIR_SF6, kCols, SM_COUNT(kCols), NULL, 0,
    "SF6", "485接口,量程...", 0x500, kDefs, SM_COUNT(kDefs), kVars, SM_COUNT(kVars),
    kBrief, SM_COUNT(kBrief),
};

// Flag bits that mark the device in alarm.
const int kAlarmFlags = 0x07;

const int kReplyMax = 100;

// One request of a map, the shortest reply it takes and the most it reads.
// Replies are taken on their length alone: the monitor's CRC is not checked.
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

// The line is purged once, before the first request of a poll.
tagMbRules Rules(const tagSF6Req& req, int waitMs, bool first) {
    const tagMbRules rules = {waitMs, req.need, 0, first};
    return rules;
}

}  // namespace

CSMBase* NewSMEnvirSF6() { return new CSMEnvirSF6(); }

CSMEnvirSF6::CSMEnvirSF6()
    : CSMBase(kProfile), m_sf6(0), m_o2(0), m_o3(0), m_st(0), m_block() {
    m_nData = 4;
    m_pData = m_block;
}

CSMEnvirSF6::~CSMEnvirSF6() {}

intptr_t CSMEnvirSF6::DataVal(int fld) {
    switch (fld) {
    case 1: return m_sf6;
    case 2: return m_o2;
    case 3: return m_o3;
    case 4: return m_st;
    }
    return -1;
}

int CSMEnvirSF6::PollShort(ISerBase* port, unsigned char addr, int waitMs, int mode) {
    const tagSF6ShortMap& map = kShortMaps[mode - 1];
    const int wait = WaitAbove(waitMs, kMinWaitMs);
    unsigned char reply[kReplyMax];
    if (!ModbusRead(port, addr, map.first.fc, map.first.reg, map.first.count,
                    Rules(map.first, wait, true), reply, map.first.max))
        return 0;
    m_sf6 = CBufHelper::wdFromBuf(reply + 3);

    // A short second reply leaves O2 and O3 at 0; the poll still counts.
    const tagMbRules any = {wait, 0, 0, false};
    MbVerdict why;
    const int r = ModbusRead(port, addr, map.second.fc, map.second.reg, map.second.count, any,
                             reply, map.second.max, &why);
    if (why == MB_WRITE_FAILED || why == MB_NO_PORT) return 0;
    if (r >= map.second.need) m_o2 = CBufHelper::wdFromBuf(reply + 3);
    if (map.hasO3 && r >= kO3End) m_o3 = CBufHelper::wdFromBuf(reply + 5);
    return 1;
}

int CSMEnvirSF6::PollDefault(ISerBase* port, unsigned char addr, int waitMs) {
    unsigned char reply[kReplyMax];
    const int wait = WaitAbove(waitMs, kMinWaitMs);
    if (!ModbusRead(port, addr, kValuesReq.fc, kValuesReq.reg, kValuesReq.count,
                    Rules(kValuesReq, wait, true), reply, kValuesReq.max))
        return 0;
    // 40 80 80 in front of the first value is how the monitor says "none".
    if (reply[3] == 0x40 && reply[4] == 0x80 && reply[5] == 0x80)
        reply[3] = reply[4] = reply[5] = 0;
    m_sf6 = static_cast<int>(CBufHelper::dwFromBuf(reply + 3));
    m_o2 = static_cast<int>(CBufHelper::dwFromBuf(reply + 7));
    m_o3 = static_cast<int>(CBufHelper::dwFromBuf(reply + 11));
    memcpy(m_block, reply + 3, 12);
    SMSleepMs(wait);

    if (!ModbusRead(port, addr, kStatusReq.fc, kStatusReq.reg, kStatusReq.count,
                    Rules(kStatusReq, WaitAbove(waitMs, kMinStatusWaitMs), false), reply,
                    kStatusReq.max))
        return 0;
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
    char brief[SM_BRIEF_SIZE];
    const bool sf6Only = m_pItem != NULL && m_pItem->Mode == 1;
    SMBriefText(brief, sizeof brief, kBrief, sf6Only ? kMode1BriefParts : SM_COUNT(kBrief), vals);
    return StoreValues(state, 0, vals, StoreSid(sid), his, brief);
}
