// The update pass: rows of the drivers' tables and the input and output
// levels, through the alarm engine, onto the panel and into the model.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "FamilyHandles.h"
#include "family_tables.h"
#include "hal_time.h"
#include "model/mms_value_type.h"
#include "wrapper_fixture.h"

using vekfam::AlarmRecord;
using vekfam::BoolOf;
using vekfam::FloatOf;
using vekfam::IntOf;
using vekfam::QualityOf;
using vekfam::TimeOf;
using vektest::Gbk;
using vektest::Hex;

namespace {

// Runs UpdIed, one update pass, inside the test process and checks both of its destinations, the
// panel words and the model attributes. A test sets flags, counts and alarm records, calls Serve
// to build the model and its server, inserts rows or queues I/O levels, and then runs the pass.
// Levels take effect after UpdSer has fetched them, so a queued reply needs UpdSer before UpdIed.
// Alarm state lasts from pass to pass, and with it the log lines and linkage outputs that an
// episode causes.
const uint16_t GOOD = QUALITY_VALIDITY_GOOD;
// The pass marks unavailable data with both parts, validity invalid and detail failure, so
// comparing for equality also rejects any further quality bit.
const uint16_t FAILED = QUALITY_VALIDITY_INVALID | QUALITY_DETAIL_FAILURE;

// The data objects, by their "t", that the pass writes for a device of each
// database-fed family, with the table the device's row is in.
struct DbObjects {
    const char* table;
    // Each entry is a pointer to one of the wrapper's handle tables, applied later as
    // (w.*t)[entry].
    std::vector<HandleTable> times;
};
// tbEnvir appears twice because one table feeds two families: Type 1796 rows go to air
// conditioners and all others to the temperature sensors.
const DbObjects DB_OBJECTS[] = {
    {"tbEnvir", {&CSvrWrapper::asenv_tmpt, &CSvrWrapper::asenv_humt}},
    {"tbEnvirSF6", {&CSvrWrapper::asimg_sf6t, &CSvrWrapper::asimg_o2t}},
    {"tbEnvirBWDK3208E", {&CSvrWrapper::asptr_tmpat, &CSvrWrapper::asptr_tmpbt, &CSvrWrapper::asptr_tmpct}},
    {"tbEnvirO3", {&CSvrWrapper::aspdc_o3t}},
    {"tbLeakPv", {&CSvrWrapper::apump_at, &CSvrWrapper::apump_t, &CSvrWrapper::apump_tA}},
    {"tbEnvir", {&CSvrWrapper::aair_tmpt}},  // the air conditioner's row
};

class Update : public vekfam::WrapperTest {
protected:
    Update()
    {
        EXPECT_TRUE(vekfam::CreateFamilyTables(fx.db()));
        w.m_pDb = fx.db();
    }
    // The database belongs to fx, which is destroyed before the base class, so the wrapper's
    // pointer is cleared first.
    ~Update() override { w.m_pDb = nullptr; }

    void Exec(const std::string& sql) { ASSERT_EQ(0, fx.db()->Exec(sql.c_str())) << sql; }
    void Serve()
    {
        // The server is created on the finished model, so flags and counts that shape the nodes
        // must be set before Serve.
        BuildModel();
        w.iedServer = IedServer_create(w.m_iedModel);
    }
    // Tem and Hum are tenths for a sensor row (253 is 25.3), but whole units for an air
    // conditioner of Type 1796 (24 is 24).
    void Envir(int type, int state, int tem, int hum)
    {
        Exec("insert into tbEnvir(Type,State,Tem,Hum) values(" + std::to_string(type) + "," + std::to_string(state) +
             "," + std::to_string(tem) + "," + std::to_string(hum) + ")");
    }
    void Pump(int state, int pv)
    {
        Exec("insert into tbLeakPv(Type,State,PV) values(1537," + std::to_string(state) + "," + std::to_string(pv) + ")");
    }
    // The panel word the pass wrote last, or -1 when it wrote none.
    int Written(WORD addr) const
    {
        // The log is scanned to its end, so the last write wins. Words are unsigned, so -1 for
        // "none" cannot be mistaken for a written 0xFFFF.
        int v = -1;
        for (const vekpanel::Frame& f : panel.Log())
            if (f.cmd == 0x82 && f.addr == addr && f.data.size() == 2) v = f.Word(0);
        return v;
    }

    // Temperature sensor 0 checked and linked: alarm outside 10 to 30, the
    // fans switched on outside 5 to 35.
    void TemperatureAlarmWithFanLinkage()
    {
        SetDevice(0, u8"配电室温度", 0x07);
        AlarmRecord r;
        r.almLow = 10;
        r.almHigh = 30;
        r.linkLow = 5;
        r.linkHigh = 35;
        // The low byte of outA stands for the lights, as 0x0001 in the presence test, and the next
        // byte for the fans.
        r.outA = 0x0100;  // fans
        SetAlarm(0, 0, r);
    }
    // Quality of entry of every object of DB_OBJECTS equals q.
    void ExpectDbQualities(uint16_t q, int entry, const std::string& what)
    {
        for (const DbObjects& f : DB_OBJECTS)
            for (HandleTable t : f.times) {
                DataAttribute* da = (w.*t)[entry];
                // A null handle would make the quality read fail, so it ends the check here and
                // names the table.
                ASSERT_NE(nullptr, da) << f.table;
                EXPECT_EQ(q, QualityOf(da)) << what << ": " << f.table << " " << da->parent->name;
            }
    }

