// What callers of a database connection rely on: results without a current
// row, failed statements, row order, several row sets, text bytes.
#include <gtest/gtest.h>

#include <string>

#include "vektest.h"

namespace {

class DbContract : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without its table.
    void SetUp() override {
        ASSERT_EQ(0, db->Exec("create table tbEnvir(DID INTEGER PRIMARY KEY, SID int, Name text, Tmp int)"));
    }
    // The values are pasted into the statement: name must hold no single quote, and tmp goes in
    // unquoted so that it can be a number or NULL. A failed assertion leaves this helper, not the
    // calling test.
    void Insert(int sid, const std::string& name, const std::string& tmp) {
        std::string sql = "insert into tbEnvir(SID,Name,Tmp) values(" + std::to_string(sid) + ",'" + name +
                          "'," + tmp + ")";
        ASSERT_EQ(0, db->Exec(sql.c_str())) << sql;
    }
    // Must stay ahead of db, which is initialised from it. gtest builds a new fixture object for
    // each test.
    vektest::SqliteFixture fx;
    IDbBase* db = fx.db();
};

TEST_F(DbContract, RowSetWithoutCurrentRowGivesZeroAndEmptyText) {
    int h = db->Query("select * from tbEnvir", -1);
    // No rows is still success: the sign of the handle reports the statement, and IsEOF reports
    // the rows.
    ASSERT_GE(h, 0);
    EXPECT_TRUE(db->IsEOF(h));
    EXPECT_EQ(0, db->GetInt(h, "SID"));
    ASSERT_NE(nullptr, db->GetStr(h, "Name"));
    EXPECT_STREQ("", db->GetStr(h, "Name"));
    EXPECT_EQ(0, db->MoveNext(h));
    EXPECT_EQ(1, db->Close(h));

    // Walked past the last row: the same.
    Insert(7, "a", "215");
    h = db->Query("select * from tbEnvir", -1);
    ASSERT_FALSE(db->IsEOF(h));
    EXPECT_EQ(7, db->GetInt(h, "SID"));
    // Returns 0 because it steps off the one row; the set stays open and still has to be closed.
    EXPECT_EQ(0, db->MoveNext(h));
    EXPECT_TRUE(db->IsEOF(h));
    EXPECT_EQ(0, db->GetInt(h, "SID"));
    EXPECT_STREQ("", db->GetStr(h, "Name"));
    db->Close(h);
}

TEST_F(DbContract, FailedQueryGivesNegativeHandleThatIsAtEnd) {
    // Failing at prepare (syntax, missing table) and at the first step
    // (integer overflow is raised while the row is computed).
    const char* bad[] = {"selec * from tbEnvir", "select * from tbMissing",
                         "select abs(-9223372036854775807 - 1) as v"};
    for (const char* sql : bad) {
        SCOPED_TRACE(sql);
        int h = db->Query(sql, -1);
        // The negative handle can be passed on to the calls below, so a caller that forgets to
        // check it sees an empty result.
        EXPECT_LT(h, 0);
        EXPECT_TRUE(db->IsEOF(h));
        EXPECT_EQ(0, db->GetInt(h, "v"));
        EXPECT_STREQ("", db->GetStr(h, "v"));
        EXPECT_EQ(0, db->MoveNext(h));
        EXPECT_EQ(0, db->Close(h));
    }
    // No partial row set was left behind: the first handle is free again.
    int h = db->Query("select 1", -1);
    // Handles start at 1 and a free one is reused; a failed query that kept its slot would push
    // this to 2 or more.
    EXPECT_EQ(1, h);
    db->Close(h);
}

TEST_F(DbContract, FailedStatementsReportFailureAndChangeNothing) {
    Insert(1, "a", "1");
    EXPECT_NE(0, db->Exec("insert into tbEnvir(SID, Nope) values(2, 1)"));
    EXPECT_NE(0, db->Exec("update tbEnvir set Nope=1"));
    EXPECT_NE(0, db->Exec(nullptr));
    EXPECT_EQ(0, db->QueryInt(nullptr));
    EXPECT_STREQ("", db->QueryStr(nullptr));
    EXPECT_LT(db->Query(nullptr, -1), 0);
    EXPECT_EQ(0, db->TableExists(nullptr));
    // No row set is open at this point, so handle 1 is as unknown as the null column name.
    EXPECT_EQ(0, db->GetInt(1, nullptr));
    // The first count shows that the original row is intact, the second that no other row was
    // added.
    EXPECT_EQ(1, fx.dbInt("select count(*) from tbEnvir where SID=1"));
    EXPECT_EQ(1, db->QueryInt("select count(*) from tbEnvir"));
}

