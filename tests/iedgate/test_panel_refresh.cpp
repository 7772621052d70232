// The table-to-panel refresh: rows of a driver table into panel records,
// against the in-process panel and SQLite through libvekdb.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PanelRefresh.h"
#include "SerHelper.h"
#include "panel_engine.h"
#include "panel_ser.h"
#include "vektest.h"

namespace {

// Each test gets its own database, engine and channel. Rows go in through Envir or Exec,
// CSerHelper::SerUpdBy reads them from fx.db() and sends frames through ser into engine, and
// Records turns the engine's log into one line of text to compare.
class Refresh : public ::testing::Test {
protected:
    Refresh() : ser(engine) {}
    void SetUp() override {
        Exec(
            "create table tbEnvir(SID INTEGER,Type INTEGER,State INTEGER,Tem INTEGER,Hum INTEGER)");
        Exec(
            "create table tbEnvirSF6(SID INTEGER,Type INTEGER,State INTEGER,SF6 INTEGER,O2 INTEGER,"
            "ST INTEGER)");
    }
    // ASSERT_EQ leaves only this function, so a failed statement is reported with its SQL but the
    // calling test runs on.
    void Exec(const std::string& sql) { ASSERT_EQ(0, fx.db()->Exec(sql.c_str())) << sql; }
    void Envir(int sid, int type, int state, int tem, int hum) {
        Exec("insert into tbEnvir values(" + std::to_string(sid) + "," + std::to_string(type) +
             "," + std::to_string(state) + "," + std::to_string(tem) + "," + std::to_string(hum) +
             ")");
    }
    // Every record written, "ADDR=w,w,w" in order.
    std::string Records() {
        std::string s;
        char b[16];
        for (const vekpanel::Frame& f : engine.Log()) {
            snprintf(b, sizeof b, "%s%04X=", s.empty() ? "" : " ", f.addr);
            s += b;
            // The data is bytes, two to a word. Words print as unsigned decimals, so a stored -5
            // shows as 65531.
            for (size_t i = 0; i < f.data.size() / 2; i++)
                s += (i ? "," : "") + std::to_string(f.Word(i));
        }
        return s;
    }

    vektest::SqliteFixture fx;
    // Must stay declared before ser, whose constructor takes it: members are built in declaration
    // order.
    vekpanel::PanelEngine engine;
    vekpanel::PanelSer ser;
};

}  // namespace

TEST_F(Refresh, RowsGoToConsecutiveRecords) {
    Envir(1, 1280, 0, 251, 603);
    Envir(2, 1796, 1, 262, 550);
    Envir(3, 1796, 0, 240, 480);
    Envir(4, 1280, 2, -5, 0);
    // A positive idest keeps the rows of that Type, a negative one keeps all but that Type, and 0
    // keeps every row. SID and Type are not sent, so a record is State, Tem, Hum and the next one
    // starts three words on: 0500, 0503, 0506. For 1281 no row matches, which leaves a single
    // record with state 2.
    struct Case {
        int idest;
        const char* records;
    } cases[] = {
        {0, "0500=0,251,603 0503=1,262,550 0506=0,240,480 0509=2,65531,0"},
        {1796, "0700=1,262,550 0703=0,240,480"},
        {-1796, "0500=0,251,603 0503=2,65531,0"},
        {1281, "0500=2,0,0"},
    };
    for (const Case& c : cases) {
        // Without this the records of the earlier cases would still be in the string.
        engine.ClearLog();
        CSerHelper::SerUpdBy(&ser, fx.db(), "tbEnvir", c.idest);
        EXPECT_EQ(c.records, Records()) << c.idest;
    }
}

TEST_F(Refresh, NoRowsIsOneNoDataRecord) {
    struct Case {
        const char* table;
        int idest;
        const char* records;
    } cases[] = {
        {"tbTransf", 0, "0100=2,0,0,0"},   {"tbNoSuch", 0, "0500=2,0,0"},
        {"tbEnvirSF6", 0, "05F0=2,0,0,0"}, {"tbLeakPv", 0, "0600=2,0"},
        {"tbEnvir", 1287, "05F4=2,0,0"},
    };
    for (const Case& c : cases) {
        engine.ClearLog();
        CSerHelper::SerUpdBy(&ser, fx.db(), c.table, c.idest);
        EXPECT_EQ(c.records, Records()) << c.table;
    }
    engine.ClearLog();
    CSerHelper::SerUpdBy(&ser, nullptr, "tbEnvir", 0);
    EXPECT_EQ("0500=2,0,0", Records()) << "no database";
}

