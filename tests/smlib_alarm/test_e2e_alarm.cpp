// End to end with real processes: sersim plays the alarm module and the
// dialer on ptys, smhost runs the shipped device list through the real
// plug-ins and takes commands on its control FIFO; the simulators' logs show
// the exact bytes that reached each device.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "alarm_frames.h"
#include "child.h"
#include "vektest.h"

using almtest::Frame;
using almtest::Text;
using vektest::Bytes;
using vektest::Hex;

namespace {

// Each test runs three child processes in a temporary directory and steers the host with text
// lines alone. SetUp starts both simulators and waits for their pty links before it starts the
// host, whose VEKSER_MAP points ttyS2 and ttyS3 at those links. Do writes one command and blocks
// until the expected answer shows in the host's output; the tests read the simulator logs only
// after that, so they need no fixed sleeps. The 30000 ms limit applies to each wait by itself, not
// to a whole test.
const int kWaitMs = 30000;

// A path that cannot be opened reads as an empty string, not as an error.
std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class AlarmRoom : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* dev : {"almmodule:ttyS2", "dialer:ttyS3"}) {
            const std::string d = dev;
            const std::string name = d.substr(0, d.find(':')), link = d.substr(d.find(':') + 1);
            sims.emplace_back(new Child(
                "sersim",
                {"--personality", name, "--link", dir.file(link), "--log", dir.file(link + ".log")},
                dir.file(link + ".out")));
            ASSERT_TRUE(WaitFor([&] { return access(dir.file(link).c_str(), F_OK) == 0; }, kWaitMs))
                << sims.back()->output();
        }
        host.reset(new Child(
            "smhost",
            {"-l", std::string(VEK_HOST_EXAMPLES) + "/alarm.lst", "-d", dir.file("dbDat0.db3"),
             "-H", dir.file("dbHis0.db3"), "-i", "100", "-c", dir.file("host.ctl")},
            dir.file("host.out"),
            {"VEKSER_MAP=ttyS2=" + dir.file("ttyS2") + ";ttyS3=" + dir.file("ttyS3")}));
        struct stat st;
        // Mere existence is not enough: before the FIFO is there, the ofstream in Do would create
        // a plain file under this name and the command would be lost.
        ASSERT_TRUE(WaitFor(
            [&] { return stat(dir.file("host.ctl").c_str(), &st) == 0 && S_ISFIFO(st.st_mode); },
            kWaitMs));
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when host may still be null. The
        // host stops first, so it does not run on against ptys that are gone.
        if (host) host->stop(SIGKILL, kWaitMs);
        for (auto& s : sims) s->stop(SIGTERM, kWaitMs);
    }
    // Runs a control line and waits for smhost's answer to it.
    void Do(const std::string& line, const std::string& answer) {
        // The temporary stream closes at the end of this statement, so the line is flushed before
        // the wait begins.
        std::ofstream(dir.file("host.ctl")) << line << "\n";
        ASSERT_TRUE(
            WaitFor([&] { return host->output().find(answer) != std::string::npos; }, kWaitMs))
            << line << "\n"
            << host->output();
    }

    // Declared first and so destroyed last, after the child objects whose files lie in it.
    vektest::TempDir dir;
    std::vector<std::unique_ptr<Child>> sims;
    std::unique_ptr<Child> host;
};

}  // namespace

TEST_F(AlarmRoom, MessageAndRelayReachTheModuleAsTheirFrames) {
    Do("do 51 31 t:13800138000", "do sid=51 cmd=31: 13");
    Do("do 51 32 t:fire", "do sid=51 cmd=32: 4");
    Do("do 51 34", "do sid=51 cmd=34: 1");
    Do("do 51 11", "do sid=51 cmd=11: 0");
    // The module's number carries 86 before the 11 digits, which is why command 31 answered 13.
    Bytes sms = Text("8613800138000");
    const Bytes t = Text("fire");
    sms.insert(sms.end(), t.begin(), t.end());
    // The whole log is compared, so one extra request to the module would fail the test.
    EXPECT_EQ("rx " + Frame(0x11, sms) + "\nrx AA 00 02 32 01 01 32 55\n",
              Slurp(dir.file("ttyS2.log")));
}

TEST_F(AlarmRoom, DialerGetsOneMessageLine) {
    Do("do 52 31 t:13800138000", "do sid=52 cmd=31: 11");
    Do("do 52 35 t:fire\")\r", "do sid=52 cmd=35: 1");
    const std::string log = Slurp(dir.file("ttyS3.log"));
    // The double quote has become a single one, and the trailing CR has left no trace inside the
    // argument.
    const std::string line = "send_sms(\"13800138000\",\"fire')\")\r\n";
    EXPECT_NE(std::string::npos, log.find("rx " + Hex(line) + "\n")) << log;
    EXPECT_EQ(std::string::npos, log.find(Hex(std::string("fire\")"))))
        << "a quote reached the line";
    EXPECT_NE(std::string::npos, log.find("rx " + Hex(std::string("echo(0)\r\n")) + "\n"));
}
