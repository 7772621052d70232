/*
 * Runs a program in a forked process and collects how it ended. The constructor forks and execs,
 * running() reaps without blocking, and stop() signals, polls running() through WaitFor and falls
 * back to SIGKILL. Once the process is reaped m_pid becomes -1, which keeps a recycled pid from
 * being signalled, while m_status keeps the exit status for later stop() calls.
 */
#include "child.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "vektest.h"

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const std::string& outFile, const std::vector<std::string>& env)
    : m_pid(-1), m_out(outFile), m_status(-1) {
    const std::string bin = vektest::BinDir();
    const std::string path = bin + "/" + program;
    std::vector<std::string> argStore = {path};
    argStore.insert(argStore.end(), args.begin(), args.end());
    m_pid = fork();
    // The parent leaves here, also when fork failed with -1, which running() treats as not
    // running.
    if (m_pid != 0) return;
    const int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    // outFile is opened before this, so a relative path still counts from the caller's directory.
    if (chdir(bin.c_str()) != 0) _exit(126);
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    std::vector<char*> argv;
    // These pointers lead into argStore, which must stay unchanged until execv.
    for (std::string& a : argStore) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
}

Child::~Child() {
    if (running()) stop(SIGKILL, 5000);
}

bool Child::running() {
    if (m_pid <= 0) return false;
    int status;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) return true;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m_pid = -1;
    return false;
}

int Child::stop(int sig, int timeoutMs) {
    if (running()) {
        kill(m_pid, sig);
        WaitFor([this] { return !running(); }, timeoutMs);
        if (running()) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            return -1;
        }
    }
    return m_status;
}

std::string Child::output() const {
    std::ifstream in(m_out);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WaitFor(const std::function<bool()>& cond, int timeoutMs) {
    for (int waited = 0;; waited += 20) {
        // The condition comes before the deadline, so a timeout of 0 still tests it once.
        if (cond()) return true;
        if (waited >= timeoutMs) return false;
        struct timespec ts = {0, 20 * 1000000L};
        nanosleep(&ts, nullptr);
    }
}
