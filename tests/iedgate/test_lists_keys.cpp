// Log-list state and paging, and the key reports of the panel.
#include <gtest/gtest.h>

#include <functional>

#include "PanelMap.h"
#include "SvrWrapper.h"
#include "panel_engine.h"
#include "panel_ser.h"
#include "vektest.h"

using vekpanel::PanelEngine;
using vekpanel::PanelSer;
using vekpanel::ReplyMode;
using vektest::FakeSer;
using vektest::Hex;

namespace {

// Exercises CSvrWrapper inside the test process, with no gateway around it. The panel is a
// PanelEngine reached through PanelSer, which logs frames and keeps memory; the output and air
// conditioner channels are FakeSer objects that compare requests with what a test expects. Key
// puts a key report into the engine and lets OnSer handle it once. Tests then look at the
// wrapper's list fields, the engine's words and log, and the requests still pending.
class PanelTest : public ::testing::Test {
protected:
    PanelTest() : ser(engine)
    {
        svr.m_aSer = &ser;
        svr.m_aDio = &dio;
        svr.m_aAirc = &airc;
    }
    // The channels belong to the fixture, so the pointers are cleared before the destructor of svr
    // runs.
    ~PanelTest() override { svr.m_aSer = svr.m_aDio = svr.m_aAirc = nullptr; }

    // State block of list L: lines per page (as the panel keeps it, x 16),
    // record count, current page.
    void ListState(int L, WORD perPage16, WORD recs, WORD page)
    {
        engine.SetWord(static_cast<WORD>(0x3D00 + 16 * L + 5), perPage16);
        engine.SetWord(static_cast<WORD>(0x3D00 + 16 * L + 7), recs);
        engine.SetWord(static_cast<WORD>(0x3D00 + 16 * L + 8), page);
    }
    std::string Quiet(std::function<void()> f)
    {
        // Googletest allows one stdout capture at a time, so calls to Quiet, and so to Key, must
        // not be nested.
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }
    int Key(WORD addr, WORD value)
    {
        // Returns what OnSer returned: 0 for a paging or output key, 2 for a saved configuration.
        engine.InjectKey(addr, value);
        int r = 0;
        Quiet([&] { r = svr.OnSer(); });
        return r;
    }

    // Declared before ser, which is constructed on it.
    PanelEngine engine;
    PanelSer ser;
    FakeSer dio{"VEKI1:", SER_TYPE_DIO};
    FakeSer airc{"ttyUSB2:4800,n,8,1"};
    CSvrWrapper svr;
};

}  // namespace

TEST_F(PanelTest, DefaultsBeforeAnyRead)
{
    EXPECT_FALSE(svr.m_lstOk);
    for (int L = 0; L < 3; L++) {
        EXPECT_EQ(0, svr.m_lstRecs[L]);
        EXPECT_EQ(0, svr.m_lstPage[L]);
        EXPECT_EQ(15, svr.m_lstPageRecs[L]);
    }
    EXPECT_EQ(102, svr.m_tcpPort);
}

TEST_F(PanelTest, ListStateIsReadOnce)
{
    ListState(0, 15 << 4, 40, 2);
    // 0x00F7 shifted right by 4 is 15; the low four bits are dropped.
    ListState(1, 0x00F7, 7, 0);
    ListState(2, 10 << 4, 65535, 9);
    std::string out = Quiet([&] { svr.LstInit(); });
    EXPECT_TRUE(svr.m_lstOk);
    EXPECT_EQ(40, svr.m_lstRecs[0]);
    EXPECT_EQ(2, svr.m_lstPage[0]);
    EXPECT_EQ(15, svr.m_lstPageRecs[0]);
    EXPECT_EQ(15, svr.m_lstPageRecs[1]) << "word 5 shifted right by 4";
    EXPECT_EQ(65535, svr.m_lstRecs[2]);
    EXPECT_EQ(10, svr.m_lstPageRecs[2]);
    // 48 words are 96 bytes, which is 60 in hex.
    EXPECT_EQ("LstInit: read=60\nLstInit: recs=40 7 65535 ipage=2 0 9\n", out);
    ASSERT_EQ(1u, engine.Log().size());
    EXPECT_EQ(0x3D00, engine.Log()[0].addr);
    EXPECT_EQ(48, engine.Log()[0].data[0]);
    Quiet([&] { svr.LstInit(); });
    EXPECT_EQ(1u, engine.Log().size()) << "read only while not yet read";
}

