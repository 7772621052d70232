// End to end with real processes: upssim plays two Q1 units, a unit of the
// G1/G3 dialect, a smart unit and a byte-frame unit on ptys of their own;
// smhost polls them with the shipped device list through the real plug-ins
// into SQLite files.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "child.h"
#include "vektest.h"

using vektest::Gbk;
using vektest::Hex;

namespace {

const int kWaitMs = 60000;
// The index ties the tables together: unit i plays kProfiles[i] on ttyUPS<i> and is stored under
// kSids[i], so unit 3 is the smart one with SID 44. An entry added or moved in one table has to
// follow in the other, and in the loops that run to 5.
const int kSids[] = {41, 42, 43, 44, 45};
const char* const kProfiles[] = {"q1", "q1", "east", "smart", "iii"};

class UpsRoom : public ::testing::Test {
protected:
    // Starts the five simulators and leaves the host to StartHost(), so that a test can first
    // change replies through Command().
    void SetUp() override {
        std::string map;
        for (int i = 0; i < 5; i++) {
            const std::string n = std::to_string(i);
            std::vector<std::string> args = {"--link", dir.file("ttyUPS" + n), "--profile",
                                             kProfiles[i], "--control", Ctl(i)};
            // Only the byte-frame profile carries a unit address in its requests; the text
            // profiles are started without one.
            if (i == 4) args.insert(args.end(), {"--addr", "1"});
            sims[i].reset(new Child("upssim", args, dir.file("sim" + n + ".out")));
            // Entries are joined by semicolons, each a channel name and the link of its pty, as in
            // "ttyUPS0=<dir>/ttyUPS0;ttyUPS1=<dir>/ttyUPS1".
            map += (i ? ";" : "") + std::string("ttyUPS") + n + "=" + dir.file("ttyUPS" + n);
        }
        // Both the control file and the link must exist before a test goes on: Command() writes to
        // the first and the host opens the second.
        for (int i = 0; i < 5; i++)
            ASSERT_TRUE(WaitFor([&] { return access(Ctl(i).c_str(), F_OK) == 0 &&
                                             access(dir.file("ttyUPS" + std::to_string(i)).c_str(),
                                                    F_OK) == 0; },
                                kWaitMs))
                << sims[i]->output();
        channelMap = "VEKSER_MAP=" + map;
    }
    // The host goes first, so that it is not left polling units that have gone. gtest runs
    // TearDown after a failed SetUp too, when host is still null.
    void TearDown() override {
        if (host) host->stop(SIGKILL, kWaitMs);
        for (auto& sim : sims)
            if (sim) sim->stop(SIGTERM, kWaitMs);
    }

    std::string Ctl(int i) { return dir.file("ups" + std::to_string(i) + ".ctl"); }
    // The temporary stream is destroyed at the end of the statement, so the line is flushed and
    // the file closed before the next command is written.
    void Command(int i, const std::string& line) { std::ofstream(Ctl(i)) << line << "\n"; }
    void StartHost() {
        host.reset(new Child("smhost",
                             {"-l", std::string(VEK_HOST_EXAMPLES) + "/ups.lst", "-d", db, "-H",
                              his, "-i", "100"},
                             dir.file("host.out"), {channelMap}));
    }

