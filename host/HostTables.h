// The host's tables in the current database. Drivers count, insert and update
// rows in them but never create them.
#ifndef VEK_HOSTTABLES_H
#define VEK_HOSTTABLES_H

class IDbBase;

// Creates tbSMType, tbSMDef, tbSMDefVal, tbSMBrief and tbSubSysDetail where
// missing. 0 when all of them exist afterwards, else -1.
int HostTablesCreate(IDbBase* db);

// The device's state row in tbSubSysDetail (Fld 0, State -1) when it has
// none; drivers only update it. 0 on success, else -1.
int HostDeviceRow(IDbBase* db, int sid, int type);

#endif
