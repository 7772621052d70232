// Shared pieces of the on/off and transformer driver tests: a fake wall
// clock, and the CREATE text of a driver table as the driver gave it.
#ifndef VEK_TEST_POWER_FIXTURE_H
#define VEK_TEST_POWER_FIXTURE_H

#include <string>

#include "SMClock.h"
#include "vektest.h"

// Swaps the driver library's wall clock for a fake one for the lifetime of
// the object; the test moves it on by hand.
class FakeWall {
public:
    // 15 March 2015, 08:00 UTC, unless told otherwise.
    explicit FakeWall(long long start = 1426406400) {
        Now() = start;
        SMSetWallClock(Read);
    }
    ~FakeWall() { SMSetWallClock(nullptr); }
    FakeWall(const FakeWall&) = delete;
    FakeWall& operator=(const FakeWall&) = delete;

    void advanceMinutes(int minutes) { Now() += 60LL * minutes; }

private:
    static long long& Now() {
        static long long now = 0;
        return now;
    }
    static long long Read() { return Now(); }
};

// The statement that created table in the database file, with the first two
// words in the driver's lower case (SQLite keeps them in capitals).
inline std::string CreatedAs(const std::string& file, const std::string& table) {
    std::string sql =
        vektest::RawStr(file, "select sql from sqlite_master where name='" + table + "'");
    const std::string head = "CREATE TABLE ";
    if (sql.compare(0, head.size(), head) == 0) sql.replace(0, head.size(), "create table ");
    return sql;
}

#endif
