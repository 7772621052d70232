// Alarm engine: limits of the configuration image against the values of each
// check, alarm episodes logged once, linkage outputs switched once per episode.
#include <cstdio>
#include <cstring>

#include "Alarm.h"
#include "BufHelper.h"
#include "CfgImage.h"
#include "PanelMap.h"
#include "SerHelper.h"
#include "SvrWrapper.h"

namespace {

AlmClock s_clock = nullptr;

time_t Now() { return s_clock ? s_clock() : time(nullptr); }

const int BY_LINKAGE = 2;  // UpdDio: the output is switched by linkage

// Flags bits of a device.
const BYTE FLAG_CHECK = 2;
const BYTE FLAG_LINKAGE = 4;

// Words of an alarm record.
const int REC_WORDS = 8;
const int W_LEVEL = 0;  // kinds 1 and 2: the input level that means alarm
const int W_DELAY = 4;  // kinds 1 and 2: linkage delay in seconds
const int W_OUT_A = 5;  // bits 0-3 lights, bits 8-11 fans
const int W_OUT_B = 6;  // bits 0-3 dehumidifiers

const int LIMIT_SCALE = 10;  // limits in whole units, values in tenths

bool Checked(int ikind, int idx) { return ikind >= 0 && ikind < KIND_AIRC && idx >= 0 && idx < 16; }

void ReadRecord(const BYTE* cfg, int ikind, int idx, WORD* w)
{
    const BYTE* rec = cfg + CFG_ALARM_RECS + CFG_REC_LEN * (4 * ikind + idx / 4);
    for (int i = 0; i < REC_WORDS; i++) w[i] = static_cast<WORD>(CBufHelper::wdFromBuf(rec + 2 * i));
}

short AsShort(int v) { return static_cast<short>(static_cast<WORD>(v)); }

// Window n (0 first value, 1 second): the alarm limits are the low bytes of
// its two words, the linkage limits the high bytes.
struct Window {
    short low, high;
};
Window AlarmWindow(const WORD* w, int n)
{
    return {static_cast<short>((w[2 * n] & 0xFF) * LIMIT_SCALE), static_cast<short>((w[2 * n + 1] & 0xFF) * LIMIT_SCALE)};
}
Window LinkWindow(const WORD* w, int n)
{
    return {static_cast<short>((w[2 * n] >> 8) * LIMIT_SCALE), static_cast<short>((w[2 * n + 1] >> 8) * LIMIT_SCALE)};
}

// A window whose limits are equal is switched off.
bool _ValAlm(short ival, short ivL, short ivH) { return ivL != ivH && (ival < ivL || ival > ivH); }

bool AnyOutside(const int* ival, const int* window, int n, const WORD* w, Window (*limits)(const WORD*, int))
{
    for (int v = 0; v < n; v++) {
        Window win = limits(w, window[v]);
        if (_ValAlm(AsShort(ival[v]), win.low, win.high)) return true;
    }
    return false;
}

void PrintAlarmOn(int ikind, int idx) { std::printf("%d-%d[%d]...alm on\n", ikind, idx, 16 * ikind + idx); }

// Value v of ival is checked against window[v]; one evaluation per check.
int CheckValues(CSvrWrapper& s, int idx, int ikind, const int* ival, const int* window, int n, BYTE bmask,
                const WORD* w)
{
    int slot = 16 * ikind + idx;
    int result = 0;
    if (bmask & FLAG_CHECK) {
        if (AnyOutside(ival, window, n, w, AlarmWindow)) result = ALM_ON;
        if ((result & ALM_ON) && !s.m_almLast[slot]) {
            result |= ALM_STARTED;
            s.m_almT0[slot] = Now();
            s.m_almTst[slot] = 1;
            PrintAlarmOn(ikind, idx);
        }
        s.m_almLast[slot] = result & ALM_ON;
    }
    if ((bmask & FLAG_LINKAGE) && s.m_almLast[slot] == 1 && AnyOutside(ival, window, n, w, LinkWindow) &&
        s.m_almTst[slot] == 1) {
        result |= ALM_LINKED;
        s.m_almTst[slot] = 0;
    }
    return result;
}

}  // namespace

