// tbAlarm, the table of the alarm-notification drivers (the alarm module,
// the GSM and CDMA modems, the dialer), and what those drivers share of it:
// the type row, the Signal definition row, the table in the databases and
// the store of the signal.
#ifndef VEK_SMALARMTABLE_H
#define VEK_SMALARMTABLE_H

#include "SMBase0.h"

#define SM_ALARM_TABLE "tbAlarm"
#define SM_ALARM_GROUP 0xA00

// Value columns of tbAlarm after the common prefix; DevId and Status are
// written by no driver.
extern const char* const kSMAlarmCols[];
extern const int kSMAlarmNCols;
// The columns a store of the signal writes.
extern const char* const kSMAlarmStored[];
extern const int kSMAlarmNStored;

// DoFunc commands, one numbering for every alarm-notification driver; each
// answers those of its device.
enum SMAlarmCmd {
    SM_ALM_OFF = 10,    // relay or buzzer off
    SM_ALM_ON = 11,     // relay or buzzer on
    SM_ALM_SPEAK = 20,  // speak the data text on the device itself
    SM_ALM_TEST = 30,   // GSM side: test, reset, or idle check
    SM_ALM_NUMBER = 31,
    SM_ALM_TEXT = 32,
    SM_ALM_SPARE = 33,
    SM_ALM_SEND = 34,  // the stored text to the stored number
    SM_ALM_TEXT_SEND = 35,
    SM_ALM_TIMEOUT = 36,
    SM_ALM_TEST_RF = 40,
    SM_ALM_TEST_LINE = 50,  // telephone-line side
    SM_ALM_NUMBER_LINE = 51,
    SM_ALM_TEXT_LINE = 52,
    SM_ALM_CALL = 53,  // call the number and speak the text
    SM_ALM_RESET = 59,
    SM_ALM_UNREAD = 90,
};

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
    // The device's signal in its tbAlarm row (State, SnapID, Signal, iSignal
    // = bit 0 of the first alarm word) and a history row in his; without
    // alarm bits State 2, Signal 0, iSignal 2. 1 stored, 0 failed.
    int StoreSignal(int flags, const int* almBits, const int* snapId, int sid, IDbBase* his,
                    int signal);
};

// The profile of an alarm-notification driver on tbAlarm.
#define SM_ALARM_PROFILE(type, note, label, remark)                                             \
    {                                                                                           \
        (type), (note), SM_ALARM_TABLE, kSMAlarmCols, kSMAlarmNCols, kSMAlarmStored,            \
            kSMAlarmNStored, (label), (remark), SM_ALARM_GROUP, &kSMAlarmSignalDef, 1, NULL, 0, \
            NULL, 0                                                                             \
    }

#endif
