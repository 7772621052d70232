// One database connection of the plug-in: an SQLite file in WAL mode with a
// busy timeout, so that one process writes while others read.
#ifndef VEKDB_DBSQLITE_H
#define VEKDB_DBSQLITE_H

#include <sqlite3.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "IDbBase.h"
#include "RowSet.h"

class CDbSqlite : public IDbBase {
public:
    // Opens (creating when missing) the file; NULL when SQLite cannot.
    static CDbSqlite* Open(const char* name);
    ~CDbSqlite();

    int Connect(int flags, int reserved) override;
    int TableExists(const char* table) override;
    int Exec(const char* sql) override;
    int QueryInt(const char* sql) override;
    const char* QueryStr(const char* sql) override;
    int Query(const char* sql, int reserved) override;
    int IsEOF(int handle) override;
    int MoveNext(int handle) override;
    int Close(int handle) override;
    int GetInt(int handle, const char* column) override;
    const char* GetStr(int handle, const char* column) override;

private:
    explicit CDbSqlite(sqlite3* db);
    CDbSqlite(const CDbSqlite&) = delete;
    CDbSqlite& operator=(const CDbSqlite&) = delete;

    // Runs sql into a row set; NULL (with the error printed) on failure.
    std::unique_ptr<CRowSet> Load(const char* sql, const char* caller);
    void Report(const char* caller, const char* sql) const;
    CRowSet* Find(int handle) const;

    sqlite3* m_pDb;
    std::recursive_mutex m_lock;  // callers may share a connection across threads
    std::map<int, std::unique_ptr<CRowSet>> m_rowSets;
    std::string m_strResult;      // what QueryStr returned last
};

#endif
