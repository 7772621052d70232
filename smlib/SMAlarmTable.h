// tbAlarm, the table of the alarm-notification drivers (the alarm module,
// the GSM and CDMA modems, the dialer), and what those drivers share of it:
// the type row, the Signal definition row, the table in the databases and
// the signal row of tbAlmGsm.
#ifndef VEK_SMALARMTABLE_H
#define VEK_SMALARMTABLE_H

#include "SMBase0.h"

#define SM_ALARM_TABLE "tbAlarm"
#define SM_ALARM_GROUP 0xA00

// Value columns of tbAlarm after the common prefix. No driver writes them:
// a device's row is the one ChkDbDatInit makes.
extern const char* const kSMAlarmCols[];
extern const int kSMAlarmNCols;

// The one default definition row of every alarm-notification driver.
extern const tagSMDefRow kSMAlarmSignalDef;

class CSMAlarmBase : public CSMBase {
public:
    // profile: tbAlarm, its columns, the Signal row; its label (may be "")
    // goes before the model text in the type row.
    explicit CSMAlarmBase(const tagSMProfile& profile);

    // The type row, then the Signal row when NeedDef asks for it.
    int RegDb(IDbBase* db, int force) override;

protected:
    // tbAlarm in the current database, and in the history one when
    // withHistory; then the device's row. Without a record 1 when every
    // CREATE needed succeeded.
    int ChkAlarmDb(tagSMItem* item, bool withHistory);
    // The device's row of tbAlmGsm (a table of the host): state, snapshot,
    // signal and bit 0 of the first alarm word; without alarm bits State 2,
    // Signal 0, iSignal 2. On his when given, else the current database.
    // 1 stored, 0 failed.
    int StoreAlmGsm(int flags, const int* almBits, const int* snapId, int sid, IDbBase* his,
                    int signal);
};

// The profile of an alarm-notification driver on tbAlarm.
#define SM_ALARM_PROFILE(type, note, label, remark)                                      \
    {(type), (note), SM_ALARM_TABLE, kSMAlarmCols, kSMAlarmNCols, NULL, 0, (label),      \
     (remark), SM_ALARM_GROUP, &kSMAlarmSignalDef, 1, NULL, 0, NULL, 0}

#endif
