// Loading the plug-in, opening databases by name, and releasing them all.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "vektest.h"

namespace {

TEST(DbPluginLoad, ExportsBothEntryPoints) {
    std::string out = vektest::DefinedSymbols(vektest::BinDir() + "/libvekdb.so");
    // "T" marks a global code symbol in nm's format. The space before and the line end after the
    // name pin it exactly, so a C++-mangled name would not match.
    EXPECT_NE(std::string::npos, out.find(" T GetDbManager\n")) << out;
    EXPECT_NE(std::string::npos, out.find(" T FreeDbManager\n")) << out;
}

TEST(DbPluginLoad, ManagerIsOneObjectUntilFreed) {
    vektest::DbPlugin plugin;
    EXPECT_EQ(plugin.manager(), plugin.getEntry()());
    plugin.release();
    plugin.freeEntry()();  // a second release finds nothing to free
    // A new manager after the release works as the first did.
    IDbManager* again = plugin.getEntry()();
    ASSERT_NE(nullptr, again);
    vektest::TempDir dir;
    IDbBase* db = again->CreateDb(dir.file("x.db3").c_str(), 0);
    ASSERT_NE(nullptr, db);
    EXPECT_EQ(0, db->Exec("create table t(a)"));
    plugin.freeEntry()();
}

// Names are relative to the working directory, as "tmp/dbDat0.db3" is on
// the board.
class DbInWorkingDir : public ::testing::Test {
protected:
    // The order of these members matters. They end in reverse: the plug-in goes first, then the
    // working directory is restored, and the directory is deleted last.
    vektest::TempDir dir;
    vektest::ScopedCwd cwd{dir.path()};
    vektest::DbPlugin plugin;
};

TEST_F(DbInWorkingDir, CreatesTheFileRelativeToTheWorkingDirectory) {
    ASSERT_EQ(0, mkdir("tmp", 0755));
    IDbBase* db = plugin.open("tmp/dbDat0.db3");
    ASSERT_NE(nullptr, db);
    EXPECT_NE(0, db->Connect(0, 0));
    // One Exec call runs both statements.
    ASSERT_EQ(0, db->Exec("create table tbSMType(Type int); insert into tbSMType values(1280)"));
    // Read back by absolute path, which proves where the relative name led.
    EXPECT_EQ(1280, vektest::RawInt(dir.file("tmp/dbDat0.db3"), "select Type from tbSMType"));
}

TEST_F(DbInWorkingDir, MissingFolderGivesNull) {
    // Nothing has made "tmp" in this fresh directory, and opening a database does not create
    // folders.
    EXPECT_EQ(nullptr, plugin.open("tmp/dbDat0.db3"));
    EXPECT_EQ(nullptr, plugin.manager()->CreateDb(nullptr, 0));
    EXPECT_EQ(nullptr, plugin.open(""));
}

TEST_F(DbInWorkingDir, FileThatIsNoDatabaseDoesNotConnect) {
    std::ofstream("junk.db3") << std::string(4096, 'x');
    IDbBase* db = plugin.open("junk.db3");
    // Null and an object that does not connect are both accepted. SQLite does not check the file
    // header until it first reads the file, so opening alone may succeed.
    if (db) {
        EXPECT_EQ(0, db->Connect(0, 0));
        EXPECT_NE(0, db->Exec("create table t(a)"));
        EXPECT_LT(db->Query("select 1 from t", -1), 0);
    }
}

TEST_F(DbInWorkingDir, FreeDbManagerClosesEveryDatabase) {
    IDbBase* a = plugin.open("a.db3");
    IDbBase* b = plugin.open("b.db3");
    IDbBase* a2 = plugin.open("a.db3");
    ASSERT_TRUE(a && b && a2);
    ASSERT_EQ(0, a->Exec("create table t(x); insert into t values(1)"));
    // The row written through a is visible through a2, which was opened under the same name.
    EXPECT_EQ(1, a2->QueryInt("select x from t"));
    int open = b->Query("select 1", -1);  // a row set left open by its caller
    ASSERT_GE(open, 0);
    // Without this check, the zero after the release would prove nothing.
    ASSERT_GT(vektest::OpenDescriptorsOf(dir.path()), 0);

    plugin.release();
    EXPECT_EQ(0, vektest::OpenDescriptorsOf(dir.path()));
    // The row must still be readable once all connections are closed.
    EXPECT_EQ(1, vektest::RawInt(dir.file("a.db3"), "select x from t"));
}

}  // namespace