void AlmSetClock(AlmClock clock) { s_clock = clock; }

int CSvrWrapper::AlmChk(int* ival, int idx, int ikind, BYTE bmask)
{
    if (!Checked(ikind, idx)) return 0;
    WORD w[REC_WORDS];
    ReadRecord(m_aCfg, ikind, idx, w);
    static const int PHASES_ON_FIRST[] = {0, 0, 0};
    int result;
    switch (ikind) {
    case KIND_ENVIR:
        result = AlmChkVal(idx, ikind, ival, bmask, w, true);
        break;
    case KIND_BODY:
    case KIND_SMOKE: {
        bool bAlm = ival[0] == w[W_LEVEL];
        result = (bAlm ? ALM_ON : 0) | AlmChkOn(idx, ikind, bAlm, bmask, w[W_DELAY]);
        break;
    }
    case KIND_XFMR:  // three phases as one device, all on the first windows
        result = CheckValues(*this, idx, ikind, ival, PHASES_ON_FIRST, 3, bmask, w);
        break;
    default:  // SF6 (O2 is not checked), ozone, water level
        result = AlmChkVal(idx, ikind, ival, bmask, w, false);
        break;
    }
    if (result & ALM_LINKED) AlmDo(w);
    return result;
}

int CSvrWrapper::AlmChkVal(int idx, int ikind, int* ival, BYTE bmask, const WORD* iCfg, bool bv2)
{
    static const int OWN_WINDOWS[] = {0, 1};
    return CheckValues(*this, idx, ikind, ival, OWN_WINDOWS, bv2 ? 2 : 1, bmask, iCfg);
}

int CSvrWrapper::AlmChkOn(int idx, int ikind, bool bAlm, BYTE bmask, WORD iCfg)
{
    int slot = 16 * ikind + idx;
    int result = 0;
    time_t now = Now();
    if ((bmask & FLAG_CHECK) && bAlm && !m_almLast[slot]) {
        result = ALM_STARTED;
        m_almT0[slot] = now;
        m_almTst[slot] = 1;
        PrintAlarmOn(ikind, idx);
    }
    m_almLast[slot] = bAlm ? 1 : 0;
    if ((bmask & FLAG_LINKAGE) && bAlm && m_almTst[slot] == 1) {
        long ts = static_cast<long>(now - m_almT0[slot]);
        std::printf("ts=%ld t=%ld t0=%ld  iCfg=%d\n", ts, static_cast<long>(now), static_cast<long>(m_almT0[slot]),
                    iCfg);
        if (ts > iCfg) {
            result |= ALM_LINKED;
            m_almTst[slot] = 0;
        }
    }
    return result;
}

int CSvrWrapper::AlmDo(const WORD* iCfg)
{
    int channel = -1;  // a later selection overrides an earlier one
    if (iCfg[W_OUT_A] & 0x000F) channel = 0;
    if (iCfg[W_OUT_A] & 0x0F00) channel = 1;
    if (iCfg[W_OUT_B] & 0x000F) channel = 2;
    if (channel >= 0) {
        const BYTE cmd[2] = {static_cast<BYTE>(channel), 1};
        if (m_passOut.IsOpen())
            m_passOut.Output(cmd, BY_LINKAGE);
        else
            UpdDio(cmd, BY_LINKAGE);
    }
    return 0;
}

int CSvrWrapper::AlmLog(int imode, int idx, int ikind)
{
    if (!Checked(ikind, idx)) return 0;
    if (m_passOut.IsOpen()) {
        m_passOut.LogLine(imode, idx, ikind);
        return 0;
    }
    const BYTE* rec = m_aCfg + CFG_DEVICE_RECS + CFG_REC_LEN * (16 * ikind + idx);
    const char* suffix = imode == 0 ? " 告警" : " 告警联动";
    char text[CFG_NAME_MAX + 16];
    int n = CfgNameLen(rec);
    std::memcpy(text, rec, static_cast<size_t>(n));
    std::memcpy(text + n, suffix, std::strlen(suffix) + 1);
    CSerHelper::SerLogAdd(m_aSer, text, imode, m_lstRecs);
    return 0;
}
