/*
 * Stores card records for both access-control drivers and remembers the last one of the current
 * device. A driver compares its record number with LastRec, calls KeepRecord for a new one, and
 * later passes the entry to StoreLog. StoreLog first updates the device's row in m_pDb, then turns
 * to the history in his when the entry is new.
 */
#include "SMCardLog.h"

#include <string.h>

#include "IDbBase.h"

const char* const kCardLogCols[] = {"Rec",          "Card",
                                    "Door",         "St",
                                    "LogDate DATETIME", "LogImg VARCHAR(128)"};
const int kCardLogNCols = SM_COUNT(kCardLogCols);
// StoreLog lists its values in this same order; a column added here needs its value there at the
// same place.
const char* const kCardLogStored[] = {"Rec", "Card", "Door", "St"};
const int kCardLogNStored = SM_COUNT(kCardLogStored);

namespace {

const int kTrimAbove = 1500;
const int kKeepNewest = 1000;
const char* const kDateCol[] = {"LogDate"};

}  // namespace

CSMCardLog::CSMCardLog(const tagSMProfile& profile) : CSMBase(profile) {}

int CSMCardLog::RegDb(IDbBase* db, int force) {
    if (db == NULL) return 0;
    RegType(db);
    const int need = NeedDef(db, force);
    if (need == 0 || m_pProfile->nDefs == 0) return need;
    return WriteDefs(db, m_pProfile->defs, m_pProfile->nDefs, 1);
}

int CSMCardLog::LastRec() {
    tagCardDev* dev = DevState<tagCardDev>();
    return dev != NULL ? dev->rec : 0;
}

const unsigned char* CSMCardLog::LastReply() {
    tagCardDev* dev = DevState<tagCardDev>();
    return dev != NULL ? dev->reply : NULL;
}

void CSMCardLog::KeepRecord(int rec, const unsigned char* reply, int len) {
    tagCardDev* dev = DevState<tagCardDev>();
    if (dev == NULL) return;
    dev->rec = rec;
    // A reply over 64 bytes is cut; after a shorter one the old tail stays in place.
    memcpy(dev->reply, reply, static_cast<size_t>(len < SM_CARD_REPLY_MAX ? len : SM_CARD_REPLY_MAX));
}

int CSMCardLog::StoreLog(int flags, const int* almBits, int sid, IDbBase* his,
                         const tagCardEntry& entry, bool isNew, bool fullRow) {
    const int state = StoreState(flags, almBits);
    sid = StoreSid(sid);
    const int vals[] = {entry.rec, entry.card, entry.door, entry.st};
    const char* const date[] = {entry.logDate};
    const tagSMTexts texts = {kDateCol, date, 1};
    const char* brief = state == SM_STATE_ALARM ? "有开门" : "正常";

    int ok = 1;
    if (m_pDb != NULL) {
        if (fullRow) {
            ok = StoreValues(state, 0, vals, sid, NULL, brief, true, false, &texts);
        } else {
            // This call carries neither brief nor date, so tbSMBrief gets its own update, whose
            // result is not counted.
            ok = StoreKeepingRow(state, 0, vals, sid, NULL);
            ExecF(m_pDb, "update tbSMBrief set LastUpd=%s,St=%d,Brief='%q' where sid=%d",
                  SM_SQL_NOW, state, brief, sid);
        }
    }
    if (his == NULL || !isNew) return ok;
    // Trimming comes before the insert: at 1501 rows the newest 1000 stay, along with rows of
    // negative State, and the new row follows.
    if (QueryIntF(his, "select count(*) from %s", SM_TB_CARD_LOG) > kTrimAbove)
        ExecF(his,
              "delete from %s where State>=0 and (DID not in(select DID from %s order by "
              "DateUpd desc,DID desc limit %d))",
              SM_TB_CARD_LOG, SM_TB_CARD_LOG, kKeepNewest);
    // Two devices may log records of the same second; each keeps its own.
    if (QueryIntF(his, "select count(*) from %s where LogDate='%q' and SID=%d", SM_TB_CARD_LOG,
                  entry.logDate, sid) < 1)
        ok = InsertHistory(his, state, 0, vals, sid, SM_SQL_NOW, &texts) == 0 ? 1 : 0;
    return ok;
}
