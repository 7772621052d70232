// The digital drivers end to end with real processes: smhost reads the
// digital-I/O state file, polls the discharge switch and the 220 V module
// on mbsim's pty, and runs commands from its control FIFO: a switch and a
// module write, display frames that panelsim receives, and a relay whose
// ioctl strace sees on the real process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "child.h"
#include "vektest.h"

using vektest::Gbk;
using vektest::Hex;

namespace {

// Milliseconds, used as the limit for each wait and for stopping a child process.
const int kWaitMs = 20000;

std::string Image(const std::string& name) { return std::string(VEK_SIM_IMAGES) + "/" + name + ".img"; }

class DioHost : public ::testing::Test {
protected:
    std::string File(const std::string& name) const { return dir.file(name); }

    // Starts one simulator with all the given images on a single bus, then waits for the link,
    // since smhost must find the port when it starts.
    void StartBus(const std::string& link, const std::vector<std::string>& images) {
        std::vector<std::string> args = {"--link", File(link)};
        for (const std::string& i : images) args.insert(args.end(), {"--image", Image(i)});
        sims.emplace_back(new Child("mbsim", args, File(link + ".out")));
        ASSERT_TRUE(WaitFor([&] { return access(File(link).c_str(), F_OK) == 0; }, kWaitMs));
    }
    void StartPanel() {
        sims.emplace_back(new Child("panelsim", {"--link", File("ttySP4"), "--ctl", File("panel.sock")},
                                    File("panel.out")));
        // The control socket is the sign that the panel is ready, because the tests talk to it as
        // well as to its serial link.
        ASSERT_TRUE(WaitFor([&] { return access(File("panel.sock").c_str(), F_OK) == 0; }, kWaitMs));
    }
    std::vector<std::string> Env() const {
        // Redirects the port names in the device list to the simulators' links, and VEKI1 to the
        // plain state file, so no hardware is needed.
        return {"VEKSER_MAP=ttyS8=" + File("ttyS8") + ";ttySP4=" + File("ttySP4") +
                ";VEKI1=file:" + File("dio")};
    }
    std::vector<std::string> HostArgs() const {
        return {"-l", File("devices.lst"), "-d", File("cur.db3"), "-H", File("his.db3"), "-i", "100",
                "-c", File("ctl")};
    }
    // Opening a FIFO for writing blocks until a reader has it open, so the tests send commands
    // only after they have seen smhost at work.
    void Command(const std::string& line) { std::ofstream(File("ctl")) << line << "\n"; }
    bool Printed(const std::string& text) { return host->output().find(text) != std::string::npos; }
    std::string Str(const std::string& sql) {
        // The database or table may not exist during the first polls. Turning the exception into a
        // text that matches no expected value lets WaitFor simply try again.
        try {
            return vektest::RawStr(File("cur.db3"), sql);
        } catch (const std::exception&) {
            return "<none>";  // not there yet
        }
    }
    void SetInputs(unsigned char inputs) {
        // The second byte holds the outputs, which are active-low, so 0xFF keeps them all off. The
        // file has to be two bytes long, or the driver takes nothing from it.
        const char state[2] = {static_cast<char>(inputs), static_cast<char>(0xFF)};
        std::ofstream(File("dio"), std::ios::binary | std::ios::trunc).write(state, 2);
    }
    // One command to panelsim's control socket; its answer.
    std::string Panel(const std::string& command) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un sa = {};
        sa.sun_family = AF_UNIX;
        snprintf(sa.sun_path, sizeof sa.sun_path, "%s", File("panel.sock").c_str());
        std::string answer;
        // If the connection or the write fails the answer stays empty, which a polling caller
        // treats as not ready yet.
        if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
            write(fd, (command + "\n").data(), command.size() + 1) > 0) {
            char buf[512];
            ssize_t n;
            // A stream socket may deliver the answer in pieces, so reading goes on until the
            // closing ok line, the end of the stream or an error.
            while (answer.find("ok\n") == std::string::npos && (n = read(fd, buf, sizeof buf)) > 0)
                answer.append(buf, static_cast<size_t>(n));
        }
        close(fd);
        return answer;
    }
    void TearDown() override {
        // The host goes first so that it is not left polling ports whose simulators are gone.
        // After a failed assertion it may still be running, hence SIGKILL.
        if (host) host->stop(SIGKILL, kWaitMs);
        for (auto& s : sims) s->stop(SIGTERM, kWaitMs);
    }

    // Declared first and so destroyed last: the directory outlives the objects of the processes
    // that use its files.
    vektest::TempDir dir;
    std::vector<std::unique_ptr<Child>> sims;
    std::unique_ptr<Child> host;
};

}  // namespace

