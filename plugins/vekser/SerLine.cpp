/*
 * Drives one serial line through a non-blocking descriptor and lets poll supply the waits. Open
 * turns the channel name into a device path, opens it and applies the line settings; Read and
 * Write then loop over partial transfers and call WaitFor whenever they must wait for the line.
 * The descriptor is the shared state: -1 means closed, and Purge, Read and Write refuse to work
 * until Open has succeeded. Two flags hold back repeated failure messages until a transfer in the
 * same direction ends without failing.
 */
#include "SerLine.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ChannelMap.h"

namespace {

// The monotonic clock keeps a change of the system time from stretching or cutting short a wait.
long long NowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

}  // namespace

CSerLine::CSerLine(const char* definition, const std::string& name, const SLineSettings& settings)
    : CChannel(definition, 0, name), m_settings(settings), m_fd(-1), m_bFailShown(false), m_bWriteFailShown(false) {}

CSerLine::~CSerLine() { Close(); }

int CSerLine::Open(int) {
    // A line that is already open counts as success and keeps its descriptor and settings.
    if (m_fd >= 0) return 1;
    SChannelTarget target = ResolveChannel(m_strName);
    if (target.bFile) {
        printf("[CSerLine::Open] %s: %s is a file, not a serial line\n", m_strDef.c_str(), target.path.c_str());
        return 0;
    }
    // O_NONBLOCK keeps open from waiting for a carrier and makes read and write return EAGAIN,
    // which the loops below rely on. O_NOCTTY stops the device from becoming the process's
    // controlling terminal.
    m_fd = open(target.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        printf("[CSerLine::Open] %s: %s: %s\n", m_strDef.c_str(), target.path.c_str(), strerror(errno));
        return 0;
    }
    if (!Configure()) {
        printf("[CSerLine::Open] %s: %s is not a usable serial line: %s\n", m_strDef.c_str(),
               target.path.c_str(), strerror(errno));
        Close();
        return 0;
    }
    return 1;
}

bool CSerLine::Configure() {
    struct termios tio;
    return tcgetattr(m_fd, &tio) == 0 && ApplyLineSettings(m_settings, &tio) && tcsetattr(m_fd, TCSANOW, &tio) == 0;
}

int CSerLine::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    return 1;
}

int CSerLine::Purge() {
    if (m_fd < 0) return 0;
    tcflush(m_fd, TCIFLUSH);
    // What the driver already passed on but no Read took goes as well.
    unsigned char scrap[256];
    // The descriptor is non-blocking, so read returns -1 on an empty queue and ends the loop
    // instead of hanging.
    while (read(m_fd, scrap, sizeof scrap) > 0) {
    }
    return 1;
}

int CSerLine::FirstByteWait(int wait) const {
    if (wait > 0) return wait;
    return wait == 0 ? m_nWaitMs : m_nGapMs;
}

int CSerLine::WaitFor(short events, int timeoutMs) const {
    // The deadline is fixed once, so a poll interrupted by a signal resumes with the remainder: of
    // 100 ms, 70 are left after 30. Time overrun is passed as 0, because a negative timeout would
    // make poll wait without limit.
    long long end = NowMs() + timeoutMs;
    for (;;) {
        long long left = end - NowMs();
        struct pollfd p = {m_fd, events, 0};
        int r = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) return 0;
        // Tested before the error case, so data that arrives together with a hang-up is still
        // read.
        if (p.revents & events) return 1;
        return -1;  // POLLERR, POLLHUP or POLLNVAL without data
    }
}

int CSerLine::Read(unsigned char* buf, int max, int wait) {
    if (m_fd < 0 || !buf || max <= 0) return -1;
    int n = 0;
    bool failed = false;
    int timeout = FirstByteWait(wait);
    while (n < max) {
        int ready = WaitFor(POLLIN, timeout);
        if (ready <= 0) {
            failed = ready < 0;
            break;
        }
        ssize_t r = read(m_fd, buf + n, static_cast<size_t>(max - n));
        if (r > 0) {
            n += static_cast<int>(r);
            // From the first byte on, only the inter-byte gap counts: if 5 of 8 bytes come and the
            // gap passes, Read returns 5.
            timeout = m_nGapMs;
        } else if (r < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        } else {
            failed = true;  // hang-up or line error
            break;
        }
    }
    // Bytes received before a failure are still delivered; a lasting failure shows on the next
    // call. Plain silence returns 0, not -1.
    if (n > 0 || !failed) {
        m_bFailShown = false;
        return n;
    }
    // Said once per failure, not on every poll of a dead line.
    if (!m_bFailShown) printf("[CSerLine::Read] %s: line hung up or failed\n", m_strDef.c_str());
    m_bFailShown = true;
    return -1;
}

// The stall limit applies to each wait for room, not to the whole call: 96 bytes at 9600 baud give
// 100 + 1000 = 1100 ms. A return of -1 can follow a partial send.
int CSerLine::Write(const unsigned char* buf, int len) {
    if (m_fd < 0 || !buf || len < 0) return -1;
    // Time for the bytes to leave at the line's rate (about 10 bits each)
    // plus a second for flow to resume.
    int stallMs = static_cast<int>(len * 10000LL / m_settings.nBaud) + 1000;
    int done = 0;
    while (done < len) {
        ssize_t w = write(m_fd, buf + done, static_cast<size_t>(len - done));
        if (w > 0) {
            done += static_cast<int>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && errno == EAGAIN) {
            if (WaitFor(POLLOUT, stallMs) <= 0) return WriteFailed("line does not take data");
        } else {
            return WriteFailed(strerror(errno));
        }
    }
    m_bWriteFailShown = false;
    return done;
}

// Said once per failure, not on every frame sent to a dead line.
int CSerLine::WriteFailed(const char* why) {
    if (!m_bWriteFailShown) printf("[CSerLine::Write] %s: %s\n", m_strDef.c_str(), why);
    m_bWriteFailShown = true;
    return -1;
}
