// The room end to end, as tools/room.sh runs it: a value, a fault, a switch
// and a restart travel through the simulators, smhost, the database, iedgate,
// the panel and an MMS client.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <set>

#include "mms_operate.h"
#include "mms_report.h"
#include "room_fixture.h"
#include "vektest.h"

using vekroom::ReadBool;
using vekroom::ReadFloat;
using vekroom::Room;
using vekroom::WaitUntil;
using vektest::RawInt;
using vektest::RawRows;

namespace {

const int kWaitMs = 20000;  // generous: sanitizer builds under parallel ctest
const char kEnvTmp[] = "SENV_1_1$MX$EnvTmp$mag$f";
const char kLightInd[] = "lightGGIO_1_1$ST$Ind$stVal";

std::string HexUpper(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// The panel's list-1 lines (operations), as hex without blanks.
std::vector<std::string> OperationLines(const Room& room)
{
    std::vector<std::string> lines;
    std::string log = room.PanelLog(), line;
    size_t from = 0, nl;
    while ((nl = log.find('\n', from)) != std::string::npos) {
        line = log.substr(from, nl - from);
        from = nl + 1;
        if (line.compare(0, 7, "W 3500 ") != 0) continue;
        std::string hex;
        for (char c : line.substr(7))
            if (!std::isspace(static_cast<unsigned char>(c))) hex += c;
        lines.push_back(hex);
    }
    return lines;
}

bool HasOperationLine(const Room& room, const std::string& utf8Text)
{
    const std::string want = HexUpper(vektest::Gbk(utf8Text));
    for (const std::string& hex : OperationLines(room))
        if (hex.find(want) != std::string::npos) return true;
    return false;
}

long long EnvRow(const Room& room, const char* column)
{
    return RawInt(room.currentDb(), std::string("select ") + column + " from tbEnvir where SID=1");
}

}  // namespace

// A temperature changed at the simulated sensor arrives in the database, on
// the panel and at the client.
TEST(RoomValue, SensorChangeReachesDatabasePanelAndClient)
{
    Room room;
    auto client = room.Client();
    ASSERT_TRUE(client);
    ASSERT_TRUE(WaitUntil([&] { return std::fabs(ReadFloat(*client, kEnvTmp) - 32.0) < 1e-4; }, kWaitMs))
        << "the sensor's first value never reached the client: " << ReadFloat(*client, kEnvTmp);

    ASSERT_EQ(0, room.Ctl("set 7 hr 1 312"));
    EXPECT_TRUE(WaitUntil([&] { return EnvRow(room, "Tem") == 312; }, kWaitMs))
        << "tbEnvir Tem stays " << EnvRow(room, "Tem");
    EXPECT_TRUE(WaitUntil([&] { return room.PanelWord(0x4000 + 14) == 312; }, kWaitMs))
        << "panel temperature word: " << room.PanelWord(0x4000 + 14);
    EXPECT_TRUE(WaitUntil([&] { return std::fabs(ReadFloat(*client, kEnvTmp) - 31.2) < 1e-4; }, kWaitMs))
        << "EnvTmp at the client: " << ReadFloat(*client, kEnvTmp);
}

// The same change reaches an enabled report within 2 s of the database row.
TEST(RoomValue, SensorChangeReachesEnabledReportWithinTwoSeconds)
{
    Room room;
    auto client = room.Client();
    ASSERT_TRUE(client);
    std::vector<std::string> members;
    ASSERT_TRUE(client->getNamedVariableListAttributes("ANIEDMONT", "LLN0$dsMeasure", members));
    auto on = MmsValue::newBoolean(true);
    const int enabled = client->write("ANIEDMONT", "LLN0$RP$urcbMeasure01$RptEna", *on);
    ASSERT_EQ(-1, enabled) << "RptEna write answers " << enabled;

    ASSERT_EQ(0, room.Ctl("set 7 hr 1 315"));
    ASSERT_TRUE(WaitUntil([&] { return EnvRow(room, "Tem") == 315; }, kWaitMs));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < end) {
        std::vector<uint8_t> pdu;
        if (!client->receiveUnconfirmed(pdu, 500)) continue;
        Report report;
        std::string why;
        if (!DecodeReport(pdu.data(), pdu.size(), members, &report, &why)) continue;
        for (const ReportEntry& e : report.entries)
            seen = seen || (e.ref == "ANIEDMONT/SENV_1_1$MX$EnvTmp" && e.value.find("{31.5}") != std::string::npos);
    }
    EXPECT_TRUE(seen) << "no report with EnvTmp 31.5 within 2 s";
}

