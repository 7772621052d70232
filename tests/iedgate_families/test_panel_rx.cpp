// Splitting what one panel read brings into frames, one key per call; only
// the panel's key reports (one-word read replies) are keys.
#include <gtest/gtest.h>

#include <random>

#include "PanelRx.h"
#include "vektest.h"
#include "wrapper_fixture.h"

using vektest::FakeSer;
using vektest::Hex;

namespace {

// Feeds scripted bytes to the panel receiver and checks which of them come out as keys. The first
// tests call CPanelRx directly: NextKey hands out one key per call and keeps further keys of the
// same read for the calls that follow. The later tests send noise through OnSer, the wrapper's own
// path, and look at the output, the channels and the printed text for any effect. FakeSer gives
// one queued reply per read, which lets a test decide where a read ends.
const char KEY_LIGHT[] = "A5 5A 06 83 0D 00 01 00 01";
// The third byte counts what follows it: 83, the address 0D A1, the word count 01 and the word 00
// B9 are 06 bytes, so a key is 9 bytes long.
const char KEY_AIRC[] = "A5 5A 06 83 0D A1 01 00 B9";
const char KEY_PAGE[] = "A5 5A 06 83 00 E1 01 00 01";

// keys has one entry per call of NextKey. The closing "" in a case makes one call more, to show
// that nothing is left over.
struct RxCase {
    const char* what;
    std::vector<std::string> reads;  // one reply per read, hex
    std::vector<std::string> keys;   // what the calls give, "" for none
};

// In the noise case a stray A5 stands right before the real A5 5A, so the search must not skip the
// second A5 after a failed match. In the cut-off case the five-byte tail must not be joined to the
// next read, or that key would be lost.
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
    {"a variable write of nine bytes is no key", {"A5 5A 06 82 0D 00 00 01 01"}, {""}},
    {"a register reply of nine bytes is no key", {"A5 5A 06 81 03 04 00 00 01"}, {""}},
    {"a read reply of nine bytes that claims two words is no key", {"A5 5A 06 83 00 FF 02 00 01"}, {""}},
    {"a nine-byte frame that is no key is passed over", {std::string("A5 5A 06 82 0D 00 00 01 01 ") + KEY_PAGE},
     {KEY_PAGE, ""}},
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
            // NextKey returns the length, 0 for no key, which Hex turns into the empty string.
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
    // The read asks for a wait of 0, so looking for a key does not hold up the caller.
    EXPECT_EQ(0, ser.waits()[0]);
    ASSERT_EQ(9, rx.NextKey(&ser, f, sizeof f));
    EXPECT_EQ(KEY_PAGE, Hex(f, 9));
}

namespace {

class NoisyPanel : public vekfam::WrapperTest {
protected:
    NoisyPanel() { w.m_aSer = &line; }
    // The line is a member of this class and is gone when the base destructor runs, so the wrapper
    // must let go of it here.
    ~NoisyPanel() override { w.m_aSer = nullptr; }
    FakeSer line{"ttySP4:9600,n,8,1"};
};

}  // namespace

// Line noise framed like a key: 9 bytes behind a header, often with the
// address of an output, paging or configuration key, but not a one-word
// read reply. None of it may switch, page, reload or answer the panel.
TEST_F(NoisyPanel, RandomNineByteFramesAreNoKeys)
{
    const WORD keyAddrs[] = {0x0D00, 0x0D01, 0x0D02, 0x0DA1, 0x00E0, 0x00E1, 0x00E2, 0x00F3, 0x00FF};
    // A fixed seed makes the engine give the same sequence on every run.
    std::mt19937 rnd(13);
    std::uniform_int_distribution<int> byte(0, 255);
    const int kFrames = 2000;
    for (int i = 0; i < kFrames; i++) {
        vektest::Bytes f = {0xA5, 0x5A, 0x06};
        for (int k = 0; k < 6; k++) f.push_back(static_cast<BYTE>(byte(rnd)));
        // Every second frame gets a real key address, high byte first, so an address alone must
        // not be enough.
        if (i % 2 == 0) {
            WORD a = keyAddrs[static_cast<size_t>(byte(rnd)) % (sizeof keyAddrs / sizeof keyAddrs[0])];
            f[4] = static_cast<BYTE>(a >> 8);
            f[5] = static_cast<BYTE>(a);
        }
        if (f[3] == 0x83 && f[6] == 0x01) f[3] = 0x82;  // that would be a key report
        line.reply(f);
        testing::internal::CaptureStdout();
        int r = w.OnSer();
        // The capture ends before the assertions, so that their messages reach the real output.
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(0, r) << Hex(f);
        ASSERT_EQ(std::string::npos, out.find("recv:")) << Hex(f) << " was taken as a key";
    }
    EXPECT_TRUE(dio.writes().empty());
    EXPECT_TRUE(airc.writes().empty());
    EXPECT_TRUE(line.writes().empty()) << "the gateway answered noise on the panel line";
    // An empty queue proves that the noise was really read; unread frames would pass the checks
    // above for nothing.
    EXPECT_EQ(0u, line.queued());
}

TEST_F(NoisyPanel, AKeyReportAmongNoiseIsStillTaken)
{
    line.reply("A5 5A 06 80 0D 00 01 00 01");
    line.reply(std::string("A5 5A 06 83 0D 00 03 00 01 ") + KEY_LIGHT);
    testing::internal::CaptureStdout();
    // Each call makes one read. The first finds noise, the second passes over a frame that claims
    // three words and reaches the key behind it.
    EXPECT_EQ(0, w.OnSer());
    EXPECT_EQ(0, w.OnSer());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(1u, dio.writes().size());
    // The bytes are the output number and its level: output 0, on.
    EXPECT_EQ("00 01", Hex(dio.writes()[0]));
}
