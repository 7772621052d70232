/*
 * Runs a pseudo-terminal and a command input from a single poll loop. Open creates the terminal
 * pair, makes both ends raw, chooses the command source and publishes the link; it has to succeed
 * before Serve is called. Serve collects bytes from the master into requests and control input
 * into lines, and calls the hooks directly from the loop, so a hook that is slow holds up both
 * inputs. The signal handler only sets a flag, which the loop checks on each round.
 */
#include "sim_line.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }

// Without raw mode the terminal would echo requests back and translate or interpret some bytes of
// a binary frame.
void RawMode(int fd) {
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return;
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
}

// Bounds the idle wait, so a stop signal that lands between the check of g_stop and the poll is
// noticed within half a second.
const int kIdlePollMs = 500;

}  // namespace

CSimLine::CSimLine(const char* name) : m_name(name) {}

CSimLine::~CSimLine() {
    // m_link is set only after Open has made the symlink, so a path this object did not create is
    // left alone.
    if (!m_link.empty()) unlink(m_link.c_str());
    // The comparison skips both -1 and standard input, which this object did not open.
    if (m_control > STDIN_FILENO) close(m_control);
    if (m_slave >= 0) close(m_slave);
    if (m_master >= 0) close(m_master);
}

bool CSimLine::Open(const std::string& link, const std::string& control) {
    signal(SIGINT, OnStop);
    signal(SIGTERM, OnStop);
    signal(SIGPIPE, SIG_IGN);
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    const char* slave = m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0
                            ? ptsname(m_master)
                            : NULL;
    if (slave != NULL) m_slave = open(slave, O_RDWR | O_NOCTTY);
    if (m_slave < 0) {
        printf("%s: cannot open a pty: %s\n", m_name.c_str(), strerror(errno));
        return false;
    }
    RawMode(m_slave);
    RawMode(m_master);
    // ptsname returns a static buffer that a later call may overwrite, hence the copy.
    const std::string slavePath = slave;

    if (control.empty()) {
        m_control = STDIN_FILENO;
    } else if (mkfifo(control.c_str(), 0600) == 0 || errno == EEXIST) {
        // Read-write, so the FIFO never reads as closed between writers.
        m_control = open(control.c_str(), O_RDWR | O_NONBLOCK);
    }
    // Also reached when mkfifo failed for a reason other than an existing path, since m_control is
    // then still -1.
    if (m_control < 0) {
        printf("%s: cannot open the control FIFO %s: %s\n", m_name.c_str(), control.c_str(),
               strerror(errno));
        return false;
    }
    if (!link.empty()) {
        // The result is ignored because there may be no old link; if something stays in the way,
        // symlink fails and reports it.
        unlink(link.c_str());
        if (symlink(slavePath.c_str(), link.c_str()) != 0) {
            printf("%s: cannot link %s: %s\n", m_name.c_str(), link.c_str(), strerror(errno));
            return false;
        }
        m_link = link;
    }
    printf("%s: slave %s\n", m_name.c_str(), slavePath.c_str());
    return true;
}

int CSimLine::Serve(const tagSimHooks& hooks, int gapMs, size_t maxRequest) {
    std::string request, pending;
    bool controlOpen = true;
    while (!g_stop) {
        struct pollfd fds[2] = {{m_master, POLLIN, 0}, {m_control, POLLIN, 0}};
        // With a gap of 4 ms, an empty request waits up to 500 ms, but once bytes are held the
        // next poll waits only 4.
        const int wait = request.empty() || gapMs <= 0 ? kIdlePollMs : gapMs;
        const int ready = poll(fds, controlOpen ? 2 : 1, wait);
        if (ready < 0 && errno != EINTR) return 1;
        if (ready == 0 && !request.empty()) {  // the line fell silent: one request
            hooks.onRequest(request);
            request.clear();
        }
        // After a timeout or an interrupted poll there is nothing to read, so control goes back to
        // the check of g_stop.
        if (ready <= 0) continue;
        char buf[512];
        if (fds[0].revents & POLLIN) {
            const ssize_t n = read(m_master, buf, sizeof buf);
            if (n > 0 && gapMs <= 0) {
                hooks.onRequest(std::string(buf, static_cast<size_t>(n)));
            } else if (n > 0) {
                request.append(buf, static_cast<size_t>(n));
                if (request.size() > maxRequest) request.clear();
            }
        }
        // A closed pipe may report only POLLHUP. The read then returns 0 and the control entry
        // leaves the poll set; otherwise poll would return at once on every round.
        if (controlOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
            const ssize_t n = read(m_control, buf, sizeof buf);
            if (n > 0) pending.append(buf, static_cast<size_t>(n));
            if (n == 0) controlOpen = false;  // standard input ended; keep serving
            size_t nl;
            // One read may hold several commands or part of one: "load a\nfau" runs the first and
            // keeps "fau" until its newline comes.
            while ((nl = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                hooks.onCommand(line);
            }
        }
    }
    return 0;
}

void CSimLine::Write(const void* data, size_t n) {
    // A short write counts as a failure too; the rest is not sent again.
    if (n > 0 && write(m_master, data, n) != static_cast<ssize_t>(n))
        printf("%s: reply not written: %s\n", m_name.c_str(), strerror(errno));
}
