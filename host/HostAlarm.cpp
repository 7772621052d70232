/*
 * Judges a device's current values against limit rows from the database and packs the results into
 * a bit array, one bit per value. HostAlarmBits walks the rows and HostValueInAlarm decides each
 * one; the driver must still hold the values of the device asked about.
 */
#include "HostAlarm.h"

#include <stdio.h>
#include <string.h>

#include "IDbBase.h"
#include "ISMBase.h"

bool HostValueInAlarm(int kind, intptr_t value, int low, int high) {
    switch (kind) {
    case 0:
    case 1: return value != 0;
    case 6:
    case 7:
    // The limits themselves are normal: with 10 and 50, 50 passes and 51 alarms.
    case 10: return value < low || value > high;
    default: return false;
    }
}

int HostAlarmBits(IDbBase* db, ISMBase* sm, int sid, int* bits, int words) {
    memset(bits, 0, sizeof(int) * static_cast<size_t>(words));
    if (db == NULL || sm == NULL) return 0;
    char sql[256];
    snprintf(sql, sizeof sql,
             "select Fld,ChkKind,MinVal,MaxVal from tbSMDef where Type=%d and (SID=0 or SID=%d) "
             "order by SID,Fld",
             sm->GetType(), sid);
    const int fields = sm->DataSize() < words * 32 ? sm->DataSize() : words * 32;
    const int rows = db->Query(sql, -1);
    for (; !db->IsEOF(rows); db->MoveNext(rows)) {
        const int fld = db->GetInt(rows, "Fld");
        if (fld < 1 || fld > fields) continue;
        const intptr_t value = sm->DataVal(fld);
        const bool alarm = value != -1 && HostValueInAlarm(db->GetInt(rows, "ChkKind"), value,
                                                           db->GetInt(rows, "MinVal"),
                                                           db->GetInt(rows, "MaxVal"));
        // Field 33 is bit 0 of word 1.
        const unsigned mask = 1u << ((fld - 1) % 32);
        unsigned& word = reinterpret_cast<unsigned&>(bits[(fld - 1) / 32]);
        // SID 0 rows sort first, so a device's own row comes later and must also clear a bit its
        // default set.
        word = alarm ? word | mask : word & ~mask;
    }
    if (rows >= 0) db->Close(rows);
    int count = 0;
    for (int i = 0; i < words; i++)
        count += __builtin_popcount(static_cast<unsigned>(bits[i]));
    return count;
}