    // Yields -100 when the file is missing or the query throws, as happens before the host has
    // created its tables. A polling caller reads that as "not yet", and a check for 0 still fails
    // on it.
    long long Int(const std::string& file, const std::string& sql) {
        if (access(file.c_str(), F_OK) != 0) return -100;
        try {
            return vektest::RawInt(file, sql);
        } catch (const std::exception&) {
            return -100;  // not there yet
        }
    }
    long long Count(int sid) {
        return Int(his, "select count(*) from tbUps where SID=" + std::to_string(sid));
    }
    // Every unit has at least n more history rows than in before.
    bool Turns(const std::vector<long long>& before, long long n) {
        // before is indexed like kSids and needs five entries. An unreadable count of -100 stays
        // below 0 + 1, so the wait goes on.
        for (int i = 0; i < 5; i++)
            if (Count(kSids[i]) < before[i] + n) return false;
        return true;
    }
    std::vector<long long> Counts() {
        std::vector<long long> c;
        // Clamped at 0 because the result serves as a baseline: with -100 kept, Turns(before, 2)
        // would ask for only -98 rows and pass at once.
        for (int sid : kSids) c.push_back(std::max(0LL, Count(sid)));
        return c;
    }
    std::string Row(int sid, const std::string& cols) {
        const vektest::Rows rows =
            vektest::RawRows(db, "select " + cols + " from tbUps where SID=" + std::to_string(sid));
        // Anything but one row turns into a text such as "<0 rows>", which matches no expected row
        // and shows the reason in the failure message.
        if (rows.size() != 1) return "<" + std::to_string(rows.size()) + " rows>";
        std::string s;
        for (size_t i = 0; i < rows[0].size(); i++) s += (i ? "|" : "") + rows[0][i];
        return s;
    }
    std::string Brief(int sid) {
        return vektest::RawStr(db, "select Brief from tbSMBrief where SID=" + std::to_string(sid));
    }
    int Asked(int sim, const std::string& command) {
        const std::string out = sims[sim]->output();
        // The newline is part of the pattern, so that "F" does not also count a longer command
        // beginning with F.
        const std::string line = "upssim: got " + command + "\n";
        int n = 0;
        for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) n++;
        return n;
    }

    // Declared first because db and his are initialised from it, and so destroyed last, after the
    // child processes that use the directory.
    vektest::TempDir dir;
    const std::string db = dir.file("tmp/dbDat0.db3");
    const std::string his = dir.file("tmp/dbHis0.db3");
    std::string channelMap;
    std::unique_ptr<Child> sims[5];
    std::unique_ptr<Child> host;
};

// The identity reply text of maker, as the simulator's reply command takes it.
std::string IdentityText(const std::string& maker) {
    std::string m = maker;
    // Pads or cuts the maker to its 15-column field. The text is then 1 + 15 + 22 = 38 characters,
    // 39 with the carriage return that ends a reply.
    m.resize(15, ' ');
    return "#" + m + " UPS-2K     V2.00     ";
}

}  // namespace

