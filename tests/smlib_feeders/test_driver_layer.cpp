// What every driver takes from the shared layer: the CREATE texts derived
// from its profile, and one verdict per malformed reply, however the driver
// polls.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SMAirc.h"
#include "SMAircKtc.h"
#include "SMEnvir.h"
#include "SMEnvirBWDK3208E.h"
#include "SMEnvirO3.h"
#include "SMEnvirSF6.h"
#include "SMLeakPv.h"
#include "SMManager_qrix.h"
#include "feeder_fixture.h"

using feeders::Crc;
using feeders::Item;
using feeders::Poll;
using vektest::Bytes;
using vektest::FromHex;
using vektest::Hex;
using vektest::WithModbusCrc;

namespace {

const char kCommon[] =
    "DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,Port INTEGER,Addr INTEGER,"
    "DateUpd DATETIME,State INTEGER,SnapID INTEGER,";

class ProfileTables : public HostDb {};

}  // namespace

TEST_F(ProfileTables, CreateTextsAreTheTablesAsSpecified) {
    struct Case {
        int type;
        const char* table;
        std::string cols;
    } cases[] = {
        {0x500, "tbEnvir", "Tem INTEGER,Hum INTEGER,iTem INTEGER,iHum INTEGER"},
        {0x704, "tbEnvir", "Tem INTEGER,Hum INTEGER,iTem INTEGER,iHum INTEGER"},
        {0x506, "tbEnvirSF6", "SF6 INTEGER,O2 INTEGER,O3 INTEGER,ST INTEGER"},
        {0x50B, "tbEnvirO3", "O3 INTEGER,iO3 INTEGER"},
        {0x50C, "tbEnvirBWDK3208E",
         "TemA INTEGER,TemB INTEGER,TemC INTEGER,TemH INTEGER,iTemA INTEGER,iTemB INTEGER,"
         "iTemC INTEGER,iTemH INTEGER,iSw INTEGER,iErr INTEGER,iTh INTEGER,iFan INTEGER"},
        {0x602, "tbLeakPv",
         "PV INTEGER,PAH INTEGER,PDH INTEGER,PAL INTEGER,PDL INTEGER,PAHH INTEGER,PDHH INTEGER,"
         "PALL INTEGER,PDLL INTEGER,PSN INTEGER,PDOT INTEGER,PUL INTEGER,PUH INTEGER"},
        {0x700, "tbAirc",
         "Hfkwd INTEGER,Sfkwd INTEGER,Ht INTEGER,Lt INTEGER,Ot INTEGER,Ct INTEGER,Dl INTEGER,"
         "Hdl INTEGER,Ldl INTEGER,ExceptV INTEGER,StatusV INTEGER,Hfkwd2 INTEGER,Sfkwd2 INTEGER,"
         "Ht2 INTEGER,Lt2 INTEGER,Ot2 INTEGER,Ct2 INTEGER,Dl2 INTEGER,Hdl2 INTEGER,Ldl2 INTEGER,"
         "ExceptV2 INTEGER,StatusV2 INTEGER,Di1 INTEGER,Di2 INTEGER,Do1 INTEGER,Do2 INTEGER"},
    };
    CSMManager* manager = CSMManager::GetInstance();
    for (const Case& c : cases) {
        vektest::RawExec(fx.dbPath(), std::string("drop table if exists ") + c.table);
        vektest::RawExec(fx.hisPath(), std::string("drop table if exists ") + c.table);
        testing::internal::CaptureStdout();  // the drivers' constructor lines
        ISMBase* sm = manager->GetSM(c.type);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(nullptr, sm);
        sm->SetDb(fx.db(), 0);
        sm->SetDb(fx.his(), 1);
        EXPECT_EQ(1, sm->ChkDb(nullptr)) << std::hex << c.type;
        // SQLite keeps the statement as executed, but for its first two words.
        const std::string want = std::string("CREATE TABLE ") + c.table + "(" + kCommon + c.cols + ")";
        const std::string query = std::string("select sql from sqlite_master where name='") + c.table + "'";
        EXPECT_EQ(want, fx.dbStr(query)) << std::hex << c.type;
        EXPECT_EQ(want, fx.hisStr(query)) << std::hex << c.type;
    }
    CSMManager::FreeInstance();
}

// --- one verdict per malformed reply ----------------------------------------

