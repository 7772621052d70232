// Clock and sleep of the whole driver library. Drivers wait through these, never
// through the C library directly, so tests can swap in a fake clock and no
// driver pause costs them real time.
#ifndef VEK_SMCLOCK_H
#define VEK_SMCLOCK_H

typedef long long (*PFN_SMTickMs)();
typedef void (*PFN_SMSleepMs)(int ms);
typedef long long (*PFN_SMWallSec)();

// Monotonic milliseconds.
long long SMTickMs();
// Sleeps ms milliseconds; nothing for ms <= 0.
void SMSleepMs(int ms);

// Replaces the clock and the sleep; NULL restores the real one.
void SMSetClock(PFN_SMTickMs tick, PFN_SMSleepMs sleep);

// Wall-clock seconds since the epoch (time()): the date and time of day that
// drivers keep their rows by.
long long SMWallSec();
// Replaces the wall clock; NULL restores the real one.
void SMSetWallClock(PFN_SMWallSec wall);

#endif
