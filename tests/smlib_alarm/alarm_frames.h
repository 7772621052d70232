// Alarm-module frames for the tests, built apart from the code under test.
#ifndef VEK_TEST_ALARM_FRAMES_H
#define VEK_TEST_ALARM_FRAMES_H

#include <string>

#include "bytes.h"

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

}  // namespace almtest

#endif
