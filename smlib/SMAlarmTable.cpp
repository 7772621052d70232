/*
 * Handles storage for drivers that notify of alarms: it registers a type with its definition rows,
 * creates the shared table where it is absent and stores a signal reading as a row. What differs
 * between drivers comes from the profile given to the constructor. Registration works on the
 * database passed in, while the table check uses the object's own current and history databases.
 */
#include "SMAlarmTable.h"

#include "IDbBase.h"

const char* const kSMAlarmCols[] = {"DevId", "Status", "Signal", "iSignal"};
const int kSMAlarmNCols = SM_COUNT(kSMAlarmCols);
const char* const kSMAlarmStored[] = {"Signal", "iSignal"};
const int kSMAlarmNStored = SM_COUNT(kSMAlarmStored);

const tagSMDefRow kSMAlarmSignalDef = {1, "Signal", "信号强度", 1, 0, 2, "最弱|可发出短信最弱强度",
                                       0, ""};

CSMAlarmBase::CSMAlarmBase(const tagSMProfile& profile) : CSMBase(profile) {}

int CSMAlarmBase::RegDb(IDbBase* db, int force) {
    if (db == NULL) return 0;
    // The row is inserted only while no row has this Type, so repeated registration adds no
    // duplicate.
    if (QueryIntF(db, "select count(*) from tbSMType where Type=%d", m_type) == 0) {
        const char* label = m_pProfile->label != NULL ? m_pProfile->label : "";
        // The blank is written only after a label: an empty one gives the bare note, without a
        // leading space.
        ExecF(db, "insert into tbSMType values(%d,%d,'%q%s%q','%q')", m_type, m_pProfile->group,
              label, label[0] != '\0' ? " " : "", m_note, m_pProfile->remark);
    }
    if (NeedDef(db, force) == 0) return 0;
    return WriteDefs(db, m_pProfile->defs, m_pProfile->nDefs, 1);
}

int CSMAlarmBase::ChkAlarmDb(tagSMItem* item, bool withHistory) {
    if (m_pDb == NULL) return 0;
    int created = 0;
    IDbBase* const dbs[] = {m_pDb, withHistory ? m_pDbHis : NULL};
    for (IDbBase* db : dbs)
        if (db != NULL && !db->TableExists(SM_ALARM_TABLE))
            created =
                SMCreateSql(m_buffer, sizeof m_buffer, *m_pProfile) < 0 ? -1 : db->Exec(m_buffer);
    if (item == NULL) return created == 0 ? 1 : 0;
    return ChkDbDatInit(SM_ALARM_TABLE, item);
}

// tbAlarm, not the tbAlmGsm of the host: no part of the system makes that
// table, so every store there would fail.
int CSMAlarmBase::StoreSignal(int flags, const int* almBits, const int* snapId, int sid,
                              IDbBase* his, int signal) {
    if (m_pDb == NULL && his == NULL) return 0;
    // The order must follow kSMAlarmStored, Signal before iSignal.
    const int vals[] = {almBits != NULL ? signal : 0, almBits != NULL ? (almBits[0] & 1) : 2};
    return StoreRow(StoreState(flags, almBits), StoreSnap(flags, snapId), vals, StoreSid(sid), his);
}
