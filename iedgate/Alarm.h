// What the alarm engine tells the update pass, and its clock.
#ifndef VEK_ALARM_H
#define VEK_ALARM_H

#include <ctime>

// Result bits of CSvrWrapper::AlmChk.
const int ALM_ON = 1;       // the device is in alarm now
const int ALM_STARTED = 2;  // an alarm episode started with this check
const int ALM_LINKED = 4;   // the linkage output was switched with this check

// Wall-clock seconds of episode starts and linkage delays. Tests set a clock
// of their own so that a delay needs no real waiting; nullptr restores time().
typedef time_t (*AlmClock)();
void AlmSetClock(AlmClock clock);

#endif
