#include "SMClock.h"

#include <errno.h>
#include <time.h>

namespace {

long long RealTickMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void RealSleepMs(int ms) {
    struct timespec left = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

PFN_SMTickMs g_tick = RealTickMs;
PFN_SMSleepMs g_sleep = RealSleepMs;

}  // namespace

long long SMTickMs() { return g_tick(); }

void SMSleepMs(int ms) {
    if (ms > 0) g_sleep(ms);
}

void SMSetClock(PFN_SMTickMs tick, PFN_SMSleepMs sleep) {
    g_tick = tick != NULL ? tick : RealTickMs;
    g_sleep = sleep != NULL ? sleep : RealSleepMs;
}
