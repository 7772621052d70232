/*
 * Feeds the library a tick that only sleeps advance; the hooks are plain functions over file-wide
 * state, so keep one FakeClock alive at a time.
 */
#include "fake_clock.h"

#include "SMClock.h"

namespace {

long long g_now = 0;
std::vector<int> g_sleeps;

long long FakeTick() { return g_now; }

void FakeSleep(int ms) {
    g_sleeps.push_back(ms);
    g_now += ms;
}

}  // namespace

FakeClock::FakeClock() {
    g_now = 1000000;
    g_sleeps.clear();
    SMSetClock(FakeTick, FakeSleep);
}

FakeClock::~FakeClock() { SMSetClock(nullptr, nullptr); }

const std::vector<int>& FakeClock::sleeps() const { return g_sleeps; }

long long FakeClock::now() const { return g_now; }
