// The supervision-unit helpers against real processes: copies of a real
// executable under the watched name, a longer name and a deleted file for
// get_pid_by_name, compared with pgrep -x; the unit started and stopped
// through the shell, and the tray messages, by su_probe in a private IPC
// namespace (unshare -i), so the fixed queue key is no other test's.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SerHelper.h"
#include "SuHelpers.h"
#include "vektest.h"

extern char** environ;

namespace {

const int kWaitMs = 10000;

bool WaitUntil(const std::function<bool()>& cond) {
    for (int waited = 0; waited < kWaitMs; waited += 20) {
        if (cond()) return true;
        usleep(20000);
    }
    return cond();
}

std::string ExeLink(pid_t pid) {
    char link[4096];
    const ssize_t n =
        readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), link, sizeof link - 1);
    return n > 0 ? std::string(link, static_cast<size_t>(n)) : "";
}

std::string Pgrep(const std::string& name) {
    std::string out;
    if (FILE* p = popen(("pgrep -x " + name).c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

void Copy(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream(to, std::ios::binary) << in.rdbuf();
    ASSERT_EQ(0, chmod(to.c_str(), 0755)) << to;
}

// Processes named vekAppSU are this file's alone while it holds the lock:
// tests run in parallel, and the name is fixed.
class SupervisionUnit : public ::testing::Test {
protected:
    void SetUp() override {
        m_lock = open("/tmp/vektest-vekAppSU.lock", O_RDWR | O_CREAT, 0600);
        ASSERT_GE(m_lock, 0);
        ASSERT_EQ(0, flock(m_lock, LOCK_EX));
        // Orphans of the shell (the unit the set-up script starts) come to us.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        ASSERT_EQ(0, get_pid_by_name(SU_APP_NAME)) << "a vekAppSU of someone else runs";
        ASSERT_EQ(0, mkdir(dir.file("gone").c_str(), 0700));
    }
    void TearDown() override {
        for (pid_t pid : m_children) kill(pid, SIGKILL);
        // The unit started by the script, when a test left it running.
        for (int pid = get_pid_by_name(SU_APP_NAME);
             pid > 0 && ExeLink(pid).compare(0, dir.file("").size(), dir.file("")) == 0;
             pid = get_pid_by_name(SU_APP_NAME)) {
            kill(pid, SIGKILL);
            usleep(20000);
        }
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        for (pid_t pid : m_children) waitpid(pid, nullptr, 0);
        if (m_lock >= 0) close(m_lock);
    }

    // Starts a copy of sleep at path, once the copy is what it runs.
    pid_t Start(const std::string& path) {
        Copy("/bin/sleep", path);
        char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("60"), nullptr};
        pid_t pid = -1;
        EXPECT_EQ(0, posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ));
        m_children.push_back(pid);
        EXPECT_TRUE(WaitUntil([&] { return ExeLink(pid) == path; })) << path;
        return pid;
    }

    // su_probe's output, run under unshare -i with the test folder first in
    // PATH.
    std::string Probe(const std::vector<std::string>& args) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return "<pipe>";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<std::string> all = {"unshare", "-i", vektest::BinDir() + "/su_probe"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        std::string path =
            "PATH=" + dir.file("") + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
        std::vector<char*> env = {&path[0], nullptr};
        pid_t pid = -1;
        const int rc = posix_spawnp(&pid, "unshare", &fa, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        std::string text;
        char buf[512];
        ssize_t n;
        while (rc == 0 && (n = read(out[0], buf, sizeof buf)) > 0)
            text.append(buf, static_cast<size_t>(n));
        close(out[0]);
        int status = 0;
        if (rc == 0) waitpid(pid, &status, 0);
        EXPECT_TRUE(rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
        return text;
    }

    vektest::TempDir dir;
    std::vector<pid_t> m_children;
    int m_lock = -1;
};

}  // namespace

TEST_F(SupervisionUnit, PidByNameAgreesWithPgrep) {
    struct Case {
        const char* name;
        const char* file;
        bool deleted;
        bool found;
    } cases[] = {
        {"the watched name", "vekAppSU", false, true},
        {"a longer name", "vekAppSUx", false, false},
        {"deleted after start", "gone/vekAppSU", true, true},
    };
    for (const Case& c : cases) {
        const pid_t pid = Start(dir.file(c.file));
        if (c.deleted) {
            ASSERT_EQ(0, unlink(dir.file(c.file).c_str()));
            ASSERT_TRUE(
                WaitUntil([&] { return ExeLink(pid).find(" (deleted)") != std::string::npos; }));
        }
        const int want = c.found ? pid : 0;
        EXPECT_EQ(want, get_pid_by_name(SU_APP_NAME)) << c.name;
        EXPECT_EQ(c.found ? std::to_string(pid) : "", Pgrep(SU_APP_NAME)) << c.name;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        m_children.pop_back();
    }
    EXPECT_EQ(0, get_pid_by_name(SU_APP_NAME));
    EXPECT_EQ(0, get_pid_by_name("no-such-program-here"));
}

// A link is read as the bytes readlink gave: a shorter link read after a
// longer one must not take the longer one's tail ("/vekApp" + "SU x").
TEST_F(SupervisionUnit, ALinkIsOnlyWhatReadlinkGave) {
    ASSERT_EQ(0, mkdir(dir.file("q").c_str(), 0700));
    const std::string shorter = dir.file("vekApp");
    const std::string longer =
        dir.file("q/") + std::string(shorter.size() - dir.file("q/").size(), 'x') + "SU x";
    ASSERT_EQ(shorter.size() + 4, longer.size());
    Start(longer);
    Start(shorter);
    EXPECT_EQ(0, get_pid_by_name(SU_APP_NAME));
    EXPECT_EQ("", Pgrep(SU_APP_NAME));
}

// The tray message leaves with type 0x900C as the queue's long message
// type, wParam and lParam as the first eight bytes of the 8192-byte body.
TEST_F(SupervisionUnit, TrayMessageArrivesInAPrivateNamespace) {
    EXPECT_EQ("tray 36876 7 9 8192 zero\n", Probe({"send", "7", "9"}));
    EXPECT_EQ("tray 36876 2 4294967295 8192 zero\n", Probe({"send", "2", "-1"}));
}

TEST_F(SupervisionUnit, StartAndStopThroughTheSetupCommand) {
    const std::string setup = dir.file(SU_SETUP_COMMAND);
    std::ofstream(setup) << "#!/bin/sh\n\"$(dirname \"$0\")/vekAppSU\" 60 >/dev/null 2>&1 &\n";
    ASSERT_EQ(0, chmod(setup.c_str(), 0755));
    Copy("/bin/sleep", dir.file("vekAppSU"));

    EXPECT_EQ("", Probe({"stop"})) << "not running: nothing";
    EXPECT_EQ("SU start\ntray 36876 2 1 8192 zero\n", Probe({"start"}));
    int pid = 0;
    ASSERT_TRUE(WaitUntil([&] { return (pid = get_pid_by_name(SU_APP_NAME)) > 0; }));
    EXPECT_EQ(dir.file("vekAppSU"), ExeLink(pid));
    EXPECT_EQ("", Probe({"start"})) << "running: nothing";
    EXPECT_EQ(pid, get_pid_by_name(SU_APP_NAME)) << "no second unit";
    EXPECT_EQ("SU stop\ntray 36876 2 0 8192 zero\n", Probe({"stop"}));
    EXPECT_TRUE(WaitUntil([&] { return get_pid_by_name(SU_APP_NAME) == 0; }));
}

namespace {

std::vector<std::string> g_ran;
int Record(const char* command) {
    g_ran.push_back(command);
    return 0;
}

}  // namespace

// The lines the helpers run are their own: "kill" and the process id they
// found, or the fixed set-up command.
TEST_F(SupervisionUnit, CommandLinesAreFixedTexts) {
    // Its tray messages go to a namespace of this process's own.
    ASSERT_EQ(0, unshare(CLONE_NEWIPC));
    const pid_t pid = Start(dir.file("vekAppSU"));
    g_ran.clear();
    SuSetRunner(Record);
    testing::internal::CaptureStdout();
    CSerHelper::SuCtrl(1);
    CSerHelper::SuCtrl(0);
    SuSetRunner(nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(1u, g_ran.size());
    EXPECT_EQ("kill " + std::to_string(pid), g_ran[0]);
    EXPECT_EQ("SU stop\n", printed);
}