TEST_F(PanelTest, BadListStateAnswerChangesNothing)
{
    // The panel holds a valid state in every round, so defaults that stay put show that nothing of
    // the silent, short or key answer was used.
    for (ReplyMode mode : {ReplyMode::Silent, ReplyMode::Short, ReplyMode::Key}) {
        engine.SetMode(mode);
        ListState(0, 15 << 4, 40, 2);
        Quiet([&] { svr.LstInit(); });
        EXPECT_FALSE(svr.m_lstOk) << static_cast<int>(mode);
        EXPECT_EQ(0, svr.m_lstRecs[0]);
        EXPECT_EQ(15, svr.m_lstPageRecs[0]);
    }
}

TEST_F(PanelTest, PagingMovesWithinTheListPages)
{
    // The last page is records / lines per page + 1, with the records capped at 2048: 40 at 15
    // gives 3, 14 gives 1, 15 gives 2, and 60000 at 1 gives 2049. Next after the last page is 0,
    // and back from 0 is the last page.
    struct {
        WORD perPage, recs, page;
        bool next;
        WORD want;
    } cases[] = {
        {15, 40, 0, true, 1},    {15, 40, 2, true, 3},     {15, 40, 3, true, 0},
        {15, 40, 0, false, 3},   {15, 40, 3, false, 2},    {15, 0, 0, true, 1},
        {15, 14, 1, true, 0},    {15, 14, 0, false, 1},    {15, 15, 1, true, 2},
        {1, 60000, 2049, true, 0}, {1, 60000, 0, false, 2049}, {100, 65535, 21, true, 0},
    };
    for (const auto& c : cases) {
        for (int L = 0; L < 3; L++) {
            // Set by hand, so that LstPage works on these values without a read from the panel.
            svr.m_lstOk = true;
            svr.m_lstPageRecs[L] = c.perPage;
            svr.m_lstRecs[L] = c.recs;
            svr.m_lstPage[L] = c.page;
            svr.LstPage(static_cast<BYTE>(L), c.next);
            EXPECT_EQ(c.want, svr.m_lstPage[L]) << c.perPage << " " << c.recs << " " << c.page << " " << c.next;
            EXPECT_EQ(c.want, engine.Word(static_cast<WORD>(0x3D08 + 16 * L)));
        }
    }
}

TEST_F(PanelTest, PagingIsIgnoredUnreadOrWithoutLinesPerPage)
{
    // First the state has not been read, then there are zero lines per page, from which no page
    // count can be had. Neither call may send a frame.
    svr.LstPage(1, 1);
    svr.m_lstOk = true;
    svr.m_lstPageRecs[1] = 0;
    svr.LstPage(1, 1);
    EXPECT_EQ(0, svr.m_lstPage[1]);
    EXPECT_TRUE(engine.Log().empty());
}

TEST_F(PanelTest, ForwardPagingFromZeroVisitsEveryPage)
{
    ListState(1, 15 << 4, 40, 0);
    std::vector<WORD> seen;
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(0, Key(0x00E1, 0x0001));
        seen.push_back(engine.Word(0x3D18));
    }
    // The last page is 40 / 15 + 1 = 3, and the fourth key wraps to 0.
    EXPECT_EQ((std::vector<WORD>{1, 2, 3, 0}), seen);
    EXPECT_EQ(0, Key(0x00E1, 0x0000));
    EXPECT_EQ(3, engine.Word(0x3D18));
}

TEST_F(PanelTest, PagingKeyReadsAStateNotYetRead)
{
    ListState(2, 15 << 4, 40, 2);
    ASSERT_FALSE(svr.m_lstOk);
    Key(0x00E2, 0x0001);
    EXPECT_TRUE(svr.m_lstOk);
    EXPECT_EQ(3, engine.Word(0x3D28));
    // The read comes first in the log, so the page written is based on the panel's 2 and not on
    // the default 0.
    EXPECT_EQ(0x3D00, engine.Log()[0].addr);
}

