// Panel frames, show/hide words, log lines and operation texts of CSerHelper.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "PanelMap.h"
#include "SerHelper.h"
#include "panel_engine.h"
#include "panel_ser.h"
#include "vektest.h"

using vektest::Bytes;
using vektest::FakeSer;
using vektest::FromHex;
using vektest::Hex;

namespace {

// Address first, value second. VarWrites picks these pairs out of the frames a FakeSer recorded
// and Show prints them, so that the view tests compare readable text such as "6053=0000 ".
typedef std::pair<WORD, WORD> VarWrite;

// Address and value of every write-one-variable frame, in order.
std::vector<VarWrite> VarWrites(const std::vector<Bytes>& frames)
{
    std::vector<VarWrite> out;
    for (const Bytes& f : frames) {
        // Eight bytes are two header bytes, length, command, address and exactly one word. Longer
        // writes are skipped without a word, and the size test comes first because it guards the
        // indexes.
        if (f.size() == 8 && f[3] == 0x82)
            out.push_back({static_cast<WORD>(f[4] << 8 | f[5]), static_cast<WORD>(f[6] << 8 | f[7])});
    }
    return out;
}

std::string Show(const std::vector<VarWrite>& w)
{
    std::string s;
    char b[16];
    for (const VarWrite& v : w) {
        // Every pair ends in a blank, the last one too, so expected texts need it as well.
        std::snprintf(b, sizeof b, "%04X=%04X ", v.first, v.second);
        s += b;
    }
    return s;
}

}  // namespace

TEST(SerFrames, WritesSendTheExactFrames)
{
    FakeSer ser;
    const WORD words[3] = {0x0001, 0x00FA, 0x0258};
    const BYTE bytes[2] = {'a', 'b'};
    EXPECT_TRUE(CSerHelper::SerVarSet(&ser, 0x0800, 0x1234));
    // The result is the length of the whole frame: 6 bytes before the data plus 3 words of 2.
    EXPECT_EQ(12, CSerHelper::SerUpdX(&ser, 0x0700, words, 3));
    // The byte overload sends its data in the order given, with no word swapping.
    EXPECT_TRUE(CSerHelper::SerVarSet(&ser, 0x3500, bytes, 2));
    EXPECT_TRUE(CSerHelper::SerPageSet(&ser, 5));
    EXPECT_EQ(8, SerUpd(&ser, 0x00FF, 0));
    std::vector<Bytes> w = ser.writes();
    ASSERT_EQ(5u, w.size());
    EXPECT_EQ("A5 5A 05 82 08 00 12 34", Hex(w[0]));
    EXPECT_EQ("A5 5A 09 82 07 00 00 01 00 FA 02 58", Hex(w[1]));
    EXPECT_EQ("A5 5A 05 82 35 00 61 62", Hex(w[2]));
    EXPECT_EQ("A5 5A 04 80 03 00 05", Hex(w[3]));
    EXPECT_EQ("A5 5A 05 82 00 FF 00 00", Hex(w[4]));
    EXPECT_EQ(0u, ser.queued());
}

TEST(SerFrames, OversizedWritesAreRefusedUnsent)
{
    FakeSer ser;
    const WORD words[6] = {};
    const BYTE bytes[253] = {};
    EXPECT_EQ(0, CSerHelper::SerUpdX(&ser, 0x0700, words, 6));
    // The one-byte length also counts command and address: 252 + 3 = 255 still fits, 253 would
    // not. The accepted frame has 252 + 6 = 258 bytes.
    EXPECT_FALSE(CSerHelper::SerVarSet(&ser, 0x3100, bytes, 253));
    EXPECT_TRUE(CSerHelper::SerVarSet(&ser, 0x3100, bytes, 252));
    ASSERT_EQ(1u, ser.writes().size());
    EXPECT_EQ(258u, ser.writes()[0].size());
    EXPECT_EQ(0xFF, ser.writes()[0][2]);
}

TEST(SerFrames, FailedWritesReportFailure)
{
    FakeSer ser;
    ser.failWrite("A5 5A 05 82 08 00 00 01")
        .failWrite("A5 5A 07 82 07 00 00 01 00 02", 5)
        .failWrite("A5 5A 04 83 20 00 20");
    const WORD words[2] = {1, 2};
    BYTE buf[74];
    EXPECT_FALSE(CSerHelper::SerVarSet(&ser, 0x0800, 1));
    EXPECT_EQ(0, CSerHelper::SerUpdX(&ser, 0x0700, words, 2));
    EXPECT_EQ(0, CSerHelper::SerVarGet(&ser, buf, 0x2000, 32));
    // A request that never left gets no reply, so a read after it could only wait in vain or take
    // bytes meant for another exchange.
    EXPECT_TRUE(ser.waits().empty()) << "no read after a failed request";
    EXPECT_FALSE(CSerHelper::SerVarSet(nullptr, 0x0800, 1));
}

