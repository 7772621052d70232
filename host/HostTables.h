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

// The rows the digital-input drivers (group 0x900) update but never insert,
// for device sid served by the driver of type driverType: its device row
// under the driver's type, and one channel row per field of the type's
// default definitions (tbSMDef, SID 0, Fld > 0), each keyed both ways the
// drivers look rows up (sid, type, Fld and SIDD, Fld), State -1, where
// missing. Other drivers get none. 0 on success, else -1.
int HostDigitalRows(IDbBase* db, int sid, int driverType);

#endif