    vektest::SqliteFixture fx;
};

}  // namespace

TEST_F(Update, RowsAndLevelsReachPanelAndModel)
{
    ASSERT_TRUE(vekfam::InsertSampleRows(fx.db(), 1));
    // Queued as the answer to UpdSer: bit 0 of each byte is clear, so input 0 is active and output
    // 0 is on.
    dio.reply("FE 0E");
    w.UpdSer();
    Serve();
    // Taken after the model is built, so a stamp at or above it can come only from the pass.
    uint64_t before = Hal_getTimeInMs();
    w.UpdIed();

    EXPECT_FLOAT_EQ(25.3f, FloatOf(w.asenv_tmpv[0]));
    EXPECT_FLOAT_EQ(61.5f, FloatOf(w.asenv_humv[0]));
    EXPECT_FLOAT_EQ(12.34f, FloatOf(w.asimg_sf6v[0]));
    EXPECT_FLOAT_EQ(20.9f, FloatOf(w.asimg_o2v[0]));
    EXPECT_FLOAT_EQ(40.5f, FloatOf(w.asptr_tmpav[0]));
    EXPECT_FLOAT_EQ(41.0f, FloatOf(w.asptr_tmpbv[0]));
    EXPECT_FLOAT_EQ(-5.0f, FloatOf(w.asptr_tmpcv[0]));
    EXPECT_FLOAT_EQ(0.85f, FloatOf(w.aspdc_o3v[0]));
    EXPECT_FLOAT_EQ(12.3f, FloatOf(w.apump_av[0]));
    EXPECT_EQ(26, IntOf(w.aair_tmpv[0]));
    EXPECT_TRUE(BoolOf(w.abody_s[0]));
    EXPECT_TRUE(BoolOf(w.abody_sps[0]));
    EXPECT_FALSE(BoolOf(w.asmoke_s[0]));
    EXPECT_TRUE(BoolOf(w.alight_s[0]));
    EXPECT_TRUE(BoolOf(w.alight_sC[0]));
    // The light is on but not in alarm: switching state and alarm are separate attributes.
    EXPECT_FALSE(BoolOf(w.alight_sA[0]));
    EXPECT_FALSE(BoolOf(w.afan_s[0]));
    EXPECT_FALSE(BoolOf(w.apump_s[0]));
    EXPECT_FALSE(BoolOf(w.apump_sA[0]));
    for (DataAttribute* t : {w.asenv_tmpt[0], w.asenv_humt[0], w.asimg_sf6t[0], w.asptr_tmpct[0], w.aspdc_o3t[0],
                             w.apump_at[0], w.apump_tA[0], w.aair_tmpt[0], w.abody_t[0], w.ahum_tC[0]})
        EXPECT_GE(TimeOf(t), before) << t->name;

    struct {
        WORD addr;
        int value;
    } words[] = {
        {0x0800, 0},   {0x400E, 253},   {0x401E, 615}, {0x0830, 0},   {0x420E, 1234}, {0x421E, 209},
        {0x0850, 0},   {0x480E, 405},   {0x481E, 410}, {0x482E, 0xFFCE}, {0x0840, 0},  {0x460E, 85},
        {0x0860, 0},   {0x470E, 123},   {0x0870, 0},   {0x440E, 26},  {0x441E, 48},
        {0x0810, 0},   {0x0820, 1},  // a zeroed record takes input level 0 as alarm
    };
    for (const auto& x : words) EXPECT_EQ(x.value, Written(x.addr)) << std::hex << x.addr;
}

TEST_F(Update, RowsGoToThePresentDevicesInOrder)
{
    ClearConfig();
    // Devices 0 and 2 are present and there is one row. Rows are dealt out to present devices in
    // turn, so device 0 takes it, device 1 is skipped and device 2 is left without data.
    w.m_aCfgM[0] = 1;
    w.m_aCfgM[2] = 1;
    Envir(1281, 0, 111, 222);
    Serve();
    w.UpdIed();
    EXPECT_EQ(0, Written(0x0800));
    EXPECT_EQ(111, Written(0x400E));
    EXPECT_EQ(-1, Written(0x0801)) << "an absent device took a row";
    EXPECT_EQ(2, Written(0x0802)) << "no row left: no data";
    EXPECT_FLOAT_EQ(11.1f, FloatOf(w.asenv_tmpv[0]));
    // A device without a row is still stamped, unlike one whose query failed.
    EXPECT_GT(TimeOf(w.asenv_tmpt[2]), 0u);
}