TEST(SerFrames, ReadReturnsTheDataAfterTheReplyHeader)
{
    // 0x44 is 68: command, two address bytes, word count and 64 data bytes.
    Bytes reply = FromHex("A5 5A 44 83 20 00 20");
    for (int i = 0; i < 64; i++) reply.push_back(static_cast<uint8_t>(i + 1));
    FakeSer ser;
    ser.expect(FromHex("A5 5A 04 83 20 00 20"), reply);
    BYTE buf[74] = {};
    EXPECT_EQ(64, CSerHelper::SerVarGet(&ser, buf, 0x2000, 32));
    // The 7 header bytes are gone: the data starts at the front of the caller's buffer.
    EXPECT_EQ(1, buf[0]);
    EXPECT_EQ(64, buf[63]);
    // The one read asks for up to 74 bytes, so the caller's buffer must hold that many and not
    // just the 64 of data.
    EXPECT_EQ(std::vector<int>{74}, ser.readMaxes());
    EXPECT_EQ(std::vector<int>{0}, ser.waits());
}

TEST(SerFrames, ReadAnsweredWithAHeaderOrNothingGivesZero)
{
    // Nothing, a bare header and less than a header must all give 0; the last must not turn into a
    // negative count.
    for (const char* reply : {"", "A5 5A 44 83 20 00 20", "A5 5A"}) {
        FakeSer ser;
        ser.expect("A5 5A 04 83 20 00 20", reply);
        BYTE buf[74];
        EXPECT_EQ(0, CSerHelper::SerVarGet(&ser, buf, 0x2000, 32)) << reply;
    }
}

TEST(SerFrames, PageReadNeedsExactlyEightBytes)
{
    struct {
        const char* reply;
        WORD page;
    } cases[] = {{"A5 5A 05 81 03 02 00 07", 7}, {"A5 5A 05 81 03 02 00", 0xFFFF},
                 {"A5 5A 05 81 03 02 00 07 00", 0xFFFF}, {"", 0xFFFF}};
    for (const auto& c : cases) {
        FakeSer ser;
        ser.expect("A5 5A 03 81 03 02", c.reply);
        EXPECT_EQ(c.page, CSerHelper::SerPageGet(&ser)) << c.reply;
    }
}

TEST(SerView, DeviceSlotShowAndHideWords)
{
    struct {
        int slot;
        BYTE flags;
        std::vector<VarWrite> words;
    } cases[] = {
        {0x53, 0x01, {{0x6053, 0}, {0x0853, 0}, {0x5538, 14}, {0x4890, 0x489E}, {0x48A0, 0x48AE},
                      {0x48B0, 0x48BE}}},
        {0x53, 0x06, {{0x6053, 0xFF}, {0x0853, 0xFF}, {0x5538, 0}, {0x4890, 0xFF00}, {0x48A0, 0xFF10},
                      {0x48B0, 0xFF20}}},
        {0x02, 0x07, {{0x6002, 0}, {0x0802, 0}, {0x5028, 14}, {0x4040, 0x404E}, {0x4050, 0x405E}}},
        {0x02, 0x00, {{0x6002, 0xFF}, {0x0802, 0xFF}, {0x5028, 0}, {0x4040, 0xFF00}, {0x4050, 0xFF10}}},
        {0x13, 0x01, {{0x6013, 0}, {0x0813, 0}, {0x5138, 14}}},
        {0x21, 0x00, {{0x6021, 0xFF}, {0x0821, 0xFF}, {0x5218, 0}}},
        {0x31, 0x01, {{0x6031, 0}, {0x0831, 0}, {0x5318, 14}, {0x4220, 0x422E}, {0x4230, 0x423E}}},
        {0x4F, 0x01, {{0x604F, 0}, {0x084F, 0}, {0x54F8, 14}, {0x46F0, 0x46FE}}},
        {0x61, 0x01, {{0x6061, 0}, {0x0861, 0}, {0x5618, 14}, {0x4710, 0x471E}}},
        {0x75, 0x00, {{0x6075, 0xFF}, {0x0875, 0xFF}, {0x5758, 0}, {0x44A0, 0xFF00}, {0x44B0, 0xFF10}}},
    };
    for (const auto& c : cases) {
        // A new channel for each case, so the recorded writes belong to one call.
        FakeSer ser;
        CSerHelper::SerViewBy(&ser, c.slot, c.flags);
        EXPECT_EQ(Show(c.words), Show(VarWrites(ser.writes()))) << "slot " << c.slot << " flags " << int(c.flags);
    }
}

