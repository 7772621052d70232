/*
 * Connects a PanelEngine to a pseudo-terminal. Start() opens the pty, links its slave and launches
 * Serve() in a thread, which feeds bytes read from the master into the engine and has Flush()
 * write the engine's output back. Kick() wakes that thread through a pipe, for output queued by
 * another thread or for Stop().
 */
#include "panel_pty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace vekpanel {

namespace {

bool MakeRaw(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

}  // namespace

bool PanelPty::Start(const std::string& link, std::string* err)
{
    auto fail = [&](const char* what) {
        // errno is read before Stop(), whose own calls may change it.
        if (err) *err = std::string(what) + ": " + std::strerror(errno);
        Stop();
        return false;
    };
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0) return fail("posix_openpt");
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0) return fail("unlockpt");
    const char* name = ptsname(m_master);
    if (!name) return fail("ptsname");
    m_slave = name;
    // Kept open for the whole run: on Linux, once the last slave descriptor closes, the master
    // reports a hang-up until the slave is opened again.
    m_slaveFd = open(m_slave.c_str(), O_RDWR | O_NOCTTY);
    if (m_slaveFd < 0 || !MakeRaw(m_slaveFd)) return fail("open slave");
    if (pipe(m_wake) != 0) return fail("pipe");
    if (!link.empty()) {
        unlink(link.c_str());
        if (symlink(m_slave.c_str(), link.c_str()) != 0) return fail("symlink");
        m_link = link;
    }
    m_stop = false;
    m_thread = std::thread(&PanelPty::Serve, this);
    return true;
}

void PanelPty::Stop()
{
    // The flag goes first so that the woken thread sees it; the descriptors are closed only after
    // the join, as the thread uses them.
    m_stop = true;
    Kick();
    if (m_thread.joinable()) m_thread.join();
    for (int* fd : {&m_master, &m_slaveFd, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    if (!m_link.empty()) unlink(m_link.c_str());
    m_link.clear();
}

void PanelPty::Kick()
{
    if (m_wake[1] >= 0) {
        char c = 1;
        ssize_t r = write(m_wake[1], &c, 1);
        (void)r;  // a full pipe already wakes the thread
    }
}

void PanelPty::Flush()
{
    uint8_t buf[512];
    size_t n;
    while ((n = m_engine.TakeOutput(buf, sizeof buf)) > 0) {
        size_t off = 0;
        while (off < n) {
            ssize_t w = write(m_master, buf + off, n - off);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return;
            off += static_cast<size_t>(w);
        }
    }
}

void PanelPty::Serve()
{
    uint8_t buf[512];
    while (!m_stop) {
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        int r = poll(fds, 2, 100);
        if (r < 0 && errno != EINTR) break;
        // Emptying the pipe keeps poll() from returning at once forever.
        if (fds[1].revents & POLLIN) {
            char sink[64];
            ssize_t n = read(m_wake[0], sink, sizeof sink);
            (void)n;
        }
        if (fds[0].revents & POLLIN) {
            ssize_t n = read(m_master, buf, sizeof buf);
            if (n > 0) m_engine.Feed(buf, static_cast<size_t>(n));
        }
        // Runs every round, so replies and injected keys go out even after a mere timeout.
        Flush();
    }
}

}  // namespace vekpanel
