/*
 * Reads the system clock, so results jump when it is adjusted.
 */
#include "hal_time.h"

#include <chrono>

extern "C" uint64_t Hal_getTimeInMs(void)
{
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}
