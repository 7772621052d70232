// The alarm engine: windows, episodes, linkage windows and delays, outputs.
#include <gtest/gtest.h>

#include <cstring>

#include "wrapper_fixture.h"

using vekfam::AlarmRecord;
using vekfam::g_now;
using vektest::Gbk;
using vektest::Hex;

namespace {

// One call of AlmChk within a case. The result is a sum of bits: 1 while the alarm condition
// holds, 2 on the check that starts the episode, 4 on the check that fires the linkage. So 3 is a
// start, 7 a start with linkage, 5 a linkage later in the episode.
struct Check {
    // Values left out of the initialiser are zero, so {1} stands for 1, 0, 0.
    int values[3];
    int dt;        // seconds the clock moves before the check
    int expected;  // result bits
};

struct AlarmCase {
    const char* what;
    int kind;
    int idx;
    // Bit 0x02 turns the alarm check on: with 0x04 alone nothing comes back, and with 0x01 alone a
    // presence detector gives only its state. The cases that expect the linkage bit all use 0x07.
    BYTE flags;
    AlarmRecord rec;
    std::vector<Check> checks;
};

// Limits are whole units while the values are tenths, and the limits themselves are inside: with a
// high limit of 30, 300 is still fine and 301 alarms. The second window stays 0/0, which is
// switched off because its limits are equal.
AlarmRecord Window(BYTE lo, BYTE hi, BYTE linkLo = 0, BYTE linkHi = 0)
{
    AlarmRecord r;
    r.almLow = lo;
    r.almHigh = hi;
    r.linkLow = linkLo;
    r.linkHigh = linkHi;
    return r;
}

// The second pair of limits applies to the second value, and either value outside its own window
// raises the alarm. The linkage window stays off.
AlarmRecord Humidity(BYTE tLo, BYTE tHi, BYTE hLo, BYTE hHi)
{
    AlarmRecord r = Window(tLo, tHi);
    r.almLow2 = hLo;
    r.almHigh2 = hHi;
    return r;
}

// For on/off detectors: level is the input state that alarms, delay the seconds the alarm must
// last before the linkage fires.
AlarmRecord Input(WORD level, WORD delay)
{
    AlarmRecord r;
    r.level = level;
    r.delay = delay;
    return r;
}

// The checks of a case build on each other, so their order matters. With Input(1, 10) the alarm
// starts at second 0 (3), holds at 5 and 10 (1), and links at 11 (5), because 10 is not yet more
// than the delay. A drop to 0 ends the episode, and the next 1 starts both the episode and the
// delay again.
const AlarmCase kCases[] = {
    {"inside the window, then above it",
     0, 0, 0x03, Window(10, 30),
     {{{253, 500}, 0, 0}, {{301, 500}, 0, 3}, {{301, 500}, 0, 1}, {{300, 500}, 0, 0}}},
    {"equal limits switch the window off",
     0, 0, 0x07, Window(30, 30, 30, 30),
     {{{999, 0}, 0, 0}, {{-999, 0}, 0, 0}}},
    {"start and linkage in one check, once per episode",
     0, 0, 0x07, Window(10, 30, 5, 35),
     {{{360, 0}, 0, 7}, {{360, 0}, 0, 1}, {{320, 0}, 0, 1}, {{250, 0}, 0, 0}, {{360, 0}, 0, 7}}},
    {"linkage waits for the linkage window within the episode",
     0, 0, 0x07, Window(10, 30, 5, 35),
     {{{320, 0}, 0, 3}, {{330, 0}, 0, 1}, {{351, 0}, 0, 5}, {{352, 0}, 0, 1}}},
    {"humidity outside while the temperature is inside",
     0, 0, 0x03, Humidity(10, 30, 20, 80),
     {{{250, 900}, 0, 3}, {{250, 500}, 0, 0}}},
    {"negative temperatures are below the window",
     0, 0, 0x03, Window(0, 30),
     {{{-50, 500}, 0, 3}}},
    {"values are taken as signed 16-bit numbers",
     0, 0, 0x03, Window(10, 30),
     {{{65536 + 250, 500}, 0, 0}, {{65536 - 50, 500}, 0, 3}}},
    {"alarm check off: nothing",
     0, 0, 0x04, Window(10, 30, 5, 35),
     {{{900, 0}, 0, 0}, {{900, 0}, 0, 0}}},
    {"SF6 in range, O2 far outside: O2 is not checked",
     3, 0, 0x07, Humidity(10, 30, 10, 30),
     {{{250, 9999}, 0, 0}}},
    {"ozone above its window",
     4, 5, 0x03, Window(0, 10),
     {{{85, 0}, 0, 0}, {{101, 0}, 0, 3}}},
    {"water level above its window",
     6, 2, 0x03, Window(0, 50),
     {{{501, 0}, 0, 3}}},
    {"transformer phases as one device",
     5, 0, 0x07, Window(0, 100, 0, 110),
     {{{1200, 400, 400}, 0, 7}, {{1200, 400, 400}, 0, 1}, {{400, 400, 400}, 0, 0}, {{400, 400, 1200}, 0, 7}}},
    {"presence detector: linkage strictly after the delay",
     1, 0, 0x07, Input(1, 10),
     {{{1}, 0, 3}, {{1}, 5, 1}, {{1}, 5, 1}, {{1}, 1, 5}, {{1}, 1, 1}, {{0}, 0, 0}, {{1}, 0, 3}}},
    {"presence detector dropping before the delay starts anew",
     1, 3, 0x07, Input(1, 10),
     {{{1}, 0, 3}, {{0}, 5, 0}, {{1}, 15, 3}, {{1}, 10, 1}, {{1}, 1, 5}}},
    {"presence detector with the check off shows the state only",
     1, 0, 0x01, Input(1, 10),
     {{{1}, 0, 1}, {{1}, 20, 1}, {{0}, 0, 0}}},
    {"smoke detector on level 0",
     2, 6, 0x07, Input(0, 0),
     {{{1}, 0, 0}, {{0}, 0, 3}, {{0}, 1, 5}}},
    {"zeroed record: value kinds never alarm",
     0, 0, 0x07, AlarmRecord(),
     {{{-32768, 32767}, 0, 0}}},
    {"air conditioners are not checked",
     7, 0, 0x07, Window(10, 30),
     {{{999, 999}, 0, 0}}},
};

class AlarmTable : public vekfam::WrapperTest {};

}  // namespace

