/*
 * Lets one process per executable name run, using an fcntl write lock on a pid file.
 * runSingleInstance builds the path from currentExeName and the lock directory, takes the lock
 * without waiting and only then replaces the file's content with its own pid.
 */
#include "InstanceLock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char DEFAULT_LOCK_DIR[] = "/var/run/";
const size_t EXE_PATH_MAX = 1024;

std::string LockDir()
{
    const char* dir = std::getenv(LOCK_DIR_ENV);
    if (!dir || !*dir) return DEFAULT_LOCK_DIR;
    std::string d = dir;
    if (d.back() != '/') d += '/';
    return d;
}

}  // namespace

std::string currentExeName()
{
    char path[EXE_PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    // A completely filled buffer may hold a cut-off path, so it counts as failure too.
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return "";
    path[n] = '\0';  // readlink does not terminate
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : "";
}

bool runSingleInstance()
{
    std::string name = currentExeName();
    if (name.empty()) std::exit(1);
    std::string path = LockDir() + name + ".pid";
    // 0644: another user able to open the file for writing could hold the lock.
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0) {
        std::printf("Open file failed, error : %s", std::strerror(errno));
        std::exit(1);
    }
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    // Length 0 locks to the end of the file however it grows, so truncating and rewriting leave
    // the lock whole.
    fl.l_len = 0;
    if (fcntl(fd, F_SETLK, &fl) < 0 && (errno == EACCES || errno == EAGAIN)) {
        std::printf("%s already locked, error: %s\n", path.c_str(), std::strerror(errno));
        close(fd);
        return false;
    }
    char pid[24];
    int len = std::snprintf(pid, sizeof pid, "%d", static_cast<int>(getpid()));
    // Truncating first matters: 812 written over 10433 would read 81233.
    if (ftruncate(fd, 0) != 0 || write(fd, pid, static_cast<size_t>(len)) != len) {
        std::printf("Write file failed, file: %s, error: %s\n", path.c_str(), std::strerror(errno));
        close(fd);
        std::exit(1);
    }
    // Closing any other descriptor of this file in this process would also drop the lock.
    return true;  // fd stays open: the lock lasts as long as the process
}