TEST_F(DbContract, RowsComeInInsertionOrderWithoutOrderBy) {
    // Names and SIDs deliberately out of order, a row deleted and one added
    // afterwards: the newest row still comes last.
    const char* names[] = {"zeta", "alpha", "mu", "beta"};
    const int sids[] = {40, 10, 30, 20};
    // DID is the rowid and is not given, so SQLite numbers the rows 1 to 4 as they arrive.
    // Deleting "mu" (3) leaves 4 as the highest, "omega" gets 5, and a plain table scan runs in
    // rowid order.
    for (int i = 0; i < 4; ++i) Insert(sids[i], names[i], "0");
    ASSERT_EQ(0, db->Exec("delete from tbEnvir where Name='mu'"));
    Insert(5, "omega", "0");

    const char* expected[] = {"zeta", "alpha", "beta", "omega"};
    int h = db->Query("select * from tbEnvir where Tmp=0", -1);
    for (const char* name : expected) {
        ASSERT_FALSE(db->IsEOF(h)) << "missing " << name;
        EXPECT_STREQ(name, db->GetStr(h, "Name"));
        db->MoveNext(h);
    }
    EXPECT_TRUE(db->IsEOF(h));
    db->Close(h);
}

TEST_F(DbContract, QueryIntAndQueryStrTakeTheFirstColumnOfTheFirstRow) {
    Insert(3, "first", "215");
    Insert(4, "second", "NULL");
    EXPECT_EQ(2, db->QueryInt("select count(*) from tbEnvir"));
    // Tmp is listed first, so 215 comes back and not the SID 3; the second row is ignored.
    EXPECT_EQ(215, db->QueryInt("select Tmp, SID from tbEnvir"));
    EXPECT_STREQ("first", db->QueryStr("select Name from tbEnvir"));
    EXPECT_STREQ("215", db->QueryStr("select Tmp from tbEnvir where SID=3"));

    struct Case {
        const char* sql;
        int asInt;
        const char* asStr;
    };
    // All three cases give the same 0 and empty text, so a caller of these two methods cannot tell
    // a failed statement from a missing row.
    const Case none[] = {
        {"select Name from tbEnvir where SID=99", 0, ""},  // no row
        {"select Tmp from tbEnvir where SID=4", 0, ""},    // NULL
        {"select nonsense from", 0, ""},                   // failure
    };
    for (const Case& c : none) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(c.asInt, db->QueryInt(c.sql));
        const char* s = db->QueryStr(c.sql);
        ASSERT_NE(nullptr, s);
        EXPECT_STREQ(c.asStr, s);
    }
}

TEST_F(DbContract, ColumnsAreFoundByNameWhateverTheirCaseAndType) {
    // Tmp is declared int, but SQLite keeps 2.75 as a real because converting it would lose the
    // fraction.
    ASSERT_EQ(0, db->Exec("insert into tbEnvir(SID,Name,Tmp) values(12,'-35',2.75)"));
    int h = db->Query("select SID, Name, Tmp, NULL as Gone from tbEnvir", -1);
    ASSERT_FALSE(db->IsEOF(h));
    EXPECT_EQ(12, db->GetInt(h, "sid"));
    EXPECT_EQ(12, db->GetInt(h, "SID"));
    EXPECT_STREQ("12", db->GetStr(h, "Sid"));
    EXPECT_EQ(-35, db->GetInt(h, "Name"));   // text holding a number
    EXPECT_EQ(2, db->GetInt(h, "Tmp"));      // real truncated
    EXPECT_STREQ("2.75", db->GetStr(h, "Tmp"));
    EXPECT_EQ(0, db->GetInt(h, "Gone"));
    EXPECT_STREQ("", db->GetStr(h, "Gone"));
    // An unknown column reads like a NULL one, so a misspelt name does not show up as an error.
    EXPECT_EQ(0, db->GetInt(h, "NoSuchColumn"));
    EXPECT_STREQ("", db->GetStr(h, "NoSuchColumn"));
    db->Close(h);
}

