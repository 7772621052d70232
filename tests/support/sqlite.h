// Databases for tests: real files in a temp dir opened through the real
// libvekdb, plus raw sqlite3 reads that check the files independently of it.
#ifndef VEKTEST_SQLITE_H
#define VEKTEST_SQLITE_H

#include <string>
#include <vector>

#include "IDbBase.h"
#include "plugins.h"
#include "tempdir.h"

namespace vektest {

using Row = std::vector<std::string>;  // NULL reads as ""
using Rows = std::vector<Row>;

// Raw reads with the sqlite3 C API on a read-only connection of its own.
// Throws std::runtime_error (with the SQLite message) when the file cannot
// be opened or the statement fails.
Rows RawRows(const std::string& file, const std::string& sql);
// First column of the first row; "" / 0 when there is no row.
std::string RawStr(const std::string& file, const std::string& sql);
long long RawInt(const std::string& file, const std::string& sql);
// Statement(s) on a read-write connection of its own (set up a file behind
// the plug-in's back). Throws on failure.
void RawExec(const std::string& file, const std::string& sql);

// A temp dir with the current database (dbDat0.db3) and the history
// database (dbHis0.db3), both created and opened through libvekdb. Tables
// are the test's business. Use as a member of a test fixture, e.g.
//   struct EnvirTest : ::testing::Test { vektest::SqliteFixture fx; };
// Throws std::runtime_error when the plug-in or a database fails to open.
class SqliteFixture {
public:
    SqliteFixture();
    ~SqliteFixture();

    IDbBase* db() const { return m_db; }    // current database
    IDbBase* his() const { return m_his; }  // history database
    const std::string& dbPath() const { return m_dbPath; }
    const std::string& hisPath() const { return m_hisPath; }
    const TempDir& dir() const { return m_dir; }
    DbPlugin& plugin() { return m_plugin; }

    // Raw reads of the current or the history file (see RawRows).
    Rows dbRows(const std::string& sql) const { return RawRows(m_dbPath, sql); }
    Rows hisRows(const std::string& sql) const { return RawRows(m_hisPath, sql); }
    long long dbInt(const std::string& sql) const { return RawInt(m_dbPath, sql); }
    long long hisInt(const std::string& sql) const { return RawInt(m_hisPath, sql); }
    std::string dbStr(const std::string& sql) const { return RawStr(m_dbPath, sql); }
    std::string hisStr(const std::string& sql) const { return RawStr(m_hisPath, sql); }

private:
    TempDir m_dir;  // outlives the plug-in, which closes the files first
    DbPlugin m_plugin;
    std::string m_dbPath;
    std::string m_hisPath;
    IDbBase* m_db;
    IDbBase* m_his;
};

}  // namespace vektest

#endif
