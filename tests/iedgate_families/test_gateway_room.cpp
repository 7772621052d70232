// The real gateway in a scratch room: rows in tmp/dbDat0.db3, the digital-I/O
// file and the panel simulator, values read back by an MMS client.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "family_tables.h"
#include "gateway_room.h"
#include "mms_client.h"
#include "panel_image.h"
#include "vektest.h"

namespace {

// Prepares the surroundings of a gateway, starts it and watches it from outside, through an MMS
// connection, its printed output and the words of the simulated panel. The order matters: panel
// configuration, database and I/O file are put in place first, then Start launches the gateway,
// waits for its ready line and associates the client. Some tests then change or replace the
// database under the running gateway. Since a test does not control when a pass runs, it polls
// with a deadline instead of reading once.
const char DOMAIN_NAME[] = "ANIEDMONT";

class Room : public ::testing::Test {
protected:
    // The first device of every kind, one of each in group 0.
    void FirstOfEveryKind()
    {
        vekroom::PanelImage img;
        // Each kind owns 16 consecutive slots, so kind 6 begins at slot 96. Flag 0x01 marks the
        // device as present.
        for (int kind = 0; kind < 7; kind++) img.Device(16 * kind, "D" + std::to_string(kind), 0x01);
        img.Group(0, 1, 1, 1, 1);
        room.panel().SetBytes(0x2000, img.b);
    }
    // The room's database through the real plug-in, and the I/O file.
    void Fill(int copies, const char* dioState)
    {
        // The plug-in is local to this function, so the test's own connection is gone before Start
        // launches the gateway on the same file.
        vektest::DbPlugin plugin;
        IDbBase* db = plugin.open(room.dir() + "/tmp/dbDat0.db3");
        ASSERT_NE(nullptr, db);
        ASSERT_TRUE(vekfam::CreateFamilyTables(db));
        ASSERT_TRUE(vekfam::InsertSampleRows(db, copies));
        // The length is given as 2, so a zero byte would be written like any other. The temporary
        // stream closes the file at the end of the statement.
        std::ofstream(room.dir() + "/dio", std::ios::binary).write(dioState, 2);
    }
    void Start()
    {
        port = vekroom::FreePort();
        room.Start({std::to_string(port)});
        // A client that connects before this line appears may find no listener yet.
        ASSERT_TRUE(room.WaitFor("IedStart ok!")) << room.Output();
        ASSERT_TRUE(client.connect("127.0.0.1", port)) << client.lastError();
        ASSERT_TRUE(client.associate()) << client.lastError();
    }
    // The value once the pass has written it (a fresh model holds zeros).
    MmsValuePtr ReadWhen(const std::string& item, bool (*ready)(const MmsValue&))
    {
        // Polls every 50 ms for up to 20 seconds. A failed read counts as not ready and is tried
        // again. At the deadline the latest result is returned as it is, possibly null or not
        // ready, so callers check for null and then test the value once more.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            vektest::MmsReadResult r = client.read(DOMAIN_NAME, item);
            if (r.value && ready(*r.value)) return std::move(r.value);
            if (std::chrono::steady_clock::now() > until) return std::move(r.value);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    static bool Stamped(const MmsValue& v) { return v.getUtcTimeMs() != 0; }
    // Validity invalid, detail failure; or no bit set at all.
    static bool Invalid(const MmsValue& v) { return v.getBit(1) && !v.getBit(0) && v.getBit(6); }
    // Both bytes are compared whole, so a single detail bit is enough to fail. The type is tested
    // first to keep the byte access to bit strings.
    static bool Good(const MmsValue& v) { return v.type() == MMS_BIT_STRING && v.bitStringBytes() == std::vector<uint8_t>(2, 0); }

    // The first device of every kind with the sample rows, served; after the
    // first pass.
    void StartWithSampleRows()
    {
        FirstOfEveryKind();
        Fill(1, "\xFF\xFF");
        Start();
        ASSERT_TRUE(ReadWhen("SENV_1_1$MX$EnvTmp$t", Stamped)) << client.lastError();
    }
    // The quality at item (a "q") passes the test within the wait.
    void ExpectQuality(const std::string& item, bool (*is)(const MmsValue&), const char* why = "")
    {
        // ReadWhen may give back a value that failed the test when time runs out, hence the second
        // call of the predicate below, which also prints the bytes found.
        MmsValuePtr q = ReadWhen(item, is);
        ASSERT_TRUE(q) << item << " " << client.lastError();
        EXPECT_TRUE(is(*q)) << item << " " << vektest::Hex(q->bitStringBytes()) << " " << why;
    }
    float FloatItem(const std::string& item)
    {
        vektest::MmsReadResult r = client.read(DOMAIN_NAME, item);
        // A failed read yields -9999, which no test expects, so the comparison fails instead of a
        // null value being dereferenced.
        return r.value ? r.value->getFloat() : -9999.0f;
    }

    // Runs sql on the room's database, as the drivers' host does meanwhile.
    void Exec(const std::string& sql)
    {
        vektest::DbPlugin plugin;
        IDbBase* db = plugin.open(room.dir() + "/tmp/dbDat0.db3");
        ASSERT_NE(nullptr, db);
        ASSERT_EQ(0, db->Exec(sql.c_str())) << sql;
    }
    // A new file takes the place of tmp/dbDat0.db3: a database with the
    // sample rows and the first temperature tem, or (tem < 0) no database.
    void Replace(int tem)
    {
        std::string next = room.dir() + "/tmp/next.db3";
        if (tem < 0) {
            // 4096 bytes of 'x' do not start with the SQLite header. An empty file would not do
            // here, because SQLite accepts one as an empty database.
            std::ofstream(next) << std::string(4096, 'x');
        } else {
            vektest::DbPlugin plugin;
            IDbBase* db = plugin.open(next);
            ASSERT_NE(nullptr, db);
            ASSERT_TRUE(vekfam::CreateFamilyTables(db));
            ASSERT_TRUE(vekfam::InsertSampleRows(db, 1));
            // Type 1281 is the temperature sensor's row and Tem is in tenths of a degree: 300 is
            // served as 30.0.
            ASSERT_EQ(0, db->Exec(("update tbEnvir set Tem=" + std::to_string(tem) + " where Type=1281").c_str()));
        }  // released: no journal is left beside the file
        // A rename within one directory swaps the file in one step, so the gateway finds either
        // the old or the complete new file, not one half written.
        ASSERT_EQ(0, std::rename(next.c_str(), (room.dir() + "/tmp/dbDat0.db3").c_str()));
    }

    // Members are destroyed in reverse order, so the client goes before the room it is connected
    // to.
    vekroom::GatewayRoom room;
    vektest::MmsTestClient client;
    int port = 0;
};

}  // namespace

TEST_F(Room, ClientReadsTheRoomAndThePanelShowsIt)
{
    FirstOfEveryKind();
    // The levels are active low. In 0xFE bit 0 is clear, so input 0 is active and the presence
    // detector reports; in 0x0E bit 0 is clear, so the light output is on.
    Fill(1, "\xFE\x0E");
    Start();
    ASSERT_TRUE(ReadWhen("SENV_1_1$MX$EnvTmp$t", Stamped)) << client.lastError();
    ASSERT_TRUE(ReadWhen("SPDC_1_1$MX$O3$t", Stamped));
    struct {
        const char* item;
        float value;
    } floats[] = {
        {"SENV_1_1$MX$EnvTmp$mag$f", 25.3f}, {"SENV_1_1$MX$EnvHum$mag$f", 61.5f}, {"SIMG_1_1$MX$O2$mag$f", 20.9f},
        {"SIMG_1_1$MX$SF6$mag$f", 12.34f},   {"SPTR_1_1$MX$TmpC$mag$f", -5.0f},   {"SPDC_1_1$MX$O3$mag$f", 0.85f},
        {"pumpGGIO_1_1$MX$AnIn$mag$f", 12.3f},
    };
    for (const auto& f : floats) {
        vektest::MmsReadResult r = client.read(DOMAIN_NAME, f.item);
        ASSERT_TRUE(r.value) << f.item << " failure " << r.failure;
        EXPECT_FLOAT_EQ(f.value, r.value->getFloat()) << f.item;
    }
    vektest::MmsReadResult tmp = client.read(DOMAIN_NAME, "airGGIO_1_1$MX$Tmp$mag$i");
    ASSERT_TRUE(tmp.value);
    EXPECT_EQ(26, tmp.value->getInteger());
    for (const char* item : {"bodyGGIO_1_1$ST$Alm$stVal", "lightGGIO_1_1$ST$Ind$stVal"}) {
        vektest::MmsReadResult r = client.read(DOMAIN_NAME, item);
        ASSERT_TRUE(r.value) << item;
        EXPECT_TRUE(r.value->getBoolean()) << item;
    }
    // Panel words carry raw integers: 25.3 is 253, and -5.0 is -50, which is 0xFFCE in 16 bits.
    // The O3 value has two decimals, so 0.85 is 85.
    struct {
        uint16_t addr, value;
    } words[] = {
        {0x400E, 253}, {0x401E, 615}, {0x420E, 1234}, {0x421E, 209}, {0x482E, 0xFFCE}, {0x460E, 85},
        {0x470E, 123}, {0x440E, 26},  {0x0800, 0},    {0x0830, 0},   {0x0850, 0},      {0x0840, 0},
        {0x0860, 0},   {0x0870, 0},   {0x0810, 0},    {0x0820, 1},
    };
    // The panel takes the gateway's frames off its line a little later.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto allShown = [&] {
        for (const auto& x : words)
            if (room.panel().Word(x.addr) != x.value) return false;
        return true;
    };
    while (!allShown() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Comparing each word again after the wait names the addresses that are wrong, which the
    // single result of allShown cannot.
    for (const auto& x : words) EXPECT_EQ(x.value, room.panel().Word(x.addr)) << std::hex << x.addr;
    EXPECT_TRUE(client.release()) << client.lastError();
}

TEST_F(Room, LargestConfigurationBrowsesCompletelyAndUpdatesEveryPass)
{
    vekroom::PanelImage img;
    // 112 slots are the 7 kinds times 16 devices.
    for (int slot = 0; slot < 112; slot++) img.Device(slot, "D" + std::to_string(slot), 0x01);
    for (int g = 0; g < 4; g++) img.Group(g, 4, 4, 4, 4);
    room.panel().SetBytes(0x2000, img.b);
    // Sixteen copies of the sample rows give a row to each of the 16 devices of a kind.
    Fill(16, "\xFF\xFF");
    Start();
    std::vector<std::string> names;
    ASSERT_TRUE(client.getNameList(vektest::MmsTestClient::NameClass::Variables, DOMAIN_NAME, names))
        << client.lastError();
    size_t nodes = 0;
    // A name without '$' is a logical node; the others are objects beneath one. Expected are LLN0,
    // 7 * 16 devices, 4 * 16 group members and the door: 1 + 112 + 64 + 1 = 178.
    for (const std::string& n : names)
        if (n.find('$') == std::string::npos) nodes++;
    EXPECT_EQ(178u, nodes);
    for (const char* ds : {"LLN0$dsMeasure", "LLN0$dsState"}) {
        std::vector<std::string> members;
        ASSERT_TRUE(client.getNamedVariableListAttributes(DOMAIN_NAME, ds, members)) << ds << client.lastError();
        EXPECT_EQ(210u, members.size()) << ds;
    }
    MmsValuePtr first = ReadWhen("airGGIO_4_4$MX$Tmp$t", Stamped);
    ASSERT_TRUE(first);
    uint64_t t0 = first->getUtcTimeMs();
    // The predicate accepts any value, so this is the first read that succeeds. The loop below
    // then waits for a different stamp and ends early if a read fails.
    MmsValuePtr later = ReadWhen("airGGIO_4_4$MX$Tmp$t", [](const MmsValue&) { return true; });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (later && later->getUtcTimeMs() == t0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        later = client.read(DOMAIN_NAME, "airGGIO_4_4$MX$Tmp$t").value;
    }
    ASSERT_TRUE(later);
    EXPECT_GT(later->getUtcTimeMs(), t0) << "the time stamp did not move between passes";
    EXPECT_TRUE(client.release()) << client.lastError();
}

TEST_F(Room, ADeviceWithoutDataIsReadAsInvalidUntilItAnswersAgain)
{
    StartWithSampleRows();
    ExpectQuality("SENV_1_1$MX$EnvTmp$q", Good);

    // This hits every row of tbEnvir, the air conditioner's included, which is why airGGIO turns
    // invalid together with SENV.
    Exec("update tbEnvir set State=2");
    for (const char* item : {"SENV_1_1$MX$EnvTmp$q", "SENV_1_1$MX$EnvHum$q", "airGGIO_1_1$MX$Tmp$q"})
        ExpectQuality(item, Invalid);
    EXPECT_FLOAT_EQ(25.3f, FloatItem("SENV_1_1$MX$EnvTmp$mag$f")) << "the stored value is still served";
    ExpectQuality("SIMG_1_1$MX$SF6$q", Good, "a device of another table");

    Exec("update tbEnvir set State=0");
    ExpectQuality("SENV_1_1$MX$EnvTmp$q", Good);
    EXPECT_TRUE(client.release()) << client.lastError();
}

TEST_F(Room, AReplacedDatabaseIsReadAndABrokenOneServedInvalid)
{
    StartWithSampleRows();

    Replace(300);
    MmsValuePtr v = ReadWhen("SENV_1_1$MX$EnvTmp$mag$f", [](const MmsValue& x) { return x.getFloat() == 30.0f; });
    ASSERT_TRUE(v) << client.lastError();
    EXPECT_FLOAT_EQ(30.0f, v->getFloat()) << room.Output();
    EXPECT_TRUE(room.WaitFor("pDb reopened"));

    Replace(-1);
    ExpectQuality("SENV_1_1$MX$EnvTmp$q", Invalid);
    ExpectQuality("pumpGGIO_1_1$MX$AnIn$q", Invalid, "every family of the database");
    EXPECT_FLOAT_EQ(30.0f, FloatItem("SENV_1_1$MX$EnvTmp$mag$f")) << "the last value stays";

    // 21.5 differs from both the sample's 25.3 and the 30.0 served last, so a leftover value
    // cannot pass.
    Replace(215);
    ExpectQuality("SENV_1_1$MX$EnvTmp$q", Good);
    EXPECT_FLOAT_EQ(21.5f, FloatItem("SENV_1_1$MX$EnvTmp$mag$f"));
    EXPECT_TRUE(client.release()) << client.lastError();
}

TEST_F(Room, ADatabaseUnreadableAtStartIsServedInvalid)
{
    FirstOfEveryKind();
    // Fill needs a database that opens, so this test writes both files itself.
    std::ofstream(room.dir() + "/tmp/dbDat0.db3") << std::string(4096, 'x');
    std::ofstream(room.dir() + "/dio", std::ios::binary).write("\xFF\xFF", 2);
    Start();
    EXPECT_TRUE(room.WaitFor("pDb err"));
    // The wait is on an input-fed node, because a family whose query fails gets no time stamp.
    ASSERT_TRUE(ReadWhen("bodyGGIO_1_1$ST$Alm$t", Stamped)) << "no pass ran";
    for (const char* item : {"SENV_1_1$MX$EnvTmp$q", "SPTR_1_1$MX$TmpA$q", "airGGIO_1_1$MX$Tmp$q"})
        ExpectQuality(item, Invalid);
    EXPECT_TRUE(client.release()) << client.lastError();
}