TEST_F(Update, StateWordFollowsRowAndEngine)
{
    // The driver's state goes to the panel as a 16-bit word, so -1 becomes 0xFFFF. With checking
    // on, 400 is 40.0 degrees, above the limit of 30, and turns states 0 and -1 into 1. State 2
    // stays 2, since there is no value to check. With flags 0x01 the check bit is off and 40.0
    // raises nothing.
    struct {
        const char* what;
        int state;
        int tem;
        BYTE flags;
        int envWord;
    } cases[] = {
        {"normal", 0, 250, 0x03, 0},
        {"driver alarm kept", 1, 250, 0x03, 1},
        {"never updated shows as 0xFFFF", -1, 250, 0x03, 0xFFFF},
        {"never updated, checked and in alarm", -1, 400, 0x03, 1},
        {"no data is not checked", 2, 400, 0x03, 2},
        {"engine alarm", 0, 400, 0x03, 1},
        {"check off", 0, 400, 0x01, 0},
    };
    AlarmRecord r;
    r.almLow = 10;
    r.almHigh = 30;
    SetAlarm(0, 0, r);
    Serve();
    for (const auto& c : cases) {
        // Old rows are removed first; otherwise device 0 would keep taking the first case's row.
        Exec("delete from tbEnvir");
        Envir(1281, c.state, c.tem, 500);
        // The flags may change after Serve because the pass reads them anew; bit 0 stays set, so
        // the node built earlier still fits.
        w.m_aCfgM[0] = c.flags;
        // Clearing the remembered alarm state makes each case start without the episode of the one
        // before.
        std::memset(w.m_almLast, 0, sizeof w.m_almLast);
        panel.ClearLog();
        w.UpdIed();
        EXPECT_EQ(c.envWord, Written(0x0800)) << c.what;
    }
}

TEST_F(Update, PumpStateIsTheEnginesVerdict)
{
    // Unlike the temperature family, the driver's alarm does not survive: state 1 with 10.0 inside
    // 0 to 50 gives word 0, while 60.0 gives 1. A missing row gives word 2 and sets the alarm
    // attribute too. The switch state stays false throughout.
    struct {
        const char* what;
        bool row;
        int state;
        int pv;
        int word;
        bool alm;
    } cases[] = {
        {"driver alarm replaced", true, 1, 100, 0, false},
        {"engine alarm", true, 0, 600, 1, true},
        {"no row", false, 0, 0, 2, true},
    };
    AlarmRecord r;
    r.almLow = 0;
    r.almHigh = 50;
    SetAlarm(6, 0, r);
    // 96 is 16 * 6, the first pump's flag; 0x03 means present and checked.
    w.m_aCfgM[96] = 0x03;
    Serve();
    for (const auto& c : cases) {
        Exec("delete from tbLeakPv");
        if (c.row) Pump(c.state, c.pv);
        std::memset(w.m_almLast, 0, sizeof w.m_almLast);
        panel.ClearLog();
        w.UpdIed();
        EXPECT_EQ(c.word, Written(0x0860)) << c.what;
        EXPECT_EQ(c.alm, BoolOf(w.apump_sA[0])) << c.what;
        EXPECT_FALSE(BoolOf(w.apump_s[0])) << c.what;
    }
}

TEST_F(Update, DetectorsFollowTheirInputs)
{
    ClearConfig();
    w.m_aCfgM[16 + 5] = 1;  // presence detector 5: input 1
    w.m_aCfgM[32 + 5] = 1;  // smoke detector 5: input 5
    AlarmRecord level1;
    level1.level = 1;
    // The second argument is the group, not the device: detector 5 is in group 5 / 4 = 1, and the
    // group's record applies to it.
    SetAlarm(1, 1, level1);
    SetAlarm(2, 1, level1);
    Serve();
    // Inputs are active low. FD has bit 1 clear and triggers the presence detector, DF has bit 5
    // clear and triggers the smoke detector, and FF leaves both at rest.
    struct {
        const char* in;
        bool body, smoke;
    } cases[] = {{"FD FF", true, false}, {"DF FF", false, true}, {"FF FF", false, false}};
    for (const auto& c : cases) {
        dio.reply(c.in);
        // Without this step the pass would still work with the levels of the case before.
        w.UpdSer();
        panel.ClearLog();
        w.UpdIed();
        EXPECT_EQ(c.body, BoolOf(w.abody_s[5])) << c.in;
        EXPECT_EQ(c.smoke, BoolOf(w.asmoke_s[5])) << c.in;
        EXPECT_EQ(c.smoke, BoolOf(w.asmoke_sps[5])) << c.in;
        EXPECT_EQ(c.body ? 1 : 0, Written(0x0815)) << c.in;
        EXPECT_EQ(c.smoke ? 1 : 0, Written(0x0825)) << c.in;
    }
}

TEST_F(Update, SwitchesShowTheOutputOfTheirKind)
{
    ClearConfig();
    w.m_aCfgC[0] = 2;      // two lights in group 0
    w.m_aCfgC[8] = 1;      // one in group 2
    w.m_aCfgC[4 + 2] = 1;  // a dehumidifier in group 1
    Serve();
    // FA ends in the bits 1010, so bits 0 and 2 are low. Output 0 serves the lights and output 2
    // the dehumidifiers.
    dio.reply("FF FA");  // outputs 0 and 2 on
    w.UpdSer();
    w.UpdIed();
    // Lights 0 and 1 are in group 0 and light 8 is in group 2, yet all follow output 0, since the
    // output belongs to the kind and not to the device.
    for (int d : {0, 1, 8}) {
        EXPECT_TRUE(BoolOf(w.alight_s[d])) << d;
        EXPECT_TRUE(BoolOf(w.alight_sC[d])) << d;
        EXPECT_FALSE(BoolOf(w.alight_sA[d])) << d;
    }
    EXPECT_TRUE(BoolOf(w.ahum_s[4]));
}