TEST_F(PanelTest, ConfigurationSavedKeysReloadAndReturnTwo)
{
    for (WORD key : {0x00FF, 0x00F3}) {
        engine.ClearLog();
        EXPECT_EQ(2, Key(key, 0x0001)) << key;
        std::vector<vekpanel::Frame> log = engine.Log();
        // Flag up, forty image reads and flag down are 42 frames at least; the checks below pin
        // the first two and the last.
        ASSERT_GE(log.size(), 42u);
        EXPECT_EQ(0xFF, log.front().addr);
        EXPECT_EQ(1, log.front().Word(0));
        EXPECT_EQ(0x2000, log[1].addr);
        EXPECT_EQ(0xFF, log.back().addr);
        EXPECT_EQ(0, log.back().Word(0));
    }
    // The count starts at 0, as the list state was never read here.
    EXPECT_EQ(2, svr.m_lstRecs[1]) << "two reloads, two lines";
}

TEST_F(PanelTest, OutputKeysSwitchTheOutputAndLog)
{
    // The request is the output number and then its state. Nothing pending afterwards means that
    // it was sent.
    dio.expect("00 01", "");
    EXPECT_EQ(0, Key(0x0D00, 0x0001));
    EXPECT_EQ(0u, dio.pending());
    std::string text = vektest::Gbk("灯具控制 开");
    std::vector<uint8_t> line = engine.Bytes(0x3500, 32);
    EXPECT_EQ(Hex(text), Hex(std::string(line.begin() + 12, line.begin() + 12 + text.size())));
    EXPECT_EQ(1, engine.Word(0x3D17));
    for (const auto& f : engine.Log()) EXPECT_NE(0x0D00, f.addr) << "the panel moved its own icon";

    // Output 2 with value 0x0100: the low byte is 0, so the output is switched off.
    dio.expect("02 00", "");
    Key(0x0D02, 0x0100);  // only the low byte counts
    EXPECT_EQ(0u, dio.pending());
    EXPECT_EQ(2, engine.Word(0x3D17));
}

TEST_F(PanelTest, AirConditionerKeySendsTheRegisterWrite)
{
    struct {
        // The key value becomes the register address: 0x00B9 appears as the bytes 00 B9 of the
        // request.
        WORD value;
        const char* request;
        const char* text;
    } cases[] = {
        {0x00B9, "01 06 00 B9 00 01 99 EF", "空调操作 制冷"},
        {0x00C0, "01 06 00 C0 00 01", "空调操作 自定义"},
    };
    for (const auto& c : cases) {
        vektest::Bytes req = vektest::FromHex(c.request);
        // The first request is written out with its checksum; the second has six bytes and gets
        // its CRC added here.
        if (req.size() == 6) req = vektest::WithModbusCrc(req);
        airc.expect(req, {});
        Key(0x0DA1, c.value);
        EXPECT_EQ(0u, airc.pending()) << c.request;
        std::string text = vektest::Gbk(c.text);
        std::vector<uint8_t> line = engine.Bytes(0x3500, 32);
        EXPECT_EQ(Hex(text), Hex(std::string(line.begin() + 12, line.begin() + 12 + text.size())));
    }
}

TEST_F(PanelTest, OtherFramesAndKeysLeaveNothing)
{
    Key(0x0D10, 0x0001);  // a light of group 1
    Key(0x0123, 0x0001);
    Key(0x00E5, 0x0001);
    // Both frames name 0x00FF with a count of one word, but the first carries one data byte and
    // the second three, where two belong. A proper frame would trigger the reload.
    const char* frames[] = {"A5 5A 05 83 00 FF 01 00", "A5 5A 07 83 00 FF 01 00 01 00", ""};
    for (const char* f : frames) {
        vektest::Bytes b = vektest::FromHex(f);
        FakeSer panel;
        if (!b.empty()) panel.reply(b);
        svr.m_aSer = &panel;
        EXPECT_EQ(0, svr.OnSer());
        EXPECT_TRUE(panel.writes().empty()) << f;
        // Put back before the local panel goes out of scope, or svr would keep a dangling pointer.
        svr.m_aSer = &ser;
    }
    EXPECT_TRUE(dio.writes().empty());
    EXPECT_TRUE(airc.writes().empty());
    // Covers the three keys at the top as well: no line logged, no icon written, no page moved.
    EXPECT_TRUE(engine.Log().empty());
}
