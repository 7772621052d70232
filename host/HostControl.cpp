/*
 * Turns the byte stream of a named pipe into complete text lines. TakeLines yields nothing until
 * Open has succeeded, and an unfinished line waits in m_pending from one call to the next.
 */
#include "HostControl.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CHostControl::CHostControl() : m_fd(-1), m_dropping(false) {}

CHostControl::~CHostControl() {
    if (m_fd >= 0) close(m_fd);
}

bool CHostControl::Open(const std::string& path) {
    if (mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) return false;
    struct stat st;
    // mkfifo reports EEXIST for any kind of file, so the type is checked. A successful stat sets
    // no errno, hence the assignment.
    if (stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
        errno = EEXIST;
        return false;
    }
    m_fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return m_fd >= 0;
}

std::vector<std::string> CHostControl::TakeLines() {
    std::vector<std::string> lines;
    char buf[1024];
    ssize_t n;
    while (m_fd >= 0 && (n = read(m_fd, buf, sizeof buf)) > 0) {
        for (ssize_t i = 0; i < n; i++) {
            if (buf[i] != '\n') {
                // Byte 4097 of a line sets m_dropping, which lasts until its newline.
                if (m_pending.size() < kHostLineMax)
                    m_pending += buf[i];
                else
                    m_dropping = true;
                continue;
            }
            if (!m_dropping) {
                if (!m_pending.empty() && m_pending.back() == '\r') m_pending.pop_back();
                lines.push_back(m_pending);
            }
            m_pending.clear();
            m_dropping = false;
        }
    }
    return lines;
}
