/*
 * Sends driver ioctls through one replaceable function pointer. With SMIoctlRecord installed by
 * SMSetIoctl, calls collect in a list that SMIoctlRecorded copies out and SMIoctlClear empties.
 */
#include "SMIoctl.h"

#include <stddef.h>
#include <sys/ioctl.h>

#include <vector>

namespace {

int RealIoctl(int fd, unsigned long request, unsigned long arg) { return ioctl(fd, request, arg); }

PFN_SMIoctl g_hook = RealIoctl;
std::vector<tagSMIoctlCall> g_calls;
int g_result = 0;

}  // namespace

int SMIoctl(int fd, unsigned long request, unsigned long arg) { return g_hook(fd, request, arg); }

void SMSetIoctl(PFN_SMIoctl hook) { g_hook = hook != NULL ? hook : RealIoctl; }

int SMIoctlRecord(int fd, unsigned long request, unsigned long arg) {
    g_calls.push_back({fd, request, arg});
    return g_result;
}

int SMIoctlRecorded(tagSMIoctlCall* calls, int max) {
    const int n = static_cast<int>(g_calls.size());
    // With max 0 the array is not touched, so the count can be asked for alone.
    for (int i = 0; i < n && i < max; i++) calls[i] = g_calls[static_cast<size_t>(i)];
    return n;
}

void SMIoctlClear(int result) {
    g_calls.clear();
    g_result = result;
}