TEST_F(Update, AirConditionersTakeTheirRowsByGroupPosition)
{
    ClearConfig();
    w.m_aCfgC[4 + 3] = 1;  // group 1, position 0: entry 4
    // This row comes first and carries 999, so an air conditioner that ignored the type would show
    // it.
    Envir(1281, 0, 999, 999);
    Envir(1796, 1, 24, 55);
    Serve();
    w.UpdIed();
    EXPECT_EQ(1, Written(0x0874));
    // Each entry's value words lie 0x20 further on, so entry 4 is at 0x440E + 4 * 0x20 = 0x448E.
    // The state words are one apart, which gives 0x0874.
    EXPECT_EQ(24, Written(0x448E));
    EXPECT_EQ(55, Written(0x449E));
    EXPECT_EQ(24, IntOf(w.aair_tmpv[4]));
    EXPECT_GT(TimeOf(w.aair_tmpt[4]), 0u);
}

TEST_F(Update, WithoutDatabaseOrTableTheFamilyIsLeftOut)
{
    Exec("drop table tbEnvirSF6");
    Envir(1281, 0, 253, 615);
    Serve();
    w.UpdIed();
    EXPECT_EQ(-1, Written(0x0830)) << "a family without its table wrote the panel";
    // The stamp still has its initial 0: a failed query leaves the values and times untouched.
    EXPECT_EQ(0, TimeOf(w.asimg_sf6t[0]));
    EXPECT_EQ(253, Written(0x400E));

    w.m_pDb = nullptr;
    panel.ClearLog();
    // Kept from the pass that had a database, to show that the one without it writes no new time.
    uint64_t t = TimeOf(w.asenv_tmpt[0]);
    w.UpdIed();
    EXPECT_EQ(-1, Written(0x0800));
    EXPECT_EQ(t, TimeOf(w.asenv_tmpt[0]));
    // Input inactive and a zeroed record asking for level 0: in alarm.
    EXPECT_EQ(1, Written(0x0810)) << "the input families still run";
}

TEST_F(Update, AlarmEpisodeIsLoggedAndLinkedOnce)
{
    TemperatureAlarmWithFanLinkage();
    // 361 is 36.1 degrees, above both the alarm limit 30 and the linkage limit 35, so one row
    // causes alarm and linkage together.
    Envir(1281, 0, 361, 500);
    Serve();
    // Three passes see the same alarm, but the log lines and the output must come once for the
    // whole episode.
    for (int pass = 0; pass < 3; pass++) w.UpdIed();
    EXPECT_EQ(1, Written(0x0800));
    ASSERT_EQ(1u, LogTexts(0).size());
    ASSERT_EQ(1u, LogTexts(2).size());
    ASSERT_EQ(1u, LogTexts(1).size());
    EXPECT_EQ(Hex(Gbk(u8"配电室温度 告警")), Hex(LogTexts(0)[0]));
    EXPECT_EQ(Hex(Gbk(u8"配电室温度 告警联动")), Hex(LogTexts(2)[0]));
    EXPECT_EQ(Hex(Gbk(u8"联动风机控制 开")), Hex(LogTexts(1)[0]));
    ASSERT_EQ(1u, dio.writes().size());
    // Output 1, the fans, is switched to 1.
    EXPECT_EQ("01 01", Hex(dio.writes()[0]));
    EXPECT_EQ(1, PanelWord(0x0D01));
    // Back inside, then out again: a new episode.
    Exec("update tbEnvir set Tem=250");
    // This pass at 25.0 ends the episode. Without it the later 36.1 would merely continue the old
    // one and add no log line.
    w.UpdIed();
    Exec("update tbEnvir set Tem=361");
    w.UpdIed();
    EXPECT_EQ(2u, LogTexts(0).size());
    EXPECT_EQ(2u, dio.writes().size());
}

TEST_F(Update, PresenceLinkageWaitsForItsDelay)
{
    SetDevice(16, u8"门厅人体", 0x07);
    AlarmRecord r;
    r.level = 1;
    // Presence alarms at input level 1, and its linkage to the lights is held back by 10 on the
    // test clock.
    r.delay = 10;
    r.outA = 0x0001;  // lights
    SetAlarm(1, 0, r);
    Serve();
    dio.reply("FE FF");
    w.UpdSer();
    w.UpdIed();
    // The alarm itself is logged at once; only the linkage waits.
    EXPECT_EQ(1u, LogTexts(0).size());
    EXPECT_TRUE(dio.writes().empty());
    // g_now replaces the real clock, so the delay passes without sleeping. At exactly 10 nothing
    // is switched, at 11 the light goes on.
    vekfam::g_now += 10;
    w.UpdIed();
    EXPECT_TRUE(dio.writes().empty()) << "linked at the delay, not after it";
    vekfam::g_now += 1;
    w.UpdIed();
    ASSERT_EQ(1u, dio.writes().size());
    EXPECT_EQ("00 01", Hex(dio.writes()[0]));
    EXPECT_EQ(Hex(Gbk(u8"门厅人体 告警联动")), Hex(LogTexts(2).at(0)));
}

