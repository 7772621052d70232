#include "SMGpio.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

const int kTransferLen = 4;
const unsigned short kGroups[] = SM_GPIO_GROUPS;

int RealRead(int fd, unsigned char* buf, int len) {
    ssize_t n;
    // A read that a signal interrupted is simply repeated.
    while ((n = read(fd, buf, static_cast<size_t>(len))) < 0 && errno == EINTR) {
    }
    return static_cast<int>(n);
}

std::string g_path = SM_GPIO_DEVICE;
PFN_SMGpioRead g_read = RealRead;

}  // namespace

const char* SMGpioPath() { return g_path.c_str(); }

void SMSetGpio(const char* path, PFN_SMGpioRead read) {
    g_path = path != NULL ? path : SM_GPIO_DEVICE;
    g_read = read != NULL ? read : RealRead;
}

int SMGpioFileRead(int fd, unsigned char* buf, int len) {
    if (buf == NULL || len < kTransferLen) return -1;
    unsigned short group;
    memcpy(&group, buf, sizeof group);
    for (size_t i = 0; i < sizeof kGroups / sizeof kGroups[0]; i++) {
        if (kGroups[i] != group) continue;
        // pread leaves the file position alone, so repeated transfers on one descriptor find the
        // same words; group 17 has index 1 and offset 2.
        const ssize_t n = pread(fd, buf + 2, 2, static_cast<off_t>(2 * i));
        return n < 0 ? -1 : 2 + static_cast<int>(n);
    }
    return -1;
}

bool SMGpioTransfer(int fd, unsigned short group, unsigned short* bits) {
    unsigned short words[2] = {group, 0};
    unsigned char buf[kTransferLen];
    memcpy(buf, words, sizeof buf);
    if (g_read(fd, buf, kTransferLen) != kTransferLen) return false;
    memcpy(words, buf, sizeof buf);
    *bits = words[1];
    return true;
}
