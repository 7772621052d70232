/*
 * Runs SQL text over one SQLite connection and keeps each Query result in memory under a small
 * integer handle. Query loads a CRowSet through Load and files it in m_rowSets; IsEOF, MoveNext,
 * GetInt and GetStr look it up with Find, and Close drops it. QueryInt and QueryStr load a row set
 * for a single value and discard it at once. Load, Find and Report take no lock themselves, so the
 * public methods hold m_lock around them.
 */
#include "DbSqlite.h"

#include <cstdio>
#include <utility>

namespace {

// Long enough to ride out another process's write transaction and a WAL
// checkpoint; a poll turn of the room is a few seconds.
const int kBusyTimeoutMs = 5000;

// Row-set handles are small integers; 0 is never handed out, so a caller
// that tests the handle for truth is not fooled.
const int kFirstHandle = 1;

}  // namespace

CDbSqlite* CDbSqlite::Open(const char* name) {
    if (!name || !*name) return nullptr;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(name, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    // SQLite usually hands back a connection even when opening fails, and it must still be closed.
    // db stays NULL only when memory ran out; the text then comes from the code alone, and closing
    // NULL does nothing.
    if (rc != SQLITE_OK) {
        printf("[CDbSqlite::Open] %s: %s\n", name, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return nullptr;
    }
    // Set before the first statement, so that the switch to WAL below already waits for another
    // process's lock instead of failing at once.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    CDbSqlite* conn = new CDbSqlite(db);
    // Not fatal: a read-only or damaged file still opens, and Connect tells.
    conn->Exec("PRAGMA journal_mode=WAL");
    // In WAL mode this syncs at checkpoints rather than at each commit: a power cut may lose the
    // latest commits but does not corrupt the file.
    conn->Exec("PRAGMA synchronous=NORMAL");
    return conn;
}

CDbSqlite::CDbSqlite(sqlite3* db) : m_pDb(db) {}

CDbSqlite::~CDbSqlite() {
    m_rowSets.clear();
    sqlite3_close(m_pDb);
}

void CDbSqlite::Report(const char* caller, const char* sql) const {
    printf("[CDbSqlite::%s] %s: %s\n", caller, sqlite3_errmsg(m_pDb), sql);
}

std::unique_ptr<CRowSet> CDbSqlite::Load(const char* sql, const char* caller) {
    if (!sql) return nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_pDb, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        Report(caller, sql);
        return nullptr;
    }
    std::unique_ptr<CRowSet> rows(new CRowSet);
    int rc = stmt ? rows->Load(stmt) : SQLITE_DONE;  // NULL stmt: blank SQL
    // Reported before the finalize, while the connection's error text still belongs to the failed
    // step.
    if (rc != SQLITE_DONE) Report(caller, sql);
    sqlite3_finalize(stmt);
    // A step that fails midway discards the rows already read, so a caller gets the whole result
    // or NULL.
    if (rc != SQLITE_DONE) return nullptr;
    return rows;
}

int CDbSqlite::Connect(int, int) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // Reading the schema fails on a file that is not a database.
    return sqlite3_exec(m_pDb, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
}

int CDbSqlite::TableExists(const char* table) {
    if (!table) return 0;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    sqlite3_stmt* stmt = nullptr;
    // The name is bound, not pasted into the SQL, so quotes in it do no harm. NOCASE follows
    // SQLite's own table names: TBENVIR finds tbEnvir. An SQL error gives 0, the same as a missing
    // table.
    if (sqlite3_prepare_v2(m_pDb, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE",
                           -1, &stmt, nullptr) != SQLITE_OK) {
        Report("TableExists", table);
        return 0;
    }
    sqlite3_bind_text(stmt, 1, table, -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Report("TableExists", table);
    sqlite3_finalize(stmt);
    return rc == SQLITE_ROW;
}

int CDbSqlite::Exec(const char* sql) {
    if (!sql) return -1;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    char* err = nullptr;
    if (sqlite3_exec(m_pDb, sql, nullptr, nullptr, &err) == SQLITE_OK) return 0;
    printf("[CDbSqlite::Exec] %s: %s\n", err ? err : sqlite3_errmsg(m_pDb), sql);
    sqlite3_free(err);
    return -1;
}

// Failed SQL, an empty result and a NULL value give 0 too, so a caller cannot tell them from a
// stored 0.
int CDbSqlite::QueryInt(const char* sql) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    std::unique_ptr<CRowSet> rows = Load(sql, "QueryInt");
    if (!rows || rows->IsEOF()) return 0;
    return rows->GetInt(0);
}

const char* CDbSqlite::QueryStr(const char* sql) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    std::unique_ptr<CRowSet> rows = Load(sql, "QueryStr");
    // The row set dies on return, so the text is copied into the connection. The pointer holds
    // until the next QueryStr on this connection.
    m_strResult = rows && !rows->IsEOF() ? rows->GetStr(0) : "";
    return m_strResult.c_str();
}

// A new row set already stands on its first row: test IsEOF, read, then MoveNext. With handles 1
// and 3 open the next one is 2. A closed handle is given out again, so it must not be used after
// Close.
int CDbSqlite::Query(const char* sql, int) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    std::unique_ptr<CRowSet> rows = Load(sql, "Query");
    if (!rows) return -1;
    // Lowest free handle, so handles stay small however long the run.
    int handle = kFirstHandle;
    while (m_rowSets.count(handle)) ++handle;
    m_rowSets[handle] = std::move(rows);
    return handle;
}

CRowSet* CDbSqlite::Find(int handle) const {
    auto it = m_rowSets.find(handle);
    return it == m_rowSets.end() ? nullptr : it->second.get();
}

int CDbSqlite::IsEOF(int handle) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    CRowSet* rows = Find(handle);
    // An unknown handle, such as the -1 of a failed Query, counts as ended, so a loop over it
    // stops at once.
    return !rows || rows->IsEOF();
}

int CDbSqlite::MoveNext(int handle) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    CRowSet* rows = Find(handle);
    return rows && rows->MoveNext();
}

int CDbSqlite::Close(int handle) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_rowSets.erase(handle) ? 1 : 0;
}

int CDbSqlite::GetInt(int handle, const char* column) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    CRowSet* rows = Find(handle);
    return rows ? rows->GetInt(column) : 0;
}

// The text lives in the row set: the pointer survives MoveNext but not Close of its handle.
const char* CDbSqlite::GetStr(int handle, const char* column) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    CRowSet* rows = Find(handle);
    return rows ? rows->GetStr(column) : "";
}
