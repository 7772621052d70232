/*
 * Saves a picture under a name made from local time, in a folder chosen by the caller, the
 * environment or the default. A name already taken moves the save to the next second, so existing
 * files are never overwritten.
 */
#include "SMCameraFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "SMFormat.h"

namespace {

// Empty means not set; SMSetCameraDir with NULL or "" returns to the environment or the default.
std::string g_dir;

// Seconds tried after the picture's own before giving up.
const int kMaxLaterSeconds = 60;

// write may take only part of the data, so the loop continues from done; an interrupted call is
// repeated.
bool WriteAll(int fd, const unsigned char* data, int len) {
    int done = 0;
    while (done < len) {
        const ssize_t w = write(fd, data + done, static_cast<size_t>(len - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<int>(w);
    }
    return true;
}

}  // namespace

// The pointer refers to a static string that the next call replaces, so callers copy it if they
// keep it.
const char* SMCameraDir() {
    static std::string withSlash;
    const char* env = getenv("VEK_CAMERA_DIR");
    const std::string dir = !g_dir.empty() ? g_dir
                            : env != NULL && env[0] != '\0' ? std::string(env)
                                                             : std::string(SM_CAMERA_DIR_DEFAULT);
    withSlash = dir.back() == '/' ? dir : dir + "/";
    return withSlash.c_str();
}

void SMSetCameraDir(const char* dir) { g_dir = dir != NULL ? dir : ""; }

int SMCameraSave(long long wallSec, const unsigned char* data, int len,
                 char name[SM_PIC_NAME_SIZE]) {
    const std::string dir = SMCameraDir();
    for (int later = 0; later <= kMaxLaterSeconds; later++) {
        // The seconds are added before the conversion, so 12:00:59 moves on to 12:01:00.
        const time_t t = static_cast<time_t>(wallSec + later);
        struct tm tm;
        if (localtime_r(&t, &tm) == NULL) return 0;
        char candidate[SM_PIC_NAME_SIZE];
        if (SMFormat(candidate, sizeof candidate, "%d%02d%02d%02d%02d%02d.JPEG", tm.tm_year + 1900,
                     tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec) < 0)
            return 0;
        const std::string path = dir + candidate;
        // O_EXCL makes the existence check and the creation one step. Only EEXIST tries another
        // name; a missing folder fails at once.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return 0;
        const bool whole = WriteAll(fd, data, len);
        // close comes first so the descriptor is released even after a failed write. Its own error
        // also counts, and the incomplete file is removed.
        if (close(fd) != 0 || !whole) {
            unlink(path.c_str());
            return 0;
        }
        memcpy(name, candidate, sizeof candidate);
        return 1;
    }
    return 0;
}
