/*
 * Fills a database through IDbBase with five device tables and six sample rows, taken from two
 * fixed lists of SQL statements. CreateFamilyTables has to run first, since the rows go into its
 * tables. Both functions stop at the first statement whose Exec gives non-zero, and nothing here
 * undoes what ran before it.
 */
#include "family_tables.h"

namespace vekfam {

namespace {

const char* const kTables[] = {
    "create table tbEnvir(DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,Port INTEGER,Addr INTEGER,"
    "DateUpd DATETIME,State INTEGER,SnapID INTEGER,Tem INTEGER,Hum INTEGER,iTem INTEGER,iHum INTEGER)",
    "create table tbEnvirSF6(DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,Port INTEGER,Addr INTEGER,"
    "DateUpd DATETIME,State INTEGER,SnapID INTEGER,SF6 INTEGER,O2 INTEGER,O3 INTEGER,ST INTEGER)",
    "create table tbEnvirO3(DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,Port INTEGER,Addr INTEGER,"
    "DateUpd DATETIME,State INTEGER,SnapID INTEGER,O3 INTEGER,iO3 INTEGER)",
    "create table tbEnvirBWDK3208E(DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,Port INTEGER,Addr INTEGER,"
    "DateUpd DATETIME,State INTEGER,SnapID INTEGER,TemA INTEGER,TemB INTEGER,TemC INTEGER,TemH INTEGER,"
    "iTemA INTEGER,iTemB INTEGER,iTemC INTEGER,iTemH INTEGER,iSw INTEGER,iErr INTEGER,iTh INTEGER,iFan INTEGER)",
    "create table tbLeakPv(DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,Port INTEGER,Addr INTEGER,"
    "DateUpd DATETIME,State INTEGER,SnapID INTEGER,PV INTEGER,PAH INTEGER,PDH INTEGER,PAL INTEGER,PDL INTEGER,"
    "PAHH INTEGER,PDHH INTEGER,PALL INTEGER,PDLL INTEGER,PSN INTEGER,PDOT INTEGER,PUL INTEGER,PUH INTEGER)",
};

// DID is left out, so the database assigns the key and the same rows can go in more than once.
const char* const kRows[] = {
    "insert into tbEnvir(Type,State,Tem,Hum) values(1281,0,253,615)",
    "insert into tbEnvir(Type,State,Tem,Hum) values(1796,0,26,48)",
    "insert into tbEnvirSF6(Type,State,SF6,O2) values(1288,0,1234,209)",
    "insert into tbEnvirBWDK3208E(Type,State,TemA,TemB,TemC) values(1290,0,405,410,-50)",
    "insert into tbEnvirO3(Type,State,O3) values(1291,0,85)",
    "insert into tbLeakPv(Type,State,PV) values(1537,0,123)",
};

}  // namespace

// The statements have no "if not exists", so a second call on the same database fails at the first
// one.
bool CreateFamilyTables(IDbBase* db)
{
    for (const char* sql : kTables)
        if (db->Exec(sql) != 0) return false;
    return true;
}

// Rows go in copy by copy: copies 2 makes 12 inserts, with sensor and air conditioner alternating
// in tbEnvir. Zero or less inserts nothing and still returns true.
bool InsertSampleRows(IDbBase* db, int copies)
{
    for (int i = 0; i < copies; i++)
        for (const char* sql : kRows)
            if (db->Exec(sql) != 0) return false;
    return true;
}

}  // namespace vekfam
