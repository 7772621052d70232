/*
 * Reads time and sleeps through three function pointers that start at the system's functions and
 * can be swapped. The pointers are plain globals shared by all callers.
 */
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
    // An interrupted nanosleep writes the remaining time into left, so a signal does not shorten
    // the pause.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

long long RealWallSec() { return static_cast<long long>(time(NULL)); }

PFN_SMTickMs g_tick = RealTickMs;
PFN_SMSleepMs g_sleep = RealSleepMs;
PFN_SMWallSec g_wall = RealWallSec;

}  // namespace

long long SMTickMs() { return g_tick(); }

void SMSleepMs(int ms) {
    if (ms > 0) g_sleep(ms);
}

void SMSetClock(PFN_SMTickMs tick, PFN_SMSleepMs sleep) {
    // Both change in one call: NULL for one restores it even when the other is given.
    g_tick = tick != NULL ? tick : RealTickMs;
    g_sleep = sleep != NULL ? sleep : RealSleepMs;
}

long long SMWallSec() { return g_wall(); }

void SMSetWallClock(PFN_SMWallSec wall) { g_wall = wall != NULL ? wall : RealWallSec; }