TEST(SerView, ControlIconShownIsZeroHiddenSixteen)
{
    FakeSer ser;
    CSerHelper::SerViewCtl(&ser, 0x0D13, true);
    CSerHelper::SerViewCtl(&ser, 0x0D14, false);
    // Hidden is 0x10 here, not the 0xFF of the device words.
    EXPECT_EQ("0D13=0000 0D14=0010 ", Show(VarWrites(ser.writes())));
}

TEST(SerText, OperationTexts)
{
    struct {
        BYTE code, value;
        int remark;
        const char* utf8;
    } cases[] = {
        {0, 1, 0, "灯具控制 开"},       {0, 0, 0, "灯具控制 关"},     {1, 7, 0, "风机控制 开"},
        {1, 0, 1, "远程风机控制 关"},   {2, 1, 2, "联动除湿控制 开"}, {2, 0, 0, "除湿控制 关"},
        {0xA1, 0xB9, 1, "远程空调操作 制冷"}, {0xA1, 0xBA, 0, "空调操作 制热"},
        {0xA1, 0xBC, 0, "空调操作 关机"}, {0xA1, 0xC0, 0, "空调操作 自定义"},
        {0xA1, 0xC0, 2, "联动空调操作 自定义"}, {0x10, 1, 0, ""}, {3, 1, 1, ""},
    };
    for (const auto& c : cases) {
        char buf[32];
        // The filler makes a missing terminator visible: strnlen would run on into the x bytes.
        std::memset(buf, 'x', sizeof buf);
        std::string want = vektest::Gbk(c.utf8);
        int n = CSerHelper::SerDxxNote(buf, c.code, c.value, c.remark);
        // The count is in GBK bytes, without the terminator: five two-byte characters and a blank
        // give 11.
        EXPECT_EQ(static_cast<int>(want.size()), n) << c.utf8;
        EXPECT_EQ(Hex(want), Hex(std::string(buf, strnlen(buf, sizeof buf)))) << c.utf8;
    }
}

namespace {

// "MM-DD\0hh:mm\0" of a time, as the panel line carries it.
std::string Stamp(time_t t)
{
    struct tm tmv;
    localtime_r(&t, &tmv);
    char b[16];
    std::snprintf(b, sizeof b, "%02d-%02d", tmv.tm_mon + 1, tmv.tm_mday);
    // The length is given explicitly to keep the field at five bytes; with the two zero bytes the
    // stamp has 5 + 1 + 5 + 1 = 12.
    std::string s(b, 5);
    s += '\0';
    std::snprintf(b, sizeof b, "%02d:%02d", tmv.tm_hour, tmv.tm_min);
    s += std::string(b, 5);
    s += '\0';
    return s;
}

}  // namespace

TEST(SerLog, LineCarriesDateTimeAndTextThenTheCount)
{
    FakeSer ser;
    WORD recs[3] = {0, 41, 0};
    // The minute can change during the call, so a stamp from either side of it is accepted.
    time_t before = time(nullptr);
    CSerHelper::SerLogAdd(&ser, vektest::Gbk("灯具控制 开").c_str(), 1, recs);
    time_t after = time(nullptr);
    std::vector<Bytes> w = ser.writes();
    ASSERT_EQ(2u, w.size());
    // 6 bytes before the data, 12 of stamp and 20 of text. The frame's length byte 0x23 is 35,
    // that is 3 + 32.
    ASSERT_EQ(38u, w[0].size());
    EXPECT_EQ("A5 5A 23 82 35 00", Hex(Bytes(w[0].begin(), w[0].begin() + 6)));
    std::string line(w[0].begin() + 6, w[0].end());
    std::string stamp = line.substr(0, 12);
    EXPECT_TRUE(stamp == Stamp(before) || stamp == Stamp(after)) << Hex(stamp);
    std::string text = vektest::Gbk("灯具控制 开");
    // Short text is filled up with zero bytes, which overwrites the rest of a longer earlier line
    // on the panel.
    EXPECT_EQ(Hex(text + std::string(20 - text.size(), '\0')), Hex(line.substr(12)));
    EXPECT_EQ(42, recs[1]);
    // The raised count goes out after the line: 42 is 0x2A. Kind 1 uses 3500 and 3D17; the tests
    // below show 3D07 for kind 0 and 3D27 for kind 2.
    EXPECT_EQ("A5 5A 05 82 3D 17 00 2A", Hex(w[1]));
}