TEST_F(Update, LargestConfigurationIsWrittenEveryPass)
{
    for (int kind = 0; kind < 7; kind++)
        for (int i = 0; i < 16; i++) w.m_aCfgM[16 * kind + i] = 0x01;
    std::memset(w.m_aCfgC, 4, sizeof w.m_aCfgC);
    for (int i = 0; i < 16; i++) {
        // The values differ by device, so rows handed out in the wrong order would show.
        Envir(1281, 0, 200 + i, 500);
        Envir(1796, 0, 20 + i, 500);
        Pump(0, i);
    }
    Serve();
    w.UpdIed();
    for (int i = 0; i < 16; i++) {
        EXPECT_FLOAT_EQ((200 + i) * 0.1f, FloatOf(w.asenv_tmpv[i])) << i;
        EXPECT_EQ(20 + i, IntOf(w.aair_tmpv[i])) << i;
        EXPECT_FLOAT_EQ(i * 0.1f, FloatOf(w.apump_av[i])) << i;
    }
    // Some of these families have no rows in this test; their devices must be stamped all the
    // same.
    std::vector<DataAttribute**> tables = {w.asimg_o2t, w.asptr_tmpbt, w.aspdc_o3t, w.abody_spt, w.asmoke_t,
                                           w.alight_tA, w.afan_tC, w.ahum_t, w.apump_t};
    // The last fan's stamp serves as the mark for the second pass, which begins once the
    // millisecond clock has moved on, so that a new stamp must be greater.
    uint64_t first = TimeOf(w.afan_tC[15]);
    for (DataAttribute** t : tables)
        for (int i = 0; i < 16; i++) EXPECT_GT(TimeOf(t[i]), 0u) << t[i]->name << " " << i;
    // The next pass writes again.
    while (Hal_getTimeInMs() == first) {
    }
    w.UpdIed();
    EXPECT_GT(TimeOf(w.afan_tC[15]), first);
}

namespace {

// A database that keeps the queries and counts the open row sets; GetInt
// of one column fails, to reach the catch-all ("": none fails).
class SpyDb : public IDbBase {
public:
    // The real database is borrowed and must outlive this object; calls are passed through to it.
    SpyDb(IDbBase* real, const std::string& column) : m_real(real), m_column(column) {}
    int Connect(int a, int b) override { return m_real->Connect(a, b); }
    int TableExists(const char* t) override { return m_real->TableExists(t); }
    int Exec(const char* sql) override { return m_real->Exec(sql); }
    int QueryInt(const char* sql) override { return m_real->QueryInt(sql); }
    const char* QueryStr(const char* sql) override { return m_real->QueryStr(sql); }
    int Query(const char* sql, int r) override
    {
        // Noted before the query runs, so a query that fails is listed as well.
        m_queries.push_back(sql);
        int h = m_real->Query(sql, r);
        // A negative handle means that the query failed and there is nothing to close, so it is
        // not counted.
        if (h >= 0) m_open++;
        return h;
    }
    int IsEOF(int h) override { return m_real->IsEOF(h); }
    int MoveNext(int h) override { return m_real->MoveNext(h); }
    int Close(int h) override
    {
        m_open--;
        return m_real->Close(h);
    }
    int GetInt(int h, const char* column) override
    {
        // The column name decides, whatever the table, so several families can be made to fail
        // with one name.
        if (!m_column.empty() && m_column == column) throw std::runtime_error("column gone");
        return m_real->GetInt(h, column);
    }
    const char* GetStr(int h, const char* column) override { return m_real->GetStr(h, column); }
    // Back at 0 after a pass, this shows as many closes as successful queries, even when an
    // exception cut a family short.
    int m_open = 0;
    std::vector<std::string> m_queries;

private:
    IDbBase* m_real;
    std::string m_column;
};

}  // namespace

TEST_F(Update, AFailingFamilyIsReportedAndTheOthersRun)
{
    Envir(1281, 0, 253, 615);
    Envir(1796, 0, 26, 48);
    // Both families that read tbEnvir use "Hum", so the temperature sensors and the air
    // conditioners fail, each with its own message.
    SpyDb db(fx.db(), "Hum");
    w.m_pDb = &db;
    Serve();
    testing::internal::CaptureStdout();
    w.UpdIed();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("!!! excption in update DataModel Env!\n")) << out;
    EXPECT_NE(std::string::npos, out.find("!!! excption in update DataModel A!\n")) << out;
    EXPECT_EQ(0, db.m_open) << "a row set was left open";
    // The exception came before the sensor's stamp was written.
    EXPECT_EQ(0u, TimeOf(w.asenv_tmpt[0]));
    EXPECT_GT(TimeOf(w.apump_at[0]), 0u) << "later families did not run";
    EXPECT_GT(TimeOf(w.afan_t[0]), 0u);
}

TEST_F(Update, GroupCountsAboveFourStayWithinTheTables)
{
    ClearConfig();
    // The counts are raised after the build, so the pass meets devices whose handles are null and
    // has to pass over them in the model while it still writes the panel.
    Serve();                    // built with no group members
    w.m_aCfgC[4 * 3 + 0] = 9;   // lights of the last group
    w.m_aCfgC[4 * 3 + 3] = 200; // air conditioners of the last group
    // Eight rows are more than the four members a group can have, so running out of rows cannot be
    // what stops the loop.
    for (int i = 0; i < 8; i++) ASSERT_TRUE(vekfam::InsertSampleRows(fx.db(), 1));
    w.UpdIed();
    // Group 3 starts at entry 12. A fifth member would be entry 16, whose state word is 0x0880.
    EXPECT_EQ(-1, Written(0x0870 + 16)) << "an air conditioner beyond the sixteen entries";
    EXPECT_EQ(-1, Written(0x0870 + 17));
    for (int d = 12; d < 16; d++) EXPECT_EQ(0, Written(0x0870 + d)) << d;
    EXPECT_EQ(-1, Written(0x0870 + 11));
}

