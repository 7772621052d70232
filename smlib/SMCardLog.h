// Table tbCardLog of the access-control drivers: one row per device in the
// current database, one per new card record in the history, which keeps the
// newest 1000 records once it grows past 1500.
#ifndef VEK_SMCARDLOG_H
#define VEK_SMCARDLOG_H

#include "SMBase0.h"

#define SM_TB_CARD_LOG "tbCardLog"
#define SM_CARD_DATE_SIZE 32
// The longest reply of the access-control devices.
#define SM_CARD_REPLY_MAX 64

// Value columns of tbCardLog, and the integer ones a store writes.
extern const char* const kCardLogCols[];
extern const int kCardLogNCols;
extern const char* const kCardLogStored[];
extern const int kCardLogNStored;

// One card record as it is logged.
struct tagCardEntry {
    int rec;
    int card;
    int door;
    int st;
    char logDate[SM_CARD_DATE_SIZE];  // the record's date and time as text
};

class CSMCardLog : public CSMBase {
public:
    explicit CSMCardLog(const tagSMProfile& profile);

    // Type row; definition rows when the profile has them.
    int RegDb(IDbBase* db, int force) override;

protected:
    // The current device's last record: its number (0 until one was seen)
    // and the reply it came in. A record is new when its number differs
    // from the device's own last one, whichever device the driver polled in
    // between, and an old one is decoded again from that device's reply.
    int LastRec();
    const unsigned char* LastReply();
    void KeepRecord(int rec, const unsigned char* reply, int len);

    // The store of both drivers. State from flags and almBits; the device's
    // row gets the whole entry when fullRow, else only DateUpd, State and
    // SnapID; a new entry goes into his unless that device already logged
    // a record of the same time. 1 when the last statement that counts (the
    // row update, or the history insert when it ran) succeeded.
    int StoreLog(int flags, const int* almBits, int sid, IDbBase* his, const tagCardEntry& entry,
                 bool isNew, bool fullRow);

private:
    struct tagCardDev : tagSMDevState {
        int rec = 0;
        unsigned char reply[SM_CARD_REPLY_MAX] = {};
    };
};

#endif