TEST_F(UpsRoom, UnitsReachTbUpsAndASilencedUnitIsReadAgainWhenItReturns) {
    // Set before the host starts, since ratings and identity are asked for once and then kept; a
    // later change would not reach the row while the unit keeps answering.
    Command(1, "reply F #120.0 050 012.0 60.0");
    Command(1, "reply I " + IdentityText("SecondMaker"));
    StartHost();
    // Every driver has written its default definitions once a turn is stored.
    ASSERT_TRUE(WaitFor([&] { return Turns({0, 0, 0, 0, 0}, 1); }, kWaitMs)) << host->output();
    // Site limits: the kind-0 rows would alarm on every non-zero reading.
    vektest::RawExec(db,
                     "update tbSMDef set ChkKind=6,MinVal=-1000000,MaxVal=1000000 "
                     "where Type in (768,771,774,777) and ChkKind=0");
    // Counted after the update, and two more turns awaited: the first new row may come from a turn
    // already under way with the old limits.
    const std::vector<long long> limited = Counts();
    ASSERT_TRUE(WaitFor([&] { return Turns(limited, 2); }, kWaitMs)) << host->output();

    // Most readings are stored in tenths: 230.0 V becomes 2300 and a load of 035 becomes 350. The
    // battery's 2.27 is kept in hundredths, as 227.
    EXPECT_EQ("0|768|2300|2310|2290|2200|350|227|2200|100|240|500|VekPower|UPS-1K|V1.02",
              Row(41, "State,Type,Vin1,Vin2,Vin3,Vout,Aout,Vbatt,Ved,Aed,Vdc,Fed,company,mode,"
                      "version"));
    // Brief holds GBK bytes, so both sides are compared as hex, which stays readable when the
    // check fails.
    EXPECT_EQ(Hex(Gbk("输入电压:230.0V, 输出电压:220.0V, 输出负载:35%")), Hex(Brief(41)));
    // The ratings set above, "#120.0 050 012.0 60.0", in tenths.
    EXPECT_EQ("0|769|1200|500|120|600|SecondMaker",
              Row(42, "State,Type,Ved,Aed,Vdc,Fed,company"));
    EXPECT_EQ("0|774|2300|137|950|2310|2200|100|EastPower",
              Row(43, "State,Type,Vin1,Vbatt,Pbatt,Vin2,Ved,Aed,company"));
    EXPECT_EQ("", Brief(43)) << "the dialect's status text holds alarms only";
    EXPECT_EQ("0|771|360|2280|2200|350|125|APC|UPS Smart",
              Row(44, "State,Type,Tem,Vin1,Vout,Aout,Mbatt,company,mode"));
    EXPECT_EQ(Hex(Gbk("输入电压:228.0V, 输出电压:220.0V, 输出负载:35.0%")), Hex(Brief(44)));
    EXPECT_EQ("0|777|2268|2268|2200|272|95", Row(45, "State,Type,Vin1,Vin3,Vout,Vbatt,Pbatt"));
    EXPECT_EQ(Hex(Gbk("输入电压1:2268V,输入电压2:2268V,输入电压3:2268V")), Hex(Brief(45)));
    EXPECT_EQ(0, Int(db, "select count(*) from tbSubSysDetail where State<>0"));
    EXPECT_EQ("VekPower", vektest::RawStr(his, "select company from tbUps where SID=41 "
                                               "order by DID desc limit 1"));
    // Several turns are stored by now, yet each query was sent once.
    EXPECT_EQ(1, Asked(0, "F"));
    EXPECT_EQ(1, Asked(0, "I"));

    // The first Q1 unit falls silent, and is swapped for one with other
    // ratings and another maker while it is away.
    Command(0, "fault silent");
    // Sent after the silence begins, so the new answers cannot be read before the unit returns.
    Command(0, "reply F #230.0 020 048.0 60.0");
    Command(0, "reply I " + IdentityText("NewMaker"));
    ASSERT_TRUE(WaitFor([&] { return Row(41, "State") == "2"; }, kWaitMs)) << host->output();
    // State 2 comes with cleared readings, ratings and maker, so nothing of the old unit remains
    // in the row.
    EXPECT_EQ("2|0|0|", Row(41, "State,Vin1,Ved,company"));
    EXPECT_EQ("2", vektest::RawStr(db, "select State from tbSubSysDetail where sid=41"));
    Command(0, "fault none");
    ASSERT_TRUE(WaitFor([&] { return Row(41, "State") == "0"; }, kWaitMs)) << host->output();
    EXPECT_EQ("0|2300|2300|200|480|600|NewMaker", Row(41, "State,Vin1,Ved,Aed,Vdc,Fed,company"));
    // Two in all: the one from before the silence and the one that fetched the new ratings.
    EXPECT_EQ(2, Asked(0, "F"));
    EXPECT_EQ(2, Asked(0, "I"));
    // The second Q1 unit kept its own all along.
    EXPECT_EQ("0|1200|SecondMaker", Row(42, "State,Ved,company"));
    EXPECT_EQ(1, Asked(1, "F"));

    // SIGINT lets the host end by itself with exit code 0. It has to be gone before the integrity
    // checks, so that they look at files nobody is writing.
    EXPECT_EQ(0, host->stop(SIGINT, kWaitMs)) << host->output();
    EXPECT_EQ("ok", vektest::RawStr(db, "pragma integrity_check"));
    EXPECT_EQ("ok", vektest::RawStr(his, "pragma integrity_check"));
}