namespace {

// A driver polled with one reply to its first request: was it taken?
struct DriverCase {
    const char* name;
    std::function<CSMBase*()> make;
    int type, mode;
    int fc, reg, count;
    std::string data;  // a well-formed reply's data bytes
    // Where the driver's own rules take more than the shared checks do: the
    // malformed kinds (below) that it takes.
    std::vector<std::string> takes;
};

// The reply kinds, made from the well-formed reply's parts.
struct ReplyKind {
    const char* name;
    std::function<std::string(int fc, const Bytes& data)> make;
};

std::string Frame(int addr, int fc, int count, const Bytes& data) {
    Bytes f = {static_cast<uint8_t>(addr), static_cast<uint8_t>(fc), static_cast<uint8_t>(count)};
    f.insert(f.end(), data.begin(), data.end());
    return Hex(WithModbusCrc(f));
}

Bytes Resized(Bytes data, size_t n) {
    data.resize(n, 0x11);
    return data;
}

const ReplyKind kKinds[] = {
    {"well formed", [](int fc, const Bytes& d) { return Frame(1, fc, d.size(), d); }},
    {"wrong address", [](int fc, const Bytes& d) { return Frame(2, fc, d.size(), d); }},
    {"wrong function", [](int fc, const Bytes& d) { return Frame(1, fc ^ 0x10, d.size(), d); }},
    {"exception", [](int fc, const Bytes&) { return Crc("01 " + Hex(Bytes{uint8_t(fc | 0x80)}) + " 02"); }},
    {"short", [](int fc, const Bytes& d) { return Frame(1, fc, d.size() - 2, Resized(d, d.size() - 2)); }},
    {"long", [](int fc, const Bytes& d) { return Frame(1, fc, d.size() + 2, Resized(d, d.size() + 2)); }},
    {"bad crc", [](int fc, const Bytes& d) {
         Bytes f = FromHex(Frame(1, fc, d.size(), d));
         f.back() ^= 0xFF;
         return Hex(f);
     }},
    {"count beyond the bytes that arrived",
     [](int fc, const Bytes& d) { return Frame(1, fc, d.size() + 2, d); }},
};

std::string Values(ISMBase& sm) {
    std::string s;
    for (int n = 1; n <= sm.DataSize(); n++) s += std::to_string(sm.DataVal(n)) + ",";
    return s;
}

std::string Registers(int n) {
    std::string hex;
    for (int i = 0; i < n; i++) hex += (i ? " " : "") + std::string(i % 2 ? "2C" : "01");
    return hex;
}

}  // namespace

TEST(DriverVerdicts, EveryDriverJudgesAMalformedReplyAsTheSharedTransactionDoes) {
    FakeClock clock;
    const std::vector<std::string> kAllMalformed = {
        "wrong address", "wrong function", "exception", "short", "long", "bad crc",
        "count beyond the bytes that arrived"};
    const DriverCase cases[] = {
        {"temperature/humidity", [] { return new CSMEnvir(); }, 0x501, 0, 3, 0, 2, Registers(4), {}},
        {"air-conditioner sensor", [] { return new CSMAircKtc(); }, 0x704, 0, 3, 0, 2, Registers(4), {}},
        {"dry-type controller", [] { return new CSMEnvirBWDK3208E(); }, 0x50C, 0, 3, 0, 5,
         Registers(10), {}},
        // Its byte count may promise more than was asked, within the bytes
        // that arrived.
        {"water level", [] { return new CSMLeakPv(); }, 0x602, 2, 4, 0, 1, Registers(2), {"long"}},
        // Its replies may lack the byte count: a longer reply or a count
        // it does not believe still holds the value in front of the CRC.
        {"ozone", [] { return new CSMEnvirO3(); }, 0x50B, 0, 3, 0x224, 1, Registers(2),
         {"long", "count beyond the bytes that arrived"}},
        // Its byte count is not believed, so a reply that holds through Do2
        // under a good CRC is taken.
        {"air-conditioner controller", [] { return new CSMAirc(); }, 0x700, 0, 4, 0, 60,
         Registers(60), {"short", "long", "count beyond the bytes that arrived"}},
        // Taken on length alone, as the monitor requires.
        {"SF6 monitor", [] { return new CSMEnvirSF6(); }, 0x506, 2, 4, 0, 1, Registers(2),
         kAllMalformed},
    };
    for (const DriverCase& d : cases) {
        for (const ReplyKind& kind : kKinds) {
            std::unique_ptr<CSMBase> sm(d.make());
            tagSMItem item = Item(1, d.type, d.mode);
            sm->DoItem(&item, 0);
            const std::string before = Values(*sm);
            Poll(*sm, {{feeders::Req(d.fc, d.reg, d.count), kind.make(d.fc, FromHex(d.data))}});
            const bool wellFormed = std::string(kind.name) == "well formed";
            bool takes = wellFormed;
            for (const std::string& k : d.takes) takes = takes || k == kind.name;
            EXPECT_EQ(takes, Values(*sm) != before) << d.name << ": " << kind.name;
        }
    }
}

// --- buffers hold the largest read ------------------------------------------

TEST(DriverBuffers, LongestReplyOfEveryDryTypeMapStaysInItsBuffer) {
    FakeClock clock;
    // Each map's first request, answered with 2 x count + 5 bytes of noise
    // under a good CRC: the most the driver reads.
    struct Case {
        int mode, fc, reg, count;
    } cases[] = {{0, 3, 0, 5}, {2, 1, 0, 4}, {3, 3, 0, 3}, {4, 3, 0, 4},
                 {5, 1, 0, 8}, {6, 3, 0, 6}, {7, 3, 1133, 6}, {8, 3, 1501, 3}};
    for (const Case& c : cases) {
        CSMEnvirBWDK3208E sm;
        tagSMItem item = Item(1, 0x50C, c.mode);
        sm.DoItem(&item, 0);
        Bytes noise(2 * c.count + 3, 0xA5);
        noise[0] = 1;
        noise[1] = static_cast<uint8_t>(c.fc);
        vektest::FakeSer ser;
        ser.expect(feeders::Req(c.fc, c.reg, c.count), Hex(WithModbusCrc(noise)));
        EXPECT_EQ(0, sm.DataGet(&ser, 1, 0)) << "mode " << c.mode;
        EXPECT_EQ(std::vector<int>{2 * c.count + 5}, ser.readMaxes()) << "mode " << c.mode;
    }
}