TEST_F(AlarmTable, ChecksGiveTheResultBitsOfTheTable)
{
    for (const AlarmCase& c : kCases) {
        // Many cases use the same kind and index, so what AlmChk remembers between calls is wiped.
        // Otherwise an episode left open by one case would hide the start bit of the next.
        std::memset(w.m_almLast, 0, sizeof w.m_almLast);
        std::memset(w.m_almTst, 0, sizeof w.m_almTst);
        // Four devices share one record: indices 0 to 3 use record 0, while 5 and 6 use record 1.
        SetAlarm(c.kind, c.idx / 4, c.rec);
        int n = 0;
        for (const Check& k : c.checks) {
            // The clock is not set back between cases; only the differences count.
            g_now += k.dt;
            int v[3] = {k.values[0], k.values[1], k.values[2]};
            EXPECT_EQ(k.expected, w.AlmChk(v, c.idx, c.kind, c.flags)) << c.what << ", check " << n;
            n++;
        }
    }
}

class AlarmOutputs : public vekfam::WrapperTest {
protected:
    // One linkage of a temperature sensor with the given output words.
    void Fire(WORD outA, WORD outB)
    {
        // 400 is above both 30 and 35 in tenths, so a fresh episode starts and links in the same
        // check.
        AlarmRecord r = Window(10, 30, 5, 35);
        r.outA = outA;
        r.outB = outB;
        SetAlarm(0, 0, r);
        int v[2] = {400, 500};
        // A failed ASSERT leaves only Fire, and the calling test goes on.
        ASSERT_EQ(7, w.AlmChk(v, 0, 0, 0x07));
    }
};

