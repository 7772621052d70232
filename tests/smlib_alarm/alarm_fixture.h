// The alarm-module tests: module frames built apart from the code under
// test, and the driver on a scripted line with the record selected, so the
// rmt_ layer's port pointers reach the line.
#ifndef VEK_TEST_ALARM_FIXTURE_H
#define VEK_TEST_ALARM_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "SMAlm3000.h"
#include "feeder_fixture.h"

namespace almtest {

// AA LEN CMD DATA CHK 55 of cmd and data, as hex.
inline std::string Frame(int cmd, const vektest::Bytes& data) {
    vektest::Bytes f = {0xAA, static_cast<uint8_t>(data.size() >> 8),
                        static_cast<uint8_t>(data.size()), static_cast<uint8_t>(cmd)};
    uint8_t x = static_cast<uint8_t>(cmd);
    for (uint8_t b : data) x ^= b;
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(x);
    f.push_back(0x55);
    return vektest::Hex(f);
}
inline std::string Frame(int cmd, const std::string& dataHex = "") {
    return Frame(cmd, vektest::FromHex(dataHex));
}
// A text and its NUL as frame data.
inline vektest::Bytes Text(const std::string& s) {
    vektest::Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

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