TEST_F(DioHost, InputsFromTheStateFileToRowChannelRowAndText) {
    // All inputs are inactive before the host starts, which gives a normal state to compare the
    // later alarm with.
    SetInputs(0xFF);
    // DetailMode=2 makes the driver write the channel rows keyed by sid and type, which the
    // queries on tbSubSysDetail below rely on.
    std::ofstream(File("devices.lst")) << "5 0x900 DiRoom 0 VEKI1: 0 DetailMode=2 DetailDev=1\n";
    host.reset(new Child("smhost", HostArgs(), File("host.out"), Env()));
    ASSERT_TRUE(WaitFor([&] { return Str("select D01 from tbDio where SID=5") == "0"; }, kWaitMs))
        << host->output();
    EXPECT_EQ(Hex(Gbk("(全部正常)")), Hex(Str("select Brief from tbSMBrief where SID=5")));
    SetInputs(0xFE);  // input 1 active (active-low)
    ASSERT_TRUE(WaitFor([&] { return Str("select D01 from tbDio where SID=5") == "1"; }, kWaitMs))
        << host->output();
    const std::string text = Gbk("DI 1:告警 (其他正常)");
    // The text has its own wait because it is stored separately from the row and may appear later.
    EXPECT_TRUE(WaitFor([&] { return Str("select Brief from tbSMBrief where SID=5") == text; }, kWaitMs));
    EXPECT_EQ("1", Str("select State from tbSubSysDetail where sid=5 and type=2304 and Fld=1"));
    EXPECT_EQ("0", Str("select State from tbSubSysDetail where sid=5 and type=2304 and Fld=2"));
    EXPECT_EQ("1", Str("select State from tbDio where SID=5"));
    EXPECT_EQ("254", Str("select Dio from tbDio where SID=5"));
    EXPECT_EQ(0, host->stop(SIGINT, kWaitMs)) << host->output();
}

TEST_F(DioHost, ModulesPolledAndCommandsThroughTheFifo) {
    // Both modules share one bus and are told apart by the addresses 10 and 11 at the end of their
    // device lines.
    StartBus("ttyS8", {"fd220", "pd2206"});
    StartPanel();
    std::ofstream(File("devices.lst")) << "7 0x902 Discharge 0 ttyS8:9600,n,8,1 10\n"
                                          "8 0x903 Mains 0 ttyS8:9600,n,8,1 11\n"
                                          "9 0xB01 Display 0 ttySP4:115200,n,8,1 0\n";
    host.reset(new Child("smhost", HostArgs(), File("host.out"), Env()));
    // 1339 is 0x53B, the channel pattern of the module's image; seeing it proves that a whole poll
    // has reached the database.
    ASSERT_TRUE(WaitFor([&] { return Str("select Dio from tbDio where SID=8") == "1339"; }, kWaitMs))
        << host->output();
    EXPECT_TRUE(WaitFor([&] { return Str("select Brief from tbSMBrief where SID=7") == Gbk("电池正在放电"); },
                        kWaitMs));
    EXPECT_EQ("12", Str("select count(*) from tbSubSysDetail where sid=8 and Fld>0"));

    // Two zero bytes are the coil value for off, sent to the switch that was discharging until
    // now.
    Command("do 7 5 x:0000");
    EXPECT_TRUE(WaitFor([&] { return Printed("[smhost] do sid=7 cmd=5: 1"); }, kWaitMs)) << host->output();
    EXPECT_TRUE(Printed("[A10] SMDioFd220.DoFunc ok: 5"));
    // Function 8 and register 0x40 packed into one number, which smhost prints in decimal as
    // 524352.
    Command("do 8 0x80040 0x0102");
    EXPECT_TRUE(WaitFor([&] { return Printed("[smhost] do sid=8 cmd=524352: 1"); }, kWaitMs));
    // The dash passes no data and the 2 is the page. In the next command @0x1000 passes the number
    // itself as the data pointer, which the display driver takes as the variable's address, with 7
    // as its value.
    Command("do 9 3 - 2");
    Command("do 9 1 @0x1000 7");
    EXPECT_TRUE(WaitFor([&] { return Printed("[smhost] do sid=9 cmd=1: 1"); }, kWaitMs));
    // Needs no wait of its own: this command was sent before the one just seen to finish.
    EXPECT_TRUE(Printed("[smhost] do sid=9 cmd=3: 1"));
    // The panel logs the frames once it has read them, which may come after
    // smhost has printed its result.
    std::string log;
    EXPECT_TRUE(WaitFor([&] {
        log = Panel("log");
        return log.find("w 03 0002") != std::string::npos && log.find("W 1000 0007") != std::string::npos;
    }, kWaitMs)) << log;
    // An unknown device and an incomplete line are only reported. The host keeps running and still
    // exits with 0 below.
    Command("do 99 1");
    Command("do 9");
    EXPECT_TRUE(WaitFor([&] { return Printed("do 99 1: no device sid=99"); }, kWaitMs));
    EXPECT_TRUE(WaitFor([&] { return Printed("[smhost] control: do 9: expected: do SID CMD"); }, kWaitMs));
    EXPECT_EQ(0, host->stop(SIGINT, kWaitMs)) << host->output();
}

