// Swaps the driver library's clock and sleep for a fake one for the lifetime
// of the object: sleeps return at once, advance the clock and are recorded.
#ifndef VEK_TEST_FAKE_CLOCK_H
#define VEK_TEST_FAKE_CLOCK_H

#include <vector>

class FakeClock {
public:
    FakeClock();
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    // Every sleep asked for, in ms, in order.
    const std::vector<int>& sleeps() const;
    long long now() const;
};

#endif