TEST_F(Update, ADeviceWithoutDataServesItsValuesAsInvalid)
{
    ASSERT_TRUE(vekfam::InsertSampleRows(fx.db(), 1));
    Serve();
    // Only state 2 makes the values invalid. A driver alarm (1) and a row never updated (-1) still
    // count as good, and the steps return from failure to good and back to show that the mark is
    // not sticky.
    struct {
        const char* what;
        int state;
        uint16_t quality;
    } steps[] = {
        {"normal", 0, GOOD},          {"no data", 2, FAILED}, {"data again", 0, GOOD},
        {"alarm from the driver", 1, GOOD}, {"never updated", -1, GOOD}, {"no data once more", 2, FAILED},
    };
    for (const auto& s : steps) {
        // tbEnvir is updated twice, as it is listed twice, with the same result.
        for (const DbObjects& f : DB_OBJECTS) Exec("update " + std::string(f.table) + " set State=" + std::to_string(s.state));
        uint64_t before = Hal_getTimeInMs();
        w.UpdIed();
        ExpectDbQualities(s.quality, 0, s.what);
        // The values and time stamps are written as ever.
        EXPECT_FLOAT_EQ(25.3f, FloatOf(w.asenv_tmpv[0])) << s.what;
        EXPECT_FLOAT_EQ(12.34f, FloatOf(w.asimg_sf6v[0])) << s.what;
        EXPECT_EQ(26, IntOf(w.aair_tmpv[0])) << s.what;
        EXPECT_GE(TimeOf(w.asptr_tmpct[0]), before) << s.what;
    }
    EXPECT_EQ(GOOD, QualityOf(w.abody_t[0])) << "a family without device state";
    EXPECT_EQ(GOOD, QualityOf(w.alight_t[0]));
}

TEST_F(Update, ADeviceBeyondTheLastRowIsInvalidUntilItsRowComes)
{
    ClearConfig();
    w.m_aCfgM[0] = 1;
    w.m_aCfgM[2] = 1;
    w.m_aCfgC[3] = 2;  // two air conditioners in group 0
    // One row for two present sensors, and below one row for two air conditioners: the second of
    // each gets none.
    Envir(1281, 0, 111, 222);
    Envir(1796, 0, 24, 55);
    Serve();
    w.UpdIed();
    EXPECT_EQ(GOOD, QualityOf(w.asenv_tmpt[0]));
    EXPECT_EQ(FAILED, QualityOf(w.asenv_tmpt[2]));
    EXPECT_EQ(FAILED, QualityOf(w.asenv_humt[2]));
    EXPECT_EQ(GOOD, QualityOf(w.aair_tmpt[0]));
    EXPECT_EQ(FAILED, QualityOf(w.aair_tmpt[1]));
    // The new row is the second one and so falls to sensor 2, the next present device; sensor 0
    // keeps the first.
    Envir(1281, 0, 333, 444);
    Envir(1796, 0, 25, 56);
    w.UpdIed();
    EXPECT_EQ(GOOD, QualityOf(w.asenv_tmpt[2]));
    EXPECT_FLOAT_EQ(33.3f, FloatOf(w.asenv_tmpv[2]));
    EXPECT_EQ(GOOD, QualityOf(w.aair_tmpt[1]));
}

TEST_F(Update, AFailedQueryServesTheLastValuesAsInvalid)
{
    ASSERT_TRUE(vekfam::InsertSampleRows(fx.db(), 1));
    Serve();
    w.UpdIed();
    uint64_t stamped = TimeOf(w.asimg_sf6t[0]);
    // Renaming the table makes the query itself fail. That differs from an empty table, where
    // devices are served without data and stamped anew.
    Exec("alter table tbEnvirSF6 rename to tbKept");
    panel.ClearLog();
    w.UpdIed();
    EXPECT_EQ(FAILED, QualityOf(w.asimg_sf6t[0]));
    EXPECT_EQ(FAILED, QualityOf(w.asimg_o2t[0]));
    EXPECT_FLOAT_EQ(12.34f, FloatOf(w.asimg_sf6v[0])) << "the last value stays";
    EXPECT_EQ(stamped, TimeOf(w.asimg_sf6t[0])) << "and with it the time it was taken";
    EXPECT_EQ(-1, Written(0x0830)) << "the panel keeps its last words";
    EXPECT_EQ(GOOD, QualityOf(w.asenv_tmpt[0])) << "another family's query";

    // Once the table is back, the next pass clears the mark without a restart.
    Exec("alter table tbKept rename to tbEnvirSF6");
    w.UpdIed();
    EXPECT_EQ(GOOD, QualityOf(w.asimg_sf6t[0]));
    EXPECT_EQ(GOOD, QualityOf(w.asimg_o2t[0]));

    w.m_pDb = nullptr;  // no database at all: every query fails
    w.UpdIed();
    ExpectDbQualities(FAILED, 0, "without a database");
    EXPECT_EQ(GOOD, QualityOf(w.abody_t[0]));
}