TEST_F(DioHost, RelayCommandReachesIoctlOfTheRealProcess) {
    if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    StartBus("ttyS8", {});
    // The last field, 3, is the relay channel that becomes the ioctl argument 0x12.
    std::ofstream(File("devices.lst")) << "20 0xA02 Relay 0 ttyS8:9600,n,8,1 0 3\n";
    // The raw option makes strace print the arguments as plain hex numbers, which the final search
    // depends on.
    std::vector<std::string> args = {"strace", "-f", "-qq", "-e", "trace=ioctl", "-e", "raw=ioctl",
                                     "-o", File("strace.out"), "--", "./smhost"};
    for (const std::string& a : HostArgs()) args.push_back(a);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);  // strace and smhost stop together
        const int out = open(File("host.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        // The program is given as ./smhost, so the directory has to be right before exec. A
        // failing child leaves through _exit and never returns into the test run.
        if (chdir(vektest::BinDir().c_str()) != 0) _exit(126);
        // putenv keeps the pointer it is given, so each string is copied to outlive the temporary
        // vector.
        for (const std::string& e : Env()) putenv(strdup(e.c_str()));
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        // execv needs a null pointer at the end of the list; the other entries point into args,
        // which stays alive until exec.
        argv.push_back(nullptr);
        execv("/usr/bin/strace", argv.data());
        _exit(127);
    }
    // Reads the whole file afresh on each call, as the child is still adding to it.
    auto output = [&] {
        std::ifstream in(File("host.out"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_TRUE(WaitFor([&] { return output().find("[smhost] sid=20") != std::string::npos; }, kWaitMs))
        << output();
    Command("do 20 11");
    // A pty takes no such request: ioctl's -1 is the result.
    EXPECT_TRUE(WaitFor([&] { return output().find("[smhost] do sid=20 cmd=11: -1") != std::string::npos; },
                        kWaitMs))
        << output();
    // The negative pid signals the whole process group, so smhost gets the signal as well as
    // strace.
    kill(-pid, SIGINT);
    int status = 0;
    EXPECT_TRUE(WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, kWaitMs));
    kill(-pid, SIGKILL);  // nothing left behind, whatever happened
    waitpid(pid, &status, WNOHANG);
    std::ifstream in(File("strace.out"));
    const std::string trace((std::istreambuf_iterator<char>(in)), {});
    // Request 1 is command 11, on, and 0x12 is channel 3. The trace is read only after strace has
    // been waited for, so that its output is complete.
    EXPECT_NE(std::string::npos, trace.find(", 0x1, 0x12)")) << trace;
}