TEST_F(AlarmOutputs, LinkageSwitchesTheSelectedOutputOnce)
{
    // The write is the output number and its new state. The cases also fix which output wins when
    // several are selected: the fan (1) over the light (0), and the dehumidifier (2) over both.
    struct {
        WORD outA, outB;
        const char* write;  // to the digital I/O, "" for none
        WORD icon;
        const char* text;
    } cases[] = {
        {0x0001, 0x0000, "00 01", 0x0D00, u8"联动灯具控制 开"},
        {0x0100, 0x0000, "01 01", 0x0D01, u8"联动风机控制 开"},
        {0x0101, 0x0000, "01 01", 0x0D01, u8"联动风机控制 开"},
        {0x0101, 0x0001, "02 01", 0x0D02, u8"联动除湿控制 开"},
        {0x00F0, 0xFFF0, "", 0, nullptr},  // only the high nibbles: nothing selected
    };
    for (const auto& c : cases) {
        dio.clearRecords();
        panel.ClearLog();
        // Icons start at 0, so a 1 found later was written by this case.
        for (WORD icon = 0x0D00; icon < 0x0D03; icon++) panel.SetWord(icon, 0);
        // Without this the second case would still be in the first one's episode and Fire would
        // get 1 instead of 7.
        std::memset(w.m_almLast, 0, sizeof w.m_almLast);
        Fire(c.outA, c.outB);
        std::vector<vektest::Bytes> writes = dio.writes();
        if (!*c.write) {
            EXPECT_TRUE(writes.empty()) << Hex(dio.written());
            EXPECT_TRUE(LogTexts(1).empty());
            continue;
        }
        ASSERT_EQ(1u, writes.size()) << c.write;
        EXPECT_EQ(c.write, Hex(writes[0]));
        EXPECT_EQ(1, PanelWord(c.icon));
        ASSERT_EQ(1u, LogTexts(1).size());
        EXPECT_EQ(Hex(Gbk(c.text)), Hex(LogTexts(1)[0]));
        int v[2] = {400, 500};
        EXPECT_EQ(1, w.AlmChk(v, 0, 0, 0x07));
        EXPECT_EQ(1u, dio.writes().size()) << "switched twice in one episode";
    }
}

TEST_F(AlarmOutputs, AlarmAndLinkageLinesNameTheDevice)
{
    // The device number is the kind in the high digit and the index in the low one, so 0x05 is
    // AlmLog's index 5 of kind 0 and 0x31 is index 1 of kind 3.
    SetDevice(0x05, u8"机房温湿度6", 0x07);
    // A name that fills all 14 bytes has no terminator within the record.
    SetDevice(0x31, u8"ＳＦ６一二三四五", 0x07);
    w.AlmLog(0, 5, 0);
    w.AlmLog(2, 5, 0);
    w.AlmLog(0, 1, 3);
    w.AlmLog(2, 1, 3);
    ASSERT_EQ(2u, LogTexts(0).size());
    ASSERT_EQ(2u, LogTexts(2).size());
    EXPECT_EQ(Hex(Gbk(u8"机房温湿度6 告警")), Hex(LogTexts(0)[0]));
    EXPECT_EQ(Hex(Gbk(u8"机房温湿度6 告警联动")), Hex(LogTexts(2)[0]));
    // 14 name bytes and the suffix, cut to the line's 20 text bytes.
    EXPECT_EQ(Hex(Gbk(u8"ＳＦ６一二三四 告警")), Hex(LogTexts(0)[1]));
    // 14 name bytes, a space and 8 suffix bytes make 23; the cut at 20 falls in the middle of a
    // two-byte character, so the comparison is by bytes.
    EXPECT_EQ(Hex(Gbk(u8"ＳＦ６一二三四 告警联动").substr(0, 20)), Hex(LogTexts(2)[1]));
    EXPECT_EQ(2, w.m_lstRecs[0]);
    EXPECT_EQ(2, w.m_lstRecs[2]);
}

TEST_F(AlarmOutputs, IndicesOutsideTheTablesAreRefused)
{
    // 900 would alarm under this record, so a 0 for kind 0 can only come from the refused index.
    SetAlarm(0, 0, Window(10, 30, 5, 35));
    int v[3] = {900, 900, 900};
    for (int idx : {-1, 16, 300})
        for (int kind : {-1, 0, 8})
            EXPECT_EQ(0, w.AlmChk(v, idx, kind, 0x07)) << kind << "/" << idx;
    w.AlmLog(0, 16, 6);
    w.AlmLog(0, 0, 7);
    EXPECT_TRUE(LogTexts(0).empty());
    EXPECT_TRUE(dio.writes().empty());
}

// The linkage counts as done for the episode even though its write failed: Fire still sees 7, the
// next check gives 1, and the single recorded write is the failed attempt.
TEST_F(AlarmOutputs, AFailedLinkageWriteIsNeitherMirroredNorLoggedNorRetried)
{
    dio.failWrite("00 01");
    Fire(0x0001, 0x0000);
    EXPECT_EQ(0, PanelWord(0x0D00));
    EXPECT_TRUE(LogTexts(1).empty());
    int v[2] = {400, 500};
    EXPECT_EQ(1, w.AlmChk(v, 0, 0, 0x07));
    EXPECT_EQ(1u, dio.writes().size());
}
