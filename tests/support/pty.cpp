/*
 * Creates a pseudo-terminal pair and moves bytes through its master side with time limits. The
 * constructor sets both ends raw and makes the master non-blocking; write, read and drain rely on
 * that, using poll where they have to wait. publish gives the slave a stable name, which mapEntry
 * then prefers over the slave's own path.
 */
#include "pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace vektest {

namespace {

void MakeRaw(int fd) {
    struct termios tio;
    if (tcgetattr(fd, &tio) != 0) throw std::runtime_error("tcgetattr on pty failed");
    cfmakeraw(&tio);
    // With both at 0 a terminal read doesn't wait for data, so waiting is left to poll.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) throw std::runtime_error("tcsetattr on pty failed");
}

// A steady clock keeps the deadline in read right when the system time is changed.
long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Pty::Pty() : m_master(-1), m_slave(-1) {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        if (m_master >= 0) close(m_master);
        throw std::runtime_error("posix_openpt failed");
    }
    char name[128];
    if (ptsname_r(m_master, name, sizeof name) != 0) {
        close(m_master);
        throw std::runtime_error("ptsname failed");
    }
    m_slavePath = name;
    // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process; O_CLOEXEC
    // keeps it out of programs that the test executes.
    m_slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        close(m_master);
        throw std::runtime_error("cannot open " + m_slavePath);
    }
    // The destructor doesn't run when a constructor throws, so both descriptors are closed here.
    try {
        MakeRaw(m_slave);
        MakeRaw(m_master);
    } catch (...) {
        close(m_slave);
        close(m_master);
        throw;
    }
    // Without O_NONBLOCK a full line would block write instead of giving EAGAIN, and drain would
    // hang once the line is empty.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

Pty::~Pty() {
    close(m_slave);
    close(m_master);
}

std::string Pty::publish(const std::string& dir, const std::string& name) {
    std::string link = dir + "/" + name;
    // Removes a link left from an earlier publish, as symlink fails when the name exists. A
    // missing link is no error, so the result is ignored.
    unlink(link.c_str());
    if (symlink(m_slavePath.c_str(), link.c_str()) != 0)
        throw std::runtime_error("symlink " + link + " failed");
    m_link = link;
    return link;
}

std::string Pty::mapEntry(const std::string& name) const {
    return name + "=" + (m_link.empty() ? m_slavePath : m_link);
}

bool Pty::write(const Bytes& bytes) const {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // The line is full until the other side reads. The 5 seconds apply to each wait, not
            // to the whole write; when they run out, part of the data may already have been sent.
            struct pollfd p = {m_master, POLLOUT, 0};
            if (poll(&p, 1, 5000) <= 0) return false;
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

bool Pty::write(const std::string& bytes) const { return write(Bytes(bytes.begin(), bytes.end())); }

bool Pty::writeInBursts(const Bytes& first, const Bytes& second, int gapMs) const {
    if (!write(first)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    return write(second);
}

Bytes Pty::read(size_t count, int timeoutMs) const {
    Bytes out;
    // One deadline covers all rounds. With a timeout of 200 ms and the first bytes after 150 ms,
    // the next poll gets the remaining 50 ms.
    long long end = NowMs() + timeoutMs;
    while (out.size() < count) {
        long long left = end - NowMs();
        if (left <= 0) break;
        struct pollfd p = {m_master, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        uint8_t buf[256];
        // Takes no more than was asked for, so later bytes stay on the line for the next read. A
        // count of 300 is read as at most 256, then the rest.
        size_t want = count - out.size() < sizeof buf ? count - out.size() : sizeof buf;
        ssize_t n = ::read(m_master, buf, want);
        if (n > 0)
            out.insert(out.end(), buf, buf + n);
        else if (!(n < 0 && (errno == EINTR || errno == EAGAIN)))
            break;
    }
    return out;
}

void Pty::drain() const {
    uint8_t buf[256];
    while (::read(m_master, buf, sizeof buf) > 0) {
    }
}

}  // namespace vektest
