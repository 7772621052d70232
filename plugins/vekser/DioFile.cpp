/*
 * Serves the two state bytes of a digital-I/O file as a channel. Open resolves the name and fills
 * in a file that is too short; Read and Write then work at fixed offsets on the open descriptor.
 * Two locks nest: m_lock keeps this object's threads apart, and inside it flock keeps other
 * processes apart.
 */
#include "DioFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ChannelMap.h"

namespace {

const unsigned char kIdleState[2] = {0xFF, 0xFF};
const int kOutputs = 8;

// flock for the lifetime of the object.
class CFileLock {
public:
    CFileLock(int fd, int how) : m_fd(fd) {
        while (flock(m_fd, how) != 0 && errno == EINTR) {
        }
    }
    ~CFileLock() { flock(m_fd, LOCK_UN); }

private:
    int m_fd;
};

bool ReadAll(int fd, void* buf, size_t len, off_t at) {
    ssize_t n;
    while ((n = pread(fd, buf, len, at)) < 0 && errno == EINTR) {
    }
    // A short transfer counts as failure; only an interrupted call is repeated.
    return n == static_cast<ssize_t>(len);
}

bool WriteAll(int fd, const void* buf, size_t len, off_t at) {
    ssize_t n;
    while ((n = pwrite(fd, buf, len, at)) < 0 && errno == EINTR) {
    }
    return n == static_cast<ssize_t>(len);
}

}  // namespace

CDioFile::CDioFile(const char* definition, int type, const std::string& name)
    : CChannel(definition, type, name), m_fd(-1) {}

CDioFile::~CDioFile() { Close(); }

int CDioFile::Open(int) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_fd >= 0) return 1;
    SChannelTarget target = ResolveChannel(m_strName);
    // Only a "file:" target may be created. Otherwise a missing device would turn into a plain
    // file under its name.
    int flags = O_RDWR | O_CLOEXEC | (target.bFile ? O_CREAT : 0);
    int fd = open(target.path.c_str(), flags, 0666);
    if (fd < 0) {
        printf("[CDioFile::Open] %s: %s: %s\n", m_strDef.c_str(), target.path.c_str(), strerror(errno));
        return 0;
    }
    {
        // The lock spans the size check and the write. Of two processes opening a new file
        // together, the second finds two bytes and leaves them alone.
        CFileLock lock(fd, LOCK_EX);
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_size < 2 && !WriteAll(fd, kIdleState, 2, 0)) {
            printf("[CDioFile::Open] %s: cannot set up %s\n", m_strDef.c_str(), target.path.c_str());
            close(fd);
            return 0;
        }
    }
    m_fd = fd;
    return 1;
}

int CDioFile::Close() {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    return 1;
}

// The caller holds m_lock: flock belongs to the open file, so it would not keep two threads on
// this descriptor apart.
bool CDioFile::ReadState(unsigned char state[2]) const {
    CFileLock lock(m_fd, LOCK_SH);
    return ReadAll(m_fd, state, 2, 0);
}

int CDioFile::Read(unsigned char* buf, int max, int) {
    if (!buf || max <= 0) return -1;
    std::lock_guard<std::mutex> g(m_lock);
    if (m_fd < 0) return -1;
    unsigned char state[2];
    if (!ReadState(state)) {
        printf("[CDioFile::Read] %s: state file shorter than two bytes\n", m_strDef.c_str());
        return -1;
    }
    int n = max < 2 ? max : 2;
    memcpy(buf, state, static_cast<size_t>(n));
    return n;
}

int CDioFile::Write(const unsigned char* buf, int len) {
    if (!buf || len != 2 || buf[0] >= kOutputs) {
        printf("[CDioFile::Write] %s: expects {channel 0-%d, value}\n", m_strDef.c_str(), kOutputs - 1);
        return -1;
    }
    std::lock_guard<std::mutex> g(m_lock);
    if (m_fd < 0) return -1;
    // Held from read to write back, so a change by another process in between is not lost.
    // Declared after the mutex guard, it is released first.
    CFileLock lock(m_fd, LOCK_EX);
    unsigned char outputs;
    if (!ReadAll(m_fd, &outputs, 1, 1)) return -1;
    unsigned char bit = static_cast<unsigned char>(1u << buf[0]);
    // Active-low: channel 2 has bit 0x04, so switching it on turns FF into FB, and switching it
    // off gives FF again.
    outputs = buf[1] ? static_cast<unsigned char>(outputs & ~bit) : static_cast<unsigned char>(outputs | bit);
    // Only the output byte at offset 1 is written, yet 2 is returned because both bytes of the
    // request were taken.
    return WriteAll(m_fd, &outputs, 1, 1) ? 2 : -1;
}