namespace {

// The queries the pass sends; the texts are those of the drivers' tables.
const char* const PASS_QUERIES[] = {
    "select * from tbEnvir where Type<>1796", "select * from tbEnvirSF6", "select * from tbEnvirBWDK3208E",
    "select * from tbEnvirO3",                "select * from tbLeakPv",   "select * from tbEnvir where Type=1796",
};

}  // namespace

TEST_F(Update, QueriesAreSentAsTheDriversTablesRead)
{
    SpyDb db(fx.db(), "");
    w.m_pDb = &db;
    Serve();
    w.UpdIed();
    // Checked before the loop, since a longer list would index past the end of PASS_QUERIES.
    ASSERT_EQ(std::size(PASS_QUERIES), db.m_queries.size());
    for (size_t i = 0; i < db.m_queries.size(); i++) EXPECT_EQ(PASS_QUERIES[i], db.m_queries[i]);
}

TEST_F(Update, ThePanelSeesThePassInItsOwnOrder)
{
    ClearConfig();
    // The configuration was cleared just before, so the frames below come from this one sensor and
    // its alarm.
    TemperatureAlarmWithFanLinkage();
    Envir(1281, 0, 361, 500);
    Serve();
    w.UpdIed();
    // The linkage output with its icon and operation line, the alarm and
    // linkage lines with their counts, then the state and the values.
    const WORD expected[] = {0x0D01, 0x3500, 0x3D17, 0x3100, 0x3D07, 0x3900, 0x3D27, 0x0800, 0x400E, 0x401E};
    std::vector<WORD> addrs;
    // Reads go over the same line with another command and are left out.
    for (const vekpanel::Frame& f : panel.Log())
        if (f.cmd == 0x82) addrs.push_back(f.addr);
    EXPECT_EQ(std::vector<WORD>(std::begin(expected), std::end(expected)), addrs);
    ASSERT_EQ(1u, dio.writes().size());
    EXPECT_EQ("01 01", Hex(dio.writes()[0]));
    // Each of the three logs counts one line: operation, alarm and linkage.
    EXPECT_EQ(1, PanelWord(0x3D17));
    EXPECT_EQ(1, PanelWord(0x3D07));
    EXPECT_EQ(1, PanelWord(0x3D27));
}

namespace {

// A channel that, as each frame goes out, has another thread take the
// data-model lock, and counts the frames sent while the lock was held. Once
// one is found no more are tried, so that at most one thread waits.
class LockProbe : public ISerBase {
public:
    // The server is held by reference and read anew for each probe.
    LockProbe(ISerBase& line, const IedServer& server) : m_line(line), m_server(server) {}
    ~LockProbe()
    {
        // A thread that found the lock held gets it once the pass has ended, so joining comes to
        // an end, provided the probe is destroyed after the pass and before the server.
        for (std::thread& t : m_threads) t.join();
    }
    int GetType() override { return m_line.GetType(); }
    const char* GetDef() override { return m_line.GetDef(); }
    int Open(int flags) override { return m_line.Open(flags); }
    int Close() override { return m_line.Close(); }
    int IsOpen() override { return m_line.IsOpen(); }
    int GetFd() override { return m_line.GetFd(); }
    int SetTimeout(int gapMs, int waitMs) override { return m_line.SetTimeout(gapMs, waitMs); }
    int Purge() override { return m_line.Purge(); }
    int Read(unsigned char* buf, int max, int wait) override { return m_line.Read(buf, max, wait); }
    int Write(const unsigned char* buf, int len) override
    {
        m_frames++;
        // The first test skips ModelFree once a frame was caught, so m_underLock is 0 or 1 and
        // further frames are not delayed.
        if (!m_underLock && !ModelFree()) m_underLock++;
        return m_line.Write(buf, len);
    }
    int WriteStr(const char* text) override { return m_line.WriteStr(text); }

    int m_frames = 0;
    int m_underLock = 0;

private:
    bool ModelFree()
    {
        // Shared ownership keeps the promise alive for a thread that is still waiting for the lock
        // after this function has timed out and returned.
        auto taken = std::make_shared<std::promise<void>>();
        std::future<void> done = taken->get_future();
        IedServer server = m_server;
        m_threads.emplace_back([server, taken] {
            IedServer_lockDataModel(server);
            IedServer_unlockDataModel(server);
            taken->set_value();
        });
        // Far beyond a free lock's wait, even under a sanitizer.
        return done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    }

    ISerBase& m_line;
    const IedServer& m_server;
    std::vector<std::thread> m_threads;
};

}  // namespace

TEST_F(Update, NoSerialFrameIsSentWhileThePassHoldsTheModel)
{
    TemperatureAlarmWithFanLinkage();
    ASSERT_TRUE(vekfam::InsertSampleRows(fx.db(), 1));
    // 36.1 degrees brings on alarm and linkage, so the log lines and the I/O output are among the
    // frames tested.
    Exec("update tbEnvir set Tem=361 where Type=1281");
    Serve();
    {
        LockProbe panelProbe(panelSer, w.iedServer);
        LockProbe dioProbe(dio, w.iedServer);
        w.m_aSer = &panelProbe;
        w.m_aDio = &dioProbe;
        w.UpdIed();
        // The real channels are put back before the block ends, because the probes are destroyed
        // there and the checks below still use the panel.
        w.m_aSer = &panelSer;
        w.m_aDio = &dio;
        EXPECT_GT(panelProbe.m_frames, 20) << "state and value words, log lines";
        EXPECT_EQ(0, panelProbe.m_underLock);
        EXPECT_EQ(1, dioProbe.m_frames) << "the linkage output";
        EXPECT_EQ(0, dioProbe.m_underLock);
    }
    EXPECT_EQ(1u, LogTexts(0).size());
    EXPECT_EQ(361, Written(0x400E));
}