// A sensor that stops answering shows state 2 in its row and on the panel,
// and comes back to 0 once it answers again.
TEST(RoomFault, SilentSensorShowsStateTwoOnPanelAndInDatabase)
{
    Room room;
    ASSERT_TRUE(WaitUntil([&] { return EnvRow(room, "State") == 0 && room.PanelWord(0x0800) == 0; }, kWaitMs))
        << "state before the fault: row " << EnvRow(room, "State") << ", panel " << room.PanelWord(0x0800);

    ASSERT_EQ(0, room.Ctl("fault 7 silent"));
    EXPECT_TRUE(WaitUntil([&] { return EnvRow(room, "State") == 2; }, kWaitMs))
        << "tbEnvir State: " << EnvRow(room, "State");
    EXPECT_TRUE(WaitUntil([&] { return room.PanelWord(0x0800) == 2; }, kWaitMs))
        << "panel state word: " << room.PanelWord(0x0800);

    ASSERT_EQ(0, room.Ctl("fault 7 none"));
    EXPECT_TRUE(WaitUntil([&] { return EnvRow(room, "State") == 0 && room.PanelWord(0x0800) == 0; }, kWaitMs))
        << "after the repair: row " << EnvRow(room, "State") << ", panel " << room.PanelWord(0x0800);
}

// Stopping smhost and starting it again keeps every row it wrote: the
// current rows (one per device) and the whole history, which goes on.
TEST(RoomHost, RestartingSmhostLosesNoRow)
{
    Room room;
    const std::string history = "select DID, SID, DateUpd, State, Tem, Hum from tbEnvir order by DID";
    ASSERT_TRUE(WaitUntil([&] { return RawInt(room.historyDb(), "select count(*) from tbEnvir") >= 3; }, kWaitMs));
    ASSERT_EQ(0, room.Ctl("stop-one smhost"));
    const vektest::Rows before = RawRows(room.historyDb(), history);
    const vektest::Rows currentBefore = RawRows(room.currentDb(), "select DID, SID from tbEnvir order by DID");

    ASSERT_EQ(0, room.Ctl("start-one smhost"));
    ASSERT_TRUE(WaitUntil([&] {
        return RawInt(room.historyDb(), "select count(*) from tbEnvir") >= static_cast<long long>(before.size()) + 3;
    }, kWaitMs));
    const vektest::Rows after = RawRows(room.historyDb(), history);
    ASSERT_GE(after.size(), before.size());
    for (size_t i = 0; i < before.size(); i++) EXPECT_EQ(before[i], after[i]) << "history row " << i;
    EXPECT_EQ(currentBefore, RawRows(room.currentDb(), "select DID, SID from tbEnvir order by DID"));
    // A row's key: the device, and in tbSubSysDetail also the digital channel.
    const struct {
        const char* table;
        const char* key;
    } tables[] = {{"tbEnvir", "SID"},   {"tbEnvirSF6", "SID"}, {"tbEnvirO3", "SID"},
                  {"tbEnvirBWDK3208E", "SID"}, {"tbLeakPv", "SID"}, {"tbDio", "SID"},
                  {"tbSMBrief", "SID"}, {"tbSubSysDetail", "sid,type,Fld"}};
    for (const auto& t : tables)
        EXPECT_EQ(0, RawInt(room.currentDb(), std::string("select count(*) from (select ") + t.key +
                                                  " from " + t.table + " group by " + t.key +
                                                  " having count(*) > 1)"))
            << t.table << " holds a row twice";
}

// The panel's light key switches digital output 0; the client sees the
// light on, and the panel's operation list has the line.
TEST(RoomSwitch, PanelKeySwitchesOutputSeenByClient)
{
    Room room;
    auto client = room.Client();
    ASSERT_TRUE(client);
    ASSERT_TRUE(WaitUntil([&] { return ReadBool(*client, kLightInd) == 0; }, kWaitMs));

    ASSERT_EQ(0, room.Ctl("key 0D00 1"));
    EXPECT_TRUE(WaitUntil([&] { return room.DioOutputs() == 0xFE; }, kWaitMs))
        << "outputs " << room.DioOutputs();
    EXPECT_TRUE(WaitUntil([&] { return ReadBool(*client, kLightInd) == 1; }, kWaitMs));
    EXPECT_TRUE(HasOperationLine(room, "灯具控制 开"));

    ASSERT_EQ(0, room.Ctl("key 0D00 0"));
    EXPECT_TRUE(WaitUntil([&] { return room.DioOutputs() == 0xFF; }, kWaitMs));
    EXPECT_TRUE(WaitUntil([&] { return ReadBool(*client, kLightInd) == 0; }, kWaitMs));
}

// An operate of the first fan from the client switches output 1 and adds the
// remote line to the panel's operation list.
TEST(RoomSwitch, OperateFromClientSwitchesOutputAndPanelList)
{
    Room room;
    auto client = room.Client();
    ASSERT_TRUE(client);
    auto oper = BuildSpcOper(true, 1, static_cast<uint64_t>(time(nullptr)) * 1000, "test");
    const int result = client->write("ANIEDMONT", "fanGGIO_1_1$CO$SPCSO$Oper", *oper);
    ASSERT_EQ(-1, result) << "Oper write answers " << result;

    EXPECT_TRUE(WaitUntil([&] { return room.DioOutputs() == 0xFD; }, kWaitMs)) << "outputs " << room.DioOutputs();
    EXPECT_TRUE(WaitUntil([&] { return room.PanelWord(0x0D01) == 1; }, kWaitMs));
    EXPECT_TRUE(WaitUntil([&] { return HasOperationLine(room, "远程风机控制 开"); }, kWaitMs));
    EXPECT_TRUE(WaitUntil([&] { return ReadBool(*client, "fanGGIO_1_1$ST$Ind$stVal") == 1; }, kWaitMs));
}
