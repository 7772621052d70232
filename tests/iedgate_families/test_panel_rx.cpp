// Splitting what one panel read brings into frames, one key per call.
#include <gtest/gtest.h>

#include "PanelRx.h"
#include "vektest.h"

using vektest::FakeSer;
using vektest::Hex;

namespace {

const char KEY_LIGHT[] = "A5 5A 06 83 0D 00 01 00 01";
const char KEY_AIRC[] = "A5 5A 06 83 0D A1 01 00 B9";
const char KEY_PAGE[] = "A5 5A 06 83 00 E1 01 00 01";

struct RxCase {
    const char* what;
    std::vector<std::string> reads;  // one reply per read, hex
    std::vector<std::string> keys;   // what the calls give, "" for none
};

const RxCase kCases[] = {
    {"one key per read", {KEY_LIGHT, KEY_AIRC}, {KEY_LIGHT, KEY_AIRC, ""}},
    {"two keys in one read: the second waits for the next call",
     {std::string(KEY_LIGHT) + " " + KEY_AIRC}, {KEY_LIGHT, KEY_AIRC, ""}},
    {"three keys in one read", {std::string(KEY_LIGHT) + " " + KEY_AIRC + " " + KEY_PAGE},
     {KEY_LIGHT, KEY_AIRC, KEY_PAGE, ""}},
    {"noise before a key is skipped", {std::string("00 FF A5 ") + KEY_AIRC}, {KEY_AIRC, ""}},
    {"a read reply of two words before a key is passed over", {std::string("A5 5A 08 83 3D 00 02 00 0F 00 01 ") + KEY_LIGHT},
     {KEY_LIGHT, ""}},
    {"a frame cut off by the end of the read is dropped",
     {std::string(KEY_LIGHT) + " A5 5A 06 83 0D", KEY_AIRC}, {KEY_LIGHT, KEY_AIRC, ""}},
    {"nine bytes without a header are no key", {"01 02 03 04 05 06 07 08 09"}, {""}},
    {"silence", {}, {""}},
};

}  // namespace

TEST(PanelRx, KeysAreSplitOutOfEachRead)
{
    for (const RxCase& c : kCases) {
        FakeSer ser;
        for (const std::string& r : c.reads) ser.reply(r);
        CPanelRx rx;
        for (size_t i = 0; i < c.keys.size(); i++) {
            BYTE f[100];
            int n = rx.NextKey(&ser, f, sizeof f);
            EXPECT_EQ(c.keys[i], Hex(f, static_cast<size_t>(n))) << c.what << ", call " << i;
        }
    }
}

TEST(PanelRx, AKeptKeyIsHandedOutWithoutReading)
{
    FakeSer ser;
    ser.reply(std::string(KEY_LIGHT) + " " + KEY_AIRC);
    ser.reply(KEY_PAGE);
    CPanelRx rx;
    BYTE f[100];
    ASSERT_EQ(9, rx.NextKey(&ser, f, sizeof f));
    ASSERT_EQ(9, rx.NextKey(&ser, f, sizeof f));
    EXPECT_EQ(KEY_AIRC, Hex(f, 9));
    EXPECT_EQ(1u, ser.waits().size()) << "read while a key was kept";
    EXPECT_EQ(0, ser.waits()[0]);
    ASSERT_EQ(9, rx.NextKey(&ser, f, sizeof f));
    EXPECT_EQ(KEY_PAGE, Hex(f, 9));
}