TEST_F(Refresh, UnknownTableLayoutCopiesNoRow) {
    Exec("create table tbOther(SID INTEGER,Type INTEGER,State INTEGER)");
    Exec("insert into tbOther values(1,5,0)");
    CSerHelper::SerUpdBy(&ser, fx.db(), "tbOther", 0);
    // A table that exists with rows but has no known layout sends nothing at all, unlike a missing
    // table, which sends the no-data record.
    EXPECT_EQ("", Records());
}

// A layout has room for the 16 devices of a kind; the overlap of the gas
// records with the ozone ones is the panel map's own and stays.
TEST_F(Refresh, RowsBeyondTheRoomAreNotWritten) {
    for (int i = 0; i < 20; i++) Envir(i + 1, 1280, 0, i, 0);
    CSerHelper::SerUpdBy(&ser, fx.db(), "tbEnvir", 0);
    const std::vector<vekpanel::Frame> log = engine.Log();
    ASSERT_EQ(16u, log.size());
    // The sixteenth record starts at 0x052D and ends at 0x052F.
    EXPECT_EQ(0x0500 + 3 * 15, log.back().addr);
    EXPECT_EQ(0, engine.Word(0x0530));

    engine.ClearLog();
    Exec("insert into tbEnvirSF6 values(1,1286,0,11,209,0)");
    Exec("insert into tbEnvirSF6 values(2,1286,1,12,190,1)");
    CSerHelper::SerUpdBy(&ser, fx.db(), "tbEnvirSF6", 0);
    // These records are four words long (State, SF6, O2, ST), so the second lands on 05F4, the
    // address used for Type 1287 above.
    EXPECT_EQ("05F0=0,11,209,0 05F4=1,12,190,1", Records());
}

namespace {

// libvekdb behind a plug-in that takes any name for a table, recording the
// SQL it is given.
class LooseDb : public IDbBase {
public:
    explicit LooseDb(IDbBase* db) : m_db(db) {}
    int Connect(int a, int b) override { return m_db->Connect(a, b); }
    // With every name reported as existing, the existence check can't turn a name away, and only
    // the check of the name itself is left to do it.
    int TableExists(const char*) override { return 1; }
    int Exec(const char* sql) override { return m_db->Exec(sql); }
    int QueryInt(const char* sql) override { return m_db->QueryInt(sql); }
    const char* QueryStr(const char* sql) override { return m_db->QueryStr(sql); }
    int Query(const char* sql, int r) override {
        // Recorded before the call, so a statement that the database refuses is still seen. Only
        // Query records; Exec, QueryInt and QueryStr just pass on.
        queries.push_back(sql);
        return m_db->Query(sql, r);
    }
    int IsEOF(int h) override { return m_db->IsEOF(h); }
    int MoveNext(int h) override { return m_db->MoveNext(h); }
    int Close(int h) override { return m_db->Close(h); }
    int GetInt(int h, const char* c) override { return m_db->GetInt(h, c); }
    const char* GetStr(int h, const char* c) override { return m_db->GetStr(h, c); }
    std::vector<std::string> queries;

private:
    IDbBase* m_db;
};

}  // namespace

TEST_F(Refresh, OnlyAPlainNameReachesTheSql) {
    Envir(1, 1280, 0, 251, 603);
    LooseDb db(fx.db());
    // Blanks, punctuation, a leading digit and an empty name must each end in the no-data record
    // without a query.
    const char* names[] = {"tbEnvir where 1=1 union select 1,1,1,1,1 --",
                           "tbEnvir;drop table tbEnvir", "1tbEnvir", "", "tb Envir"};
    for (const char* name : names) {
        engine.ClearLog();
        CSerHelper::SerUpdBy(&ser, &db, name, 0);
        EXPECT_EQ("0500=2,0,0", Records()) << name;
    }
    // The message is evaluated only on failure, when the list has an element, so front() is valid
    // here.
    EXPECT_TRUE(db.queries.empty()) << db.queries.front();
    // The counter-check: a plain name does get through the same wrapper, with idest as the Type
    // filter.
    CSerHelper::SerUpdBy(&ser, &db, "tbEnvir", 1280);
    ASSERT_EQ(1u, db.queries.size());
    EXPECT_EQ("select * from tbEnvir where Type=1280", db.queries[0]);
    EXPECT_TRUE(SerPlainName("tb_Envir2"));
    // Underscores and later digits are accepted; 65 characters are too many.
    EXPECT_FALSE(SerPlainName(std::string(65, 't').c_str()));
    EXPECT_FALSE(SerPlainName(nullptr));
}
