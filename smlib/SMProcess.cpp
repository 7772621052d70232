/*
 * Runs an outside tool and captures its standard output within a fixed time. SMRunTool calls
 * through g_run, which normally points to RealRunTool; that spawns the child with a pipe, lets
 * ReadUntil drain it, then reaps the child or kills it. One deadline covers both the reading and
 * the waiting, so a slow reader phase leaves less time for the exit.
 */
#include "SMProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

// The monotonic clock keeps a change of the system time from stretching or cutting the deadline.
long long MonotonicMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reads fd into out until the writer closes it or the deadline passes.
int ReadUntil(int fd, char* out, int max, long long deadline) {
    int kept = 0;
    char drop[512];
    for (;;) {
        const long long left = deadline - MonotonicMs();
        if (left <= 0) break;
        struct pollfd p = {fd, POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        // One byte stays reserved for the NUL. Once out is full, reading goes on into drop, as a
        // tool blocked on a full pipe could not finish.
        char* into = kept < max - 1 ? out + kept : drop;
        const size_t room = kept < max - 1 ? static_cast<size_t>(max - 1 - kept) : sizeof drop;
        const ssize_t n = read(fd, into, room);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (into != drop) kept += static_cast<int>(n);
    }
    out[kept] = '\0';
    return kept;
}

int RealRunTool(const char* const* argv, char* out, int max) {
    if (argv == NULL || argv[0] == NULL || out == NULL || max <= 0) return -1;
    out[0] = '\0';
    int pipeFds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copy made by adddup2 on
    // standard output does not inherit the flag and stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawnp(&pid, argv[0], &actions, NULL, const_cast<char* const*>(argv),
                                environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this write end, the read would never see end of file.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        return -1;
    }
    const long long deadline = MonotonicMs() + SM_TOOL_TIMEOUT_MS;
    const int kept = ReadUntil(pipeFds[0], out, max, deadline);
    close(pipeFds[0]);
    // End of output is not end of process, so the exit is polled for until the same deadline.
    int status;
    pid_t done;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && MonotonicMs() < deadline) usleep(2000);
    // Whatever still runs has had its time.
    if (done == 0) {
        // The blocking wait after the kill collects the child, which would otherwise remain as a
        // zombie.
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // The exit status is not passed on: a tool that failed or was killed still yields the bytes
    // read so far.
    return kept;
}

PFN_SMRunTool g_run = RealRunTool;

}  // namespace

int SMRunTool(const char* const* argv, char* out, int max) { return g_run(argv, out, max); }

void SMSetToolRunner(PFN_SMRunTool run) { g_run = run != NULL ? run : RealRunTool; }
