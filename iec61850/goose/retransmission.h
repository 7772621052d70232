// After a change of state a GOOSE message is repeated at once after
// MinTime, then at intervals that double until they reach MaxTime.
#ifndef IEC61850_GOOSE_RETRANSMISSION_H
#define IEC61850_GOOSE_RETRANSMISSION_H

#include <algorithm>
#include <cstdint>

namespace iec61850::goose {

// The wait before the next repetition. previous is 0 right after a change.
inline uint32_t nextInterval(uint32_t previous, uint32_t minTime, uint32_t maxTime)
{
    const uint32_t floor = std::max<uint32_t>(minTime, 1);
    const uint32_t ceiling = std::max(maxTime, floor);
    if (previous == 0)
        return std::min(floor, ceiling);
    return previous >= ceiling / 2 ? ceiling : std::max(previous * 2, floor);
}

} // namespace iec61850::goose

#endif