namespace {

// The gateway's working directory with tmp/dbDat0.db3, opened through the
// real plug-in as at start-up.
class DbFile : public vekfam::WrapperTest {
protected:
    // room is declared before cwd, so the directory exists when it is entered, and on destruction
    // it is left before it is removed.
    DbFile() : cwd(room.path())
    {
        mkdir("tmp", 0755);
        // The wrapper gets the plug-in's manager but no open database, so opening tmp/dbDat0.db3
        // is left to the pass.
        w.m_libDb.mngr = plugin.manager();
    }
    ~DbFile() override
    {
        w.m_libDb = TDbLib{};  // the plug-in is the test's own
        w.m_pDb = nullptr;
    }
    // A database file with the family tables and one temperature row; its
    // connection leaves no journal behind, so the file can be moved.
    void Write(const std::string& path, int tem)
    {
        IDbBase* db = plugin.open(path);
        ASSERT_NE(nullptr, db);
        ASSERT_TRUE(vekfam::CreateFamilyTables(db));
        ASSERT_EQ(0, db->Exec(("insert into tbEnvir(Type,State,Tem,Hum) values(1281,0," + std::to_string(tem) +
                               ",500)").c_str()));
        // The plug-in is a member and keeps this connection open, so closing cannot be relied on
        // to tidy up; the DELETE mode leaves no write-ahead log next to the file.
        ASSERT_EQ(0, db->Exec("PRAGMA journal_mode=DELETE"));
    }
    void Junk(const std::string& path) { std::ofstream(path) << std::string(4096, 'x'); }
    // One pass; what it printed.
    std::string Pass()
    {
        testing::internal::CaptureStdout();
        w.UpdIed();
        return testing::internal::GetCapturedStdout();
    }

    vektest::TempDir room;
    vektest::ScopedCwd cwd;
    vektest::DbPlugin plugin;
};

}  // namespace

TEST_F(DbFile, AReplacedFileIsOpenedAgainAndABrokenOneServesInvalid)
{
    Write("tmp/dbDat0.db3", 253);
    BuildModel();
    w.iedServer = IedServer_create(w.m_iedModel);
    // The first pass opens the file by itself, since the test has set no m_pDb.
    Pass();
    EXPECT_FLOAT_EQ(25.3f, FloatOf(w.asenv_tmpv[0]));

    Write("tmp/next.db3", 300);
    // The connection opened earlier would go on reading the old file, which stays alive under
    // POSIX although its name now leads to the new one.
    ASSERT_EQ(0, std::rename("tmp/next.db3", "tmp/dbDat0.db3"));
    // The pass that notices the change also reads the new file: its output has the message, and
    // the value below is already 30.0.
    EXPECT_NE(std::string::npos, Pass().find("pDb reopened\r\n"));
    EXPECT_FLOAT_EQ(30.0f, FloatOf(w.asenv_tmpv[0])) << "the new file's row";
    EXPECT_EQ(GOOD, QualityOf(w.asenv_tmpt[0]));

    Junk("tmp/junk");
    ASSERT_EQ(0, std::rename("tmp/junk", "tmp/dbDat0.db3"));
    // The broken file costs the connection, yet the last value of 30.0 remains, marked as failed.
    EXPECT_NE(std::string::npos, Pass().find("pDb err\r\n"));
    EXPECT_EQ(FAILED, QualityOf(w.asenv_tmpt[0]));
    EXPECT_FLOAT_EQ(30.0f, FloatOf(w.asenv_tmpv[0]));
    // A second pass over the unchanged file prints nothing about the database, while the quality
    // stays failed.
    EXPECT_EQ(std::string::npos, Pass().find("pDb")) << "the same broken file was opened again";
    EXPECT_EQ(FAILED, QualityOf(w.asenv_tmpt[0]));

    Write("tmp/next.db3", 210);
    ASSERT_EQ(0, std::rename("tmp/next.db3", "tmp/dbDat0.db3"));
    // Recovery starts from a state without an open database, unlike the first replacement.
    EXPECT_NE(std::string::npos, Pass().find("pDb reopened\r\n"));
    EXPECT_FLOAT_EQ(21.0f, FloatOf(w.asenv_tmpv[0]));
    EXPECT_EQ(GOOD, QualityOf(w.asenv_tmpt[0]));

    // A file taken away leaves nothing new to open: the open one serves on.
    ASSERT_EQ(0, std::remove("tmp/dbDat0.db3"));
    // An open file stays readable after its name is removed, so values and quality go on as
    // before.
    EXPECT_EQ(std::string::npos, Pass().find("pDb"));
    EXPECT_FLOAT_EQ(21.0f, FloatOf(w.asenv_tmpv[0]));
    EXPECT_EQ(GOOD, QualityOf(w.asenv_tmpt[0]));
}