TEST_F(DbContract, SeveralRowSetsStayOpenAndIndependent) {
    for (int i = 1; i <= 3; ++i) Insert(i, "n" + std::to_string(i), std::to_string(i * 10));
    int a = db->Query("select * from tbEnvir", -1);
    // a covers SIDs 1, 2, 3 and b covers 2, 3; moving b must leave a on its first row.
    int b = db->Query("select * from tbEnvir where SID>1", -1);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_NE(a, b);
    EXPECT_EQ(1, db->GetInt(a, "SID"));
    EXPECT_EQ(2, db->GetInt(b, "SID"));
    db->MoveNext(b);
    EXPECT_EQ(1, db->GetInt(a, "SID"));
    EXPECT_EQ(3, db->GetInt(b, "SID"));

    // Writing while row sets are open works; the open sets keep their rows.
    ASSERT_EQ(0, db->Exec("update tbEnvir set Tmp=0"));
    ASSERT_EQ(0, db->Exec("delete from tbEnvir where SID=2"));
    db->MoveNext(a);
    // Row 2 is deleted and Tmp is 0 in the table by now, yet a still delivers 2 and 20: a row set
    // shows the data as it was at query time.
    EXPECT_EQ(2, db->GetInt(a, "SID"));
    EXPECT_EQ(20, db->GetInt(a, "Tmp"));

    EXPECT_EQ(1, db->Close(b));
    EXPECT_EQ(0, db->Close(b));  // twice: nothing left to close
    db->MoveNext(a);
    EXPECT_EQ(3, db->GetInt(a, "SID"));
    db->Close(a);
}

TEST_F(DbContract, HandlesStaySmallOverALongRun) {
    // Stays open throughout, so the loop has to manage with one further handle; without reuse the
    // numbers would pass 2 on the second turn.
    int keep = db->Query("select 1", -1);
    for (int i = 0; i < 2000; ++i) {
        int h = db->Query("select * from tbEnvir", -1);
        ASSERT_GE(h, 0);
        ASSERT_LE(h, 2);
        db->Close(h);
    }
    db->Close(keep);
}

TEST_F(DbContract, TableExistsTakesTheNameAsDataNotSql) {
    EXPECT_NE(0, db->TableExists("tbEnvir"));
    // Table names match without regard to case, as in SQLite itself.
    EXPECT_NE(0, db->TableExists("TBENVIR"));
    EXPECT_EQ(0, db->TableExists("tbLeak"));
    // Pasted between quotes, this text would make the condition true for any table, and the next
    // one would run a drop; the last check shows that the table survived.
    EXPECT_EQ(0, db->TableExists("x' or '1'='1"));
    EXPECT_EQ(0, db->TableExists("tbEnvir'; drop table tbEnvir; --"));
    EXPECT_NE(0, db->TableExists("tbEnvir"));
}

TEST_F(DbContract, GbkTextIsStoredAndReturnedByteForByte) {
    // GBK trail bytes start at 0x40, so none can be a single quote (0x27) and Insert's quoting
    // holds. The bytes are not valid UTF-8, so a conversion anywhere on the way would change them.
    const std::string name = vektest::Gbk("温湿度1");
    Insert(1, name, "0");
    int h = db->Query("select Name from tbEnvir", -1);
    // Compared as hex so that a failure prints readable bytes. The text is copied into a string
    // before the row set is closed.
    EXPECT_EQ(vektest::Hex(name), vektest::Hex(std::string(db->GetStr(h, "Name"))));
    db->Close(h);
    EXPECT_EQ(vektest::Hex(name), vektest::Hex(std::string(db->QueryStr("select Name from tbEnvir"))));
    EXPECT_EQ(vektest::Hex(name), vektest::Hex(fx.dbStr("select Name from tbEnvir")));
}

TEST_F(DbContract, DatabaseFileIsInWalModeAndReadableByOthers) {
    Insert(9, "x", "1");
    // WAL mode is recorded in the database file, so later connections find it without setting it;
    // it lets readers carry on while another connection writes.
    EXPECT_EQ("wal", fx.dbStr("pragma journal_mode"));
    EXPECT_EQ("wal", fx.hisStr("pragma journal_mode"));
    EXPECT_EQ(9, fx.dbInt("select SID from tbEnvir"));
    EXPECT_NE(0, fx.db()->Connect(0, 0));
}

}  // namespace
