// The meters' daily energy in tbElecM: per device a start row (Day 0) with
// the reading at the start of the current day, and per day key the energy
// from the previous start reading to the first good reading of that day.
#include <time.h>

#include "SMClock.h"
#include "SMElec.h"

namespace {

// The day key of the last day whose row was written or found, per device;
// not kept across restarts, where the day's row is found again.
struct tagElecDay : tagSMDevState {
    int key = 0;
};

}  // namespace

int ElecDayKey(long long wallSec) {
    const time_t t = static_cast<time_t>(wallSec);
    struct tm local;
    if (localtime_r(&t, &local) == NULL) return 0;
    return (local.tm_year + 1) * 10000 + (local.tm_mon + 1) * 100 + local.tm_yday;
}

// Statement results are not checked: a failed insert is found missing, and
// written, at the next good reading.
void CSMElec::UpdateLedger(IDbBase* his, int sid) {
    tagElecDay* day = DevState<tagElecDay>(sid);
    if (day == NULL) return;
    const int type = m_pItem != NULL ? m_pItem->Type : m_type;
    const long long energy = m_aVal[ELEC_YGZDN];
    if (QueryIntF(his, "select count(*) from tbElecM where SID=%d and Day=0", sid) == 0)
        ExecF(his, "insert into tbElecM(SID,Type,DateUpd,Day,Val) values(%d,%d,%s,0,%lld)", sid,
              type, SM_SQL_NOW, energy);
    const int key = ElecDayKey(SMWallSec());
    if (day->key == key) return;
    if (QueryIntF(his, "select count(*) from tbElecM where SID=%d and Day=%d", sid, key) == 0) {
        const long long start =
            QueryIntF(his, "select Val from tbElecM where SID=%d and Day=0", sid);
        ExecF(his, "insert into tbElecM(SID,Type,DateUpd,Day,Val) values(%d,%d,%s,%d,%lld)", sid,
              type, SM_SQL_NOW, key, energy - start);
        ExecF(his, "update tbElecM set Val=%lld where SID=%d and Day=0", energy, sid);
    }
    // A row of the day found on the database (after a restart, or one that
    // another key left behind) settles the day as well.
    day->key = key;
}
