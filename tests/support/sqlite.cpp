/*
 * Reads and writes database files directly with SQLite, and sets up a pair of databases opened
 * through the plug-in. Each raw call opens its own connection and closes it before returning, so
 * it sees what has been committed to the file and not the plug-in's uncommitted changes. RawInt
 * builds on RawStr and RawStr on RawRows, so errors in all three surface as the exceptions thrown
 * there.
 */
#include "sqlite.h"

#include <sqlite3.h>

#include <stdexcept>

namespace vektest {

namespace {

// One connection of the kit's own, closed on every path.
class RawDb {
public:
    RawDb(const std::string& file, int flags) : m_db(nullptr) {
        if (sqlite3_open_v2(file.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
            // The destructor won't run for a throwing constructor.
            std::string why = "open " + file + ": " + (m_db ? sqlite3_errmsg(m_db) : "out of memory");
            // SQLite usually hands out a handle even when opening fails, and it has to be closed.
            // The message is built first because it is read from that handle.
            sqlite3_close(m_db);
            throw std::runtime_error(why);
        }
        // Waits up to 10 seconds for a lock held by another connection, such as the plug-in's,
        // before a statement fails as busy.
        sqlite3_busy_timeout(m_db, 10000);
    }
    ~RawDb() { sqlite3_close(m_db); }
    sqlite3* get() const { return m_db; }
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(what + ": " + (m_db ? sqlite3_errmsg(m_db) : "out of memory"));
    }

private:
    sqlite3* m_db;
};

}  // namespace

Rows RawRows(const std::string& file, const std::string& sql) {
    RawDb db(file, SQLITE_OPEN_READONLY);
    sqlite3_stmt* stmt = nullptr;
    // Only the first statement in sql is compiled. On failure stmt stays null, so nothing needs
    // finalizing before the throw.
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        db.fail("prepare \"" + sql + "\"");
    Rows rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        Row row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            // Must come before sqlite3_column_bytes: this call converts the value to text, and the
            // byte count then refers to that text. A NULL column gives a null pointer and length
            // 0.
            const unsigned char* text = sqlite3_column_text(stmt, i);
            row.emplace_back(text ? reinterpret_cast<const char*>(text) : "",
                             static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
        }
        rows.push_back(std::move(row));
    }
    // Finalized before the check, as fail throws and sqlite3_close refuses to close a connection
    // that still has a statement.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) db.fail("step \"" + sql + "\"");
    return rows;
}

std::string RawStr(const std::string& file, const std::string& sql) {
    Rows rows = RawRows(file, sql);
    return rows.empty() || rows[0].empty() ? "" : rows[0][0];
}

long long RawInt(const std::string& file, const std::string& sql) {
    std::string s = RawStr(file, sql);
    // Text that doesn't start with a number makes stoll throw; "12.5" gives 12.
    return s.empty() ? 0 : std::stoll(s);
}

void RawExec(const std::string& file, const std::string& sql) {
    RawDb db(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    char* err = nullptr;
    if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        // Copied before sqlite3_free releases the message.
        std::string msg = err ? err : "failed";
        sqlite3_free(err);
        throw std::runtime_error("exec \"" + sql + "\": " + msg);
    }
}

SqliteFixture::SqliteFixture()
    : m_dbPath(m_dir.file("dbDat0.db3")),
      m_hisPath(m_dir.file("dbHis0.db3")),
      m_db(m_plugin.open(m_dbPath)),
      m_his(m_plugin.open(m_hisPath)) {
    // If this throws, the members already built are destroyed in reverse order, so the plug-in
    // goes before the temp dir.
    if (!m_db || !m_db->Connect(0, 0)) throw std::runtime_error("cannot open " + m_dbPath);
    if (!m_his || !m_his->Connect(0, 0)) throw std::runtime_error("cannot open " + m_hisPath);
}

// Releases the databases while their folder still exists; the members are destroyed only after
// this body.
SqliteFixture::~SqliteFixture() { m_plugin.release(); }

}  // namespace vektest
