// The room's two processes on one database file: the host writes every poll
// while the gateway reads, and neither may see a failed statement or half a
// transaction.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "vektest.h"

namespace {

const int kTurns = 300;

// Each turn writes two rows in one transaction into its own table and reads
// the other side's table, whose row count must always be even. Returns the
// number of problems; runs in both processes on connections of their own.
int Work(const std::string& file, const char* mine, const char* theirs, const std::function<bool()>& start) {
    vektest::DbPlugin plugin;
    IDbBase* db = plugin.open(file);
    if (!db || !db->Connect(0, 0)) return 1;
    if (!start()) return 1;
    int problems = 0;
    for (int i = 0; i < kTurns; ++i) {
        std::string write = std::string("begin; insert into ") + mine + "(v) values(" + std::to_string(i) +
                            "); insert into " + mine + "(v) values(" + std::to_string(i) + "); commit";
        if (db->Exec(write.c_str()) != 0) {
            ++problems;
            db->Exec("rollback");
        }
        std::string count = std::string("select count(*) as n from ") + theirs;
        int h = db->Query(count.c_str(), -1);
        if (h < 0 || db->IsEOF(h) || db->GetInt(h, "n") % 2 != 0) ++problems;
        db->Close(h);
        if (db->QueryInt(count.c_str()) % 2 != 0) ++problems;
    }
    return problems;
}

TEST(DbTwoProcesses, WriteAndReadOneFileAtTheSameTime) {
    vektest::TempDir dir;
    std::string file = dir.file("dbDat0.db3");
    vektest::RawExec(file, "pragma journal_mode=WAL; create table tbHost(v int); create table tbGate(v int)");

    int start[2];
    ASSERT_EQ(0, pipe(start));
    fflush(stdout);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(start[1]);
        char go;
        int problems = Work(file, "tbGate", "tbHost", [&] { return read(start[0], &go, 1) == 1; });
        fflush(stdout);
        _exit(problems == 0 ? 0 : 1);
    }
    close(start[0]);
    // Both sides open their connections, then the parent lets the child go.
    int problems = Work(file, "tbHost", "tbGate", [&] { return write(start[1], "g", 1) == 1; });
    close(start[1]);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child saw failures";
    EXPECT_EQ(0, problems);
    EXPECT_EQ(2 * kTurns, vektest::RawInt(file, "select count(*) from tbHost"));
    EXPECT_EQ(2 * kTurns, vektest::RawInt(file, "select count(*) from tbGate"));
}

}  // namespace
