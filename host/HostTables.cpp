/*
 * Creates the host's tables where they are absent and seeds the tbSubSysDetail rows that drivers
 * update. HostTablesCreate has to run before the two row functions, since they query and fill its
 * tables. HostDigitalRows goes through HostDeviceRow first and then takes its channel numbers from
 * tbSMDef.
 */
#include "HostTables.h"

#include <stdio.h>

#include "IDbBase.h"

namespace {

struct tagHostTable {
    const char* name;
    const char* create;
};

// tbSMType and tbSMDef are written positionally by the drivers: the column
// order is part of their contract.
const tagHostTable kTables[] = {
    {"tbSMType", "create table tbSMType(Type INTEGER,GrpType INTEGER,Name TEXT,Remark TEXT)"},
    {"tbSMDef",
     "create table tbSMDef(Type INTEGER,SID INTEGER,Fld INTEGER,Name TEXT,Grp INTEGER,"
     "Note TEXT,Flag INTEGER,Scale INTEGER,ChkKind INTEGER,MinVal INTEGER,MinNote TEXT,"
     "MaxVal INTEGER,MaxNote TEXT,Res INTEGER,ANote TEXT)"},
    {"tbSMDefVal", "create table tbSMDefVal(SID INTEGER,Fld INTEGER,ANote TEXT,Type INTEGER)"},
    {"tbSMBrief", "create table tbSMBrief(SID INTEGER,LastUpd DATETIME,St INTEGER,Brief TEXT)"},
    {"tbSubSysDetail",
     "create table tbSubSysDetail(sid INTEGER,type INTEGER,Fld INTEGER,SIDD INTEGER,"
     "LastUpd DATETIME,State INTEGER)"},
};

}  // namespace

int HostTablesCreate(IDbBase* db) {
    if (db == NULL) return -1;
    int result = 0;
    // A failed create does not end the loop; the remaining tables are still tried and -1 reports
    // the failure at the end.
    for (const tagHostTable& t : kTables)
        if (!db->TableExists(t.name) && db->Exec(t.create) != 0) result = -1;
    return result;
}

namespace {

const int kDigitalGroup = 0x900;

}  // namespace

int HostDeviceRow(IDbBase* db, int sid, int type) {
    if (db == NULL) return -1;
    char sql[256];
    snprintf(sql, sizeof sql, "select count(*) from tbSubSysDetail where sid=%d and type=%d and Fld=0",
             sid, type);
    // An existing row keeps its State and LastUpd, so a restart does not reset the device.
    if (db->QueryInt(sql) != 0) return 0;
    snprintf(sql, sizeof sql,
             "insert into tbSubSysDetail(sid,type,Fld,SIDD,LastUpd,State) "
             "values(%d,%d,0,0,datetime(CURRENT_TIMESTAMP,'localtime'),-1)",
             sid, type);
    return db->Exec(sql) == 0 ? 0 : -1;
}

int HostDigitalRows(IDbBase* db, int sid, int driverType) {
    if (db == NULL) return -1;
    // Only the high byte decides: 0x912 & 0xFF00 is 0x900 and goes on, 0xA12 gives 0xA00 and adds
    // no row.
    if ((driverType & 0xFF00) != kDigitalGroup) return 0;
    if (HostDeviceRow(db, sid, driverType) != 0) return -1;
    char sql[512];
    // distinct folds repeated definitions of a Fld into one row. With Fld 1, 2 and 3 defined and 2
    // already present, only 1 and 3 are inserted.
    snprintf(sql, sizeof sql,
             "insert into tbSubSysDetail(sid,type,Fld,SIDD,LastUpd,State) "
             "select distinct %d,%d,Fld,%d,datetime(CURRENT_TIMESTAMP,'localtime'),-1 from tbSMDef "
             "where Type=%d and SID=0 and Fld>0 and Fld not in "
             "(select Fld from tbSubSysDetail where sid=%d and type=%d)",
             sid, driverType, sid, driverType, sid, driverType);
    return db->Exec(sql) == 0 ? 0 : -1;
}