TEST(SerLog, LongTextIsCutAtTwentyBytesAndCountWraps)
{
    FakeSer ser;
    WORD recs[3] = {65535, 0, 0};
    std::string text = vektest::Gbk("温湿度传感器一号 告警联动");  // 25 bytes
    ASSERT_GT(text.size(), 20u);
    CSerHelper::SerLogAdd(&ser, text.c_str(), 0, recs);
    std::vector<Bytes> w = ser.writes();
    ASSERT_EQ(2u, w.size());
    // The cut is by bytes, not characters. Here 17 bytes precede the last four-character word's
    // second character, so byte 20 ends in the middle of a two-byte character.
    EXPECT_EQ(Hex(text.substr(0, 20)), Hex(std::string(w[0].begin() + 18, w[0].end())));
    EXPECT_EQ(0x31, w[0][4]);
    // A WORD at 65535 plus one wraps to 0, and the panel is sent that same 0.
    EXPECT_EQ(0, recs[0]);
    EXPECT_EQ("A5 5A 05 82 3D 07 00 00", Hex(w[1]));
}

TEST(SerLog, WithoutCountersTheProcessCountersRise)
{
    FakeSer ser;
    CSerHelper::SerLogAdd(&ser, "a", 2, nullptr);
    CSerHelper::SerLogAdd(&ser, "b", 2, nullptr);
    std::vector<Bytes> w = ser.writes();
    ASSERT_EQ(4u, w.size());
    EXPECT_EQ(0x39, w[0][4]);
    // The process counters may have been raised by earlier calls, so only the difference of one is
    // checked, not the values.
    int first = w[1][6] << 8 | w[1][7], second = w[3][6] << 8 | w[3][7];
    EXPECT_EQ(0x3D27, w[1][4] << 8 | w[1][5]);
    EXPECT_EQ(first + 1, second);
}

namespace {

// A channel that notices when a second exchange starts before the first one
// (request and its reply) has ended.
class OverlapSer : public vekpanel::PanelSer {
public:
    explicit OverlapSer(vekpanel::PanelEngine& e) : PanelSer(e) {}
    int Write(const unsigned char* buf, int len) override
    {
        // exchange returns the old value, so true means that another exchange was still open.
        if (m_busy.exchange(true)) m_overlaps++;
        int n = PanelSer::Write(buf, len);
        // Only a read request has a reply to wait for. It stays busy until Read has fetched it,
        // while any other write is complete at once.
        bool isRead = len == 7 && buf[3] == 0x83;
        if (!isRead) m_busy = false;
        std::this_thread::yield();
        return n;
    }
    int Read(unsigned char* buf, int max, int wait) override
    {
        // The delay keeps a read exchange open longer, which gives the other thread a real chance
        // to break in if the lock fails.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        int n = PanelSer::Read(buf, max, wait);
        m_busy = false;
        return n;
    }
    std::atomic<int> m_overlaps{0};

private:
    std::atomic<bool> m_busy{false};
};

}  // namespace

TEST(SerLock, ExchangesOfTwoThreadsNeverInterleave)
{
    std::recursive_mutex lock;
    // Both threads must run under this lock: the reader has to hold it from request to reply, or a
    // log frame could fall between the two.
    CSerHelper::SetLock(&lock);
    vekpanel::PanelEngine engine;
    // The logger writes at 3500 and 3D17 only, so this word must read back unchanged every time.
    engine.SetWord(0x3D00, 0xBEEF);
    OverlapSer ser(engine);
    WORD recs[3] = {};
    const int n = 200;
    // Counted here and checked after the join, since the reader runs in its own thread.
    std::atomic<int> badReads{0};
    std::thread reader([&] {
        for (int i = 0; i < n; i++) {
            BYTE buf[12];
            if (CSerHelper::SerVarGet(&ser, buf, 0x3D00, 1) != 2 || buf[0] != 0xBE || buf[1] != 0xEF) badReads++;
        }
    });
    std::thread logger([&] {
        for (int i = 0; i < n; i++) CSerHelper::SerLogAdd(&ser, "x", 1, recs);
    });
    reader.join();
    logger.join();
    // The mutex is local to the test; left set, later calls would use it after its lifetime ends.
    CSerHelper::SetLock(nullptr);
    EXPECT_EQ(0, ser.m_overlaps.load());
    EXPECT_EQ(0, badReads.load());
    EXPECT_EQ(n, recs[1]);
    // The panel holds the same 200 as the counter, so the last count frame arrived whole.
    EXPECT_EQ(n, engine.Word(0x3D17));
}
