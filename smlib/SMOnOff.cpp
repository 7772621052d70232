#include "SMOnOff.h"

#include <stdio.h>
#include <string.h>

#include "SMClasses.h"
#include "SMClock.h"
#include "SMFormat.h"

namespace {

const char kTable[] = "tbOnoff";

const tagSMDefRow kDefs[] = {
    {1, "sd1", "断开标志", 1, 1, 0, "0正常", 0, ""},
    {2, "sd2", "断开标志", 1, 1, 0, "0正常", 0, ""},
    {3, "sd3", "断开标志", 1, 1, 0, "0正常", 0, ""},
    {4, "sd4", "断开标志", 1, 1, 0, "0正常", 0, ""},
    {5, "sd5", "断开标志", 1, 1, 0, "0正常", 0, ""},
    {6, "sd6", "断开标志", 1, 1, 0, "0正常", 0, ""},
};

const char* const kCols[] = {"sd1", "sd2", "sd3", "sd4", "sd5", "sd6"};

// The type row is filed under group 0x800, not the driver's own.
const tagSMProfile kProfile = {
    0x200, "VEK-PD220-6", kTable, kCols, SM_COUNT(kCols), NULL, 0,
    "VEK-PD220-6", "485接口...", 0x800, kDefs, SM_COUNT(kDefs), NULL, 0, NULL, 0,
};

// Function 4 from register 0, one data byte per channel; no purge, no pause.
const unsigned short kChannelReg = 0;
const int kReplyLen = 3 + ONOFF_NCHANNELS + 2;
const int kReadMax = 20;
const tagMbRules kRules = {0, kReplyLen, MB_CHECK_READ | MB_COUNT_BYTES, false};

// History: alarm rows outside the table's newest kHisKeep are dropped; a
// device that is not in alarm gets a row when its newest is older than this.
const int kHisKeep = 1000;
const int kHisEveryMin = 60;

// The same words as the status text: a set flag is an open channel.
const char* ChannelWord(int v) { return v != 0 ? "断开" : "闭合"; }

}  // namespace

CSMBase* NewSMOnOff() { return new CSMOnOff(); }

CSMOnOff::CSMOnOff() : CSMBase(kProfile), m_sd() {
    m_nData = ONOFF_NCHANNELS;
    m_pData = m_sd;
    printf("SMOnOff new:%lu\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
}

CSMOnOff::~CSMOnOff() {}

// Nothing without the current database, which holds the device rows.
int CSMOnOff::ChkDb(tagSMItem* item) { return m_pDb == NULL ? 0 : CSMBase::ChkDb(item); }

intptr_t CSMOnOff::DataVal(int fld) {
    return fld >= 1 && fld <= ONOFF_NCHANNELS ? m_sd[fld - 1] : -1;
}

int CSMOnOff::DataGet(ISerBase* port, int addr, int) {
    unsigned char reply[MB_RTU_MAX];
    if (!ModbusRead(port, static_cast<unsigned char>(addr), 4, kChannelReg, ONOFF_NCHANNELS,
                    kRules, reply, kReadMax))
        return 0;
    memcpy(m_sd, reply + 3, sizeof m_sd);
    return 1;
}

int CSMOnOff::DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) {
    const int state = StoreState(flags, almBits);
    const int snap = StoreSnap(flags, snapId);
    sid = StoreSid(sid);
    if (almBits == NULL) memset(m_sd, 0, sizeof m_sd);
    int vals[ONOFF_NCHANNELS];
    for (int i = 0; i < ONOFF_NCHANNELS; i++) vals[i] = m_sd[i];

    char brief[SM_BRIEF_SIZE];
    int len = 0;
    for (int i = 0; i < ONOFF_NCHANNELS; i++)
        SMAppend(brief, sizeof brief, &len, "%s%s", i == 0 ? "" : ",",
                 state == SM_STATE_NODATA ? "故障" : vals[i] != 0 ? "断开" : "正常");

    int result = StoreValues(state, snap, vals, sid, NULL, brief, false) ? 0 : -1;
    if (his != NULL) result = StoreHistory(his, state, snap, vals, sid);
    return result == 0 ? 1 : 0;
}

int CSMOnOff::StoreHistory(IDbBase* his, int state, int snap, const int* vals, int sid) {
    // Rows are stamped and judged by the library's wall clock.
    const long long now = SMWallSec();
    int result = ExecF(his,
                       "delete from %s where State=1 and (DID not in(select DID from %s order by "
                       "DateUpd desc limit %d))",
                       kTable, kTable, kHisKeep);
    const bool due =
        state == SM_STATE_ALARM ||
        QueryIntF(his, "select count(*) from %s where SID=%d", kTable, sid) == 0 ||
        QueryIntF(his,
                  "select count(*) from %s where SID=%d and DateUpd=(select max(DateUpd) from %s "
                  "where SID=%d) and DateUpd<datetime(%lld,'unixepoch','localtime','-%d minutes')",
                  kTable, sid, kTable, sid, now, kHisEveryMin) > 0;
    if (due) {
        char stamp[64];
        SMFormat(stamp, sizeof stamp, "datetime(%lld,'unixepoch','localtime')", now);
        result = InsertHistory(his, state, snap, vals, sid, stamp);
    }
    return result;
}

// The detector takes no commands.
int CSMOnOff::DoFunc(ISerBase*, int, int, void*, int) { return 1; }
int CSMOnOff::DoFunc(int, void*, int) { return 1; }

int CSMOnOff::VarEval(char* io) {
    if (io == NULL) return -1;
    for (int i = 0; i < ONOFF_NCHANNELS; i++)
        if (io[0] == '.' && strcmp(io + 1, kCols[i]) == 0)
            return SMCopyCut(io, SM_VAREVAL_SIZE, ChannelWord(m_sd[i]));
    return -1;
}
