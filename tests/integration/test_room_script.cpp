// tools/room.sh as a newcomer runs it: started in a folder of its own with
// --dir and the programs of this build (--bin), driven from "another
// terminal" with the same --dir, stopped with Ctrl-C; its logs over two runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "room_fixture.h"
#include "vektest.h"

using vekroom::WaitUntil;

namespace {

const int kStartMs = 90000;  // generous: sanitizer builds under parallel ctest
const int kWaitMs = 20000;
const int kStopMs = 30000;
const char kCommandTimeout[] = "60";
const int kStartTries = 3;  // a free port may be taken before iedgate binds it
const char* const kProcesses[] = {"panelsim", "bus", "airc", "smhost", "iedgate"};

const std::string& Script()
{
    static const std::string path = std::string(VEK_SOURCE_DIR) + "/tools/room.sh";
    return path;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<char*> Argv(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    return argv;
}

// bash tools/room.sh ARGS, as typed in another terminal and bounded in time;
// its exit status, standard output and error into out.
int RunScript(const std::vector<std::string>& args, std::string* out = nullptr)
{
    std::vector<std::string> line = {"timeout", kCommandTimeout, "bash", Script()};
    line.insert(line.end(), args.begin(), args.end());
    std::vector<char*> argv = Argv(line);
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The room script in the foreground of a terminal of its own: a process group
// that Interrupt() sends Ctrl-C's SIGINT to. Should the test die, the script
// gets SIGTERM and stops the room.
class ForegroundRoom {
public:
    ForegroundRoom(const std::string& dir, int port, const std::string& outFile) : m_out(outFile)
    {
        std::vector<std::string> line = {"bash", Script(), "--dir", dir, "--bin", vektest::BinDir(),
                                         "--port", std::to_string(port)};
        std::vector<char*> argv = Argv(line);
        m_pid = fork();
        if (m_pid != 0) return;
        // As a shell starts a foreground job, whatever this process ignores.
        setpgid(0, 0);
        signal(SIGINT, SIG_DFL);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    ~ForegroundRoom()
    {
        Stop(kStopMs);
        if (m_pid > 0) {
            kill(-m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    ForegroundRoom(const ForegroundRoom&) = delete;
    ForegroundRoom& operator=(const ForegroundRoom&) = delete;

    std::string Output() const { return ReadFile(m_out); }

    // True once the script tells how to use the room; false when it ended
    // before or did not get there in time.
    bool WaitServing()
    {
        return WaitUntil([this] { return Output().find("Ctrl-C stops") != std::string::npos || Ended(); },
                         kStartMs) &&
               !Ended();
    }

    // Ctrl-C and the script's exit status; -1 when it did not end in time.
    int Stop(int timeoutMs)
    {
        if (Ended()) return m_status;
        kill(-m_pid, SIGINT);
        if (!WaitUntil([this] { return Ended(); }, timeoutMs)) return -1;
        return m_status;
    }

private:
    bool Ended()
    {
        if (m_pid <= 0) return true;
        int status;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_pid = -1;
        return true;
    }

    std::string m_out;
    pid_t m_pid = -1;
    int m_status = -1;
};

// A room serving on a free port, or null after kStartTries failed starts (the
// last one's output in failed).
std::unique_ptr<ForegroundRoom> ServingRoom(const std::string& dir, const std::string& outFile, int* port,
                                            std::string* failed)
{
    for (int i = 0; i < kStartTries; i++) {
        *port = vektest::FreePort();
        auto room = std::make_unique<ForegroundRoom>(dir, *port, outFile);
        if (room->WaitServing()) return room;
        *failed = room->Output();
    }
    return nullptr;
}

// "2025-01-31 23:59:59 room: ...": a line the room added, with its time.
bool IsRoomLine(const std::string& line)
{
    static const std::string shape = "0000-00-00 00:00:00 room: ";  // 0: any digit
    if (line.size() <= shape.size()) return false;
    for (size_t i = 0; i < shape.size(); i++) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (shape[i] == '0' ? !digit : line[i] != shape[i]) return false;
    }
    return true;
}

int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class RoomScript : public ::testing::Test {
protected:
    std::string RoomDir() const { return m_tmp.file("room"); }
    std::string Log(const std::string& name) const { return RoomDir() + "/log/" + name + ".log"; }
    std::vector<std::string> Dir() const { return {"--dir", RoomDir()}; }

    // room.sh --dir DIR COMMAND..., as the banner tells.
    int Ctl(const std::vector<std::string>& command, std::string* out = nullptr) const
    {
        std::vector<std::string> args = Dir();
        args.insert(args.end(), command.begin(), command.end());
        return RunScript(args, out);
    }

    std::string Inputs() const
    {
        std::string out;
        return Ctl({"inputs"}, &out) == 0 ? out : "";
    }

    vektest::TempDir m_tmp;
};

}  // namespace

// The banner's commands, given the same --dir, reach the room that runs in
// that folder; Ctrl-C stops every process of it.
TEST_F(RoomScript, ServesInItsOwnFolderDrivenWithTheSameDir)
{
    int port = 0;
    std::string failed;
    const auto room = ServingRoom(RoomDir(), m_tmp.file("room.out"), &port, &failed);
    ASSERT_TRUE(room) << failed;
    EXPECT_NE(std::string::npos, room->Output().find("--dir " + RoomDir() + " status")) << room->Output();
    EXPECT_TRUE(Exists(RoomDir() + "/vmd-filestore"));

    std::string out;
    ASSERT_EQ(0, Ctl({"status"}, &out)) << out;
    EXPECT_EQ(5, CountOf(out, " running ")) << out;

    ASSERT_EQ(0, Ctl({"set", "7", "hr", "1", "312"}, &out)) << out;
    const std::string read = vektest::BinDir() + "/mmscli -p " + std::to_string(port) +
                             " read ANIEDMONT/SENV_1_1.MX.EnvTmp.mag.f";
    EXPECT_TRUE(WaitUntil(
        [&] {
            FILE* p = popen(read.c_str(), "r");
            if (!p) return false;
            char buf[256] = {};
            const size_t n = fread(buf, 1, sizeof buf - 1, p);
            pclose(p);
            return std::string(buf, n).find("31.2") != std::string::npos;
        },
        kWaitMs));

    ASSERT_EQ(0, Ctl({"key", "0D00", "1"}, &out)) << out;
    EXPECT_TRUE(WaitUntil([&] { return Inputs().find("out0=1") != std::string::npos; }, kWaitMs)) << Inputs();
    ASSERT_EQ(0, Ctl({"input", "1", "on"}, &out)) << out;
    EXPECT_NE(std::string::npos, Inputs().find("in1=1")) << Inputs();
    // smhost's digital-input device reads the same file as the gateway.
    const std::string db = RoomDir() + "/tmp/dbDat0.db3";
    const auto d01 = [&] {
        try {
            return vektest::RawStr(db, "select D01 from tbDio where SID=8");
        } catch (const std::exception&) {
            return std::string();  // not written yet
        }
    };
    EXPECT_TRUE(WaitUntil([&] { return d01() == "1"; }, kWaitMs)) << d01();

    // The log as UTF-8: smhost's GBK status texts.
    ASSERT_EQ(0, Ctl({"log", "smhost"}, &out)) << out;
    EXPECT_NE(std::string::npos, out.find(u8"温度")) << out.substr(0, 2000);
    EXPECT_NE(std::string::npos, ReadFile(Log("smhost")).find(vektest::Gbk(u8"温度")));

    EXPECT_EQ(130, room->Stop(kStopMs)) << room->Output();
    ASSERT_EQ(0, Ctl({"status"}, &out)) << out;
    EXPECT_EQ(5, CountOf(out, " stopped ")) << out;
    for (const char* name : kProcesses) EXPECT_FALSE(Exists(RoomDir() + "/run/" + name + ".pid")) << name;
}

// A start keeps the previous run's logs as NAME.log.1; the room's own lines
// carry the time, the programs' lines stay as they print them.
TEST_F(RoomScript, ASecondRunKeepsTheFirstRunsLogs)
{
    for (int run = 0; run < 2; run++) {
        int port = 0;
        std::string failed;
        const auto room = ServingRoom(RoomDir(), m_tmp.file("room" + std::to_string(run) + ".out"), &port, &failed);
        ASSERT_TRUE(room) << failed;
        ASSERT_EQ(130, room->Stop(kStopMs)) << room->Output();
    }
    for (const char* name : kProcesses) {
        SCOPED_TRACE(name);
        for (const std::string& file : {Log(name) + ".1", Log(name)}) {
            const std::string log = ReadFile(file);
            EXPECT_EQ(1, CountOf(log, " room: starting ./")) << file << ":\n" << log;
            EXPECT_EQ(1, CountOf(log, " room: stopped\n")) << file << ":\n" << log;
            for (const std::string& line : Lines(log)) {
                if (line.find(" room: ") == std::string::npos) continue;
                EXPECT_TRUE(IsRoomLine(line)) << line;
            }
        }
        EXPECT_FALSE(Exists(Log(name) + ".2"));
    }
    const std::vector<std::string> gateway = Lines(ReadFile(Log("iedgate")));
    EXPECT_NE(gateway.end(), std::find(gateway.begin(), gateway.end(), "IedStart ok!"));
}

// A control command for a folder where no room ran says how to name the room.
TEST_F(RoomScript, ControlCommandWithoutARoomSaysSo)
{
    const std::vector<std::vector<std::string>> commands = {
        {"status"}, {"set", "7", "hr", "1", "312"}, {"key", "0D00", "1"}, {"log", "iedgate"}};
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0]);
        std::string out;
        EXPECT_NE(0, Ctl(command, &out));
        EXPECT_NE(std::string::npos, out.find("no room has run in " + RoomDir())) << out;
        EXPECT_NE(std::string::npos, out.find("--dir")) << out;
        EXPECT_FALSE(Exists(RoomDir()));
    }
}
