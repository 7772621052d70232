// The alarm-module tests: the driver on a scripted line with the record
// selected, so the rmt_ layer's port pointers reach the line.
#ifndef VEK_TEST_ALARM_FIXTURE_H
#define VEK_TEST_ALARM_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "SMAlm3000.h"
#include "alarm_frames.h"
#include "feeder_fixture.h"

namespace almtest {

// The driver with a record on a scripted, open line.
class ModuleLine : public ::testing::Test {
protected:
    ModuleLine() : item(feeders::Item(30, 0xA00)) {
        item.pSer = &ser;
        sm.DoItem(&item, 0);
    }
    // The layer's channel is process-wide: it must not outlive the line.
    ~ModuleLine() override {
        item.pSer = nullptr;
        sm.DoItem(&item, 0);
    }

    FakeClock clock;
    vektest::FakeSer ser;
    CSMAlm3000 sm;
    tagSMItem item;
};

}  // namespace almtest

#endif
