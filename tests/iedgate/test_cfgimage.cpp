// Reading the configuration image from the panel and applying it.
#include <gtest/gtest.h>

#include <cstring>

#include "CfgImage.h"
#include "PanelMap.h"
#include "SvrWrapper.h"
#include "panel_engine.h"
#include "panel_image.h"
#include "panel_ser.h"
#include "vektest.h"

using vekpanel::PanelEngine;
using vekpanel::PanelSer;
using vekpanel::ReplyMode;
using vektest::Hex;

namespace {

typedef vekroom::PanelImage Image;

// The wrapper with an in-process panel in place of the panel channel.
class CfgLoadTest : public ::testing::Test {
protected:
    // The wrapper only borrows ser, which belongs to the fixture. The destructor takes the pointer
    // back before any member is destroyed.
    CfgLoadTest() : ser(engine) { svr.m_aSer = &ser; }
    ~CfgLoadTest() override { svr.m_aSer = nullptr; }

    // Call this before Load(). Since the filler 0x1111 is neither a show nor a hide value, an
    // expected word that the load forgot to write fails its comparison.
    void Panel(const Image& img)
    {
        // Every word the load may write starts at a value it never writes.
        for (WORD a : {0x0800, 0x0D00, 0x4000, 0x5000, 0x6000})
            for (int i = 0; i < 0x800; i++) engine.SetWord(static_cast<WORD>(a + i), 0x1111);
        engine.SetBytes(PNL_CFG_IMAGE, img.b);
    }
    // iOnSer is 0 for the load at start-up and 1 for the one after the save key, which also adds
    // an operation line.
    std::string Load(int iOnSer)
    {
        testing::internal::CaptureStdout();
        svr.CfgLoad(iOnSer);
        return testing::internal::GetCapturedStdout();
    }
    // Frames of the load other than the image reads.
    std::vector<vekpanel::Frame> Writes() const
    {
        std::vector<vekpanel::Frame> w;
        for (const auto& f : engine.Log())
            if (f.cmd == 0x82) w.push_back(f);
        return w;
    }

    PanelEngine engine;
    PanelSer ser;
    CSvrWrapper svr;
};

}  // namespace

// 40 blocks of 32 words are 1280 words, or 2560 bytes, the size of PanelImage. Addresses count
// words, so they advance by 32 per block and the last read is at 0x24E0.
TEST_F(CfgLoadTest, ReadsFortyBlocksOfThirtyTwoWords)
{
    Panel(Image());
    Load(0);
    std::vector<vekpanel::Frame> reads;
    for (const auto& f : engine.Log())
        if (f.cmd == 0x83) reads.push_back(f);
    ASSERT_EQ(40u, reads.size());
    for (size_t i = 0; i < reads.size(); i++) {
        EXPECT_EQ(0x2000 + 32 * i, reads[i].addr);
        EXPECT_EQ(32, reads[i].data[0]);
    }
    EXPECT_TRUE(svr.m_bCfg);
    // Clearing the saved flag has to be the very last frame, after all display words are written.
    const vekpanel::Frame last = engine.Log().back();
    EXPECT_EQ(0x82, last.cmd);
    EXPECT_EQ(PNL_CFG_SAVED, last.addr);
    EXPECT_EQ(0, last.Word(0));
}

TEST_F(CfgLoadTest, FlagsAndGroupCountsShowAndHideThePanelElements)
{
    Image img;
    img.Device(0x00, "机房温湿度", 0x07).Device(0x13, "人体1", 0x01).Device(0x53, "变压器", 0x00);
    // Group 1 takes entries 4 to 7 of m_aCfgC, so 2, 0, 1, 3 land there, while the empty records
    // of the other groups replace their defaults with 0.
    img.Group(1, 2, 0, 1, 3);
    Panel(img);
    std::string out = Load(0);

    EXPECT_EQ(7, svr.m_aCfgM[0x00]);
    EXPECT_EQ(1, svr.m_aCfgM[0x13]);
    EXPECT_EQ(0, svr.m_aCfgM[0x10]) << "the default presence detector is dropped";
    EXPECT_EQ(0, svr.m_aCfgM[0x53]);
    EXPECT_EQ(1, svr.m_aCfgM[0x80]) << "slots beyond the records keep their defaults";
    const BYTE counts[16] = {0, 0, 0, 0, 2, 0, 1, 3};
    EXPECT_EQ(Hex(counts, 16), Hex(svr.m_aCfgC, 16));

    // A slot s has its icon words at 0x6000 + s and 0x0800 + s, 0 for shown and 0xFF for hidden,
    // and a word at 0x5008 + 16 * s that is 14 or 0; slot 0x13 thus gives 0x5138. In the group
    // icons, kind t at position k of group g is at 0x0D00 + 16 * g + 3 * k + t, 0 for shown and 16
    // for hidden: the second light of group 1 is 0x0D13. Air conditioner k of group g is slot 0x70
    // + 4 * g + k.
    const struct {
        WORD addr, value;
    } words[] = {
        // slot 0 shown, with its two displays
        {0x6000, 0}, {0x0800, 0}, {0x5008, 14}, {0x4000, 0x400E}, {0x4010, 0x401E},
        // presence detector 3 shown, presence detector 0 hidden
        {0x6013, 0}, {0x0813, 0}, {0x5138, 14}, {0x6010, 0xFF}, {0x0810, 0xFF}, {0x5108, 0},
        // transformer unit 3 hidden
        {0x6053, 0xFF}, {0x0853, 0xFF}, {0x5538, 0}, {0x4890, 0xFF00}, {0x48A0, 0xFF10}, {0x48B0, 0xFF20},
        // group 1: two lights, no fan, one dehumidifier
        {0x0D10, 0}, {0x0D13, 0}, {0x0D16, 16}, {0x0D19, 16},
        {0x0D11, 16}, {0x0D14, 16}, {0x0D17, 16}, {0x0D1A, 16},
        {0x0D12, 0}, {0x0D15, 16}, {0x0D18, 16}, {0x0D1B, 16},
        // group 1: air conditioners 4, 5, 6 shown, 7 hidden
        {0x6074, 0}, {0x5748, 14}, {0x4480, 0x448E}, {0x4490, 0x449E},
        {0x6075, 0}, {0x6076, 0}, {0x6077, 0xFF}, {0x0877, 0xFF}, {0x5778, 0}, {0x44E0, 0xFF00},
        // group 0 is empty now
        {0x0D00, 16}, {0x0D01, 16}, {0x0D02, 16}, {0x6070, 0xFF},
    };
    for (const auto& w : words) EXPECT_EQ(w.value, engine.Word(w.addr)) << std::hex << w.addr;

    EXPECT_NE(std::string::npos, out.find("CfgRead: 0xa00\n")) << out;
    EXPECT_NE(std::string::npos, out.find(vektest::Gbk("机房温湿度") + " 7\n")) << out;
    EXPECT_NE(std::string::npos, out.find(vektest::Gbk("人体1") + " 1\n")) << out;
    EXPECT_EQ(std::string::npos, out.find(vektest::Gbk("变压器"))) << "flags 0 print nothing";
    EXPECT_NE(std::string::npos, out.find("0x900+C: 0 0 0 0\n0x920+C: 2 0 1 3\n")) << out;
    EXPECT_EQ(svr.m_lstRecs[1], 0) << "a start-up load logs nothing";
}

TEST_F(CfgLoadTest, SaveKeyLoadAddsTheOperationLine)
{
    Panel(Image());
    // Starting at 6 shows that the load continues the running number: 7 is expected at 0x3D17
    // below.
    svr.m_lstRecs[1] = 6;
    Load(1);
    std::vector<uint8_t> line = engine.Bytes(0x3500, 32);
    std::string text = vektest::Gbk("配置保存应用");
    // The text field starts at byte 12 of the 32-byte line and is 20 bytes long. The six
    // characters take 12 bytes in GBK, so eight zero bytes must follow.
    EXPECT_EQ(Hex(text + std::string(20 - text.size(), '\0')), Hex(std::string(line.begin() + 12, line.end())));
    EXPECT_EQ(7, engine.Word(0x3D17));
    EXPECT_EQ(0, engine.Word(PNL_CFG_SAVED));
}

TEST_F(CfgLoadTest, ANameOfFourteenBytesIsPrintedWithoutRunningOn)
{
    Image img;
    img.Device(0x01, "一二三四五六七八", 0x01);  // 16 bytes, cut to 14
    // The name fills bytes 0 to 13 without a terminator and the flags are in byte 15. Printing
    // that ran on to a zero byte would show the Z from byte 14.
    img.b[CFG_DEVICE_RECS + 16 + 14] = 'Z';      // the unused byte after the name
    Panel(img);
    std::string out = Load(0);
    EXPECT_NE(std::string::npos, out.find(vektest::Gbk("一二三四五六七") + " 1\n")) << out;
    EXPECT_EQ(14, CfgNameLen(&img.b[CFG_DEVICE_RECS + 16]));
}

TEST_F(CfgLoadTest, CountsAboveFourAreTakenAsFour)
{
    Image img;
    img.Group(2, 9, 5, 200, 255);
    Panel(img);
    Load(0);
    // Group 2 owns entries 8 to 11. All four counts are above the limit, from 5, just over it, to
    // 255, the largest a byte can hold.
    const BYTE counts[16] = {0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4};
    EXPECT_EQ(Hex(counts, 16), Hex(svr.m_aCfgC, 16));
    // With four taken as the count, all positions must be shown: lights at 0x0D20, 0x0D23, 0x0D26
    // and 0x0D29, air conditioners in slots 0x78 to 0x7B.
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(0, engine.Word(static_cast<WORD>(0x0D20 + 3 * k)));
        EXPECT_EQ(0, engine.Word(static_cast<WORD>(0x6078 + k)));
    }
}

// Whatever the panel holds, the load writes only where device slots, icons
// and displays live, and the counts stay within a group's four positions.
TEST_F(CfgLoadTest, AnyImageIsAppliedWithinTheTableBounds)
{
    for (uint8_t fill : {0xFF, 0x80, 0x5A}) {
        Image img;
        // 37 is odd, so i * 37 runs through all 256 byte values in every 256 bytes; the fill value
        // changes which byte lands where.
        for (size_t i = 0; i < img.b.size(); i++) img.b[i] = static_cast<uint8_t>(fill ^ (i * 37));
        Panel(img);
        // The engine is shared by the three rounds, so the frames of the round before are dropped
        // here.
        engine.ClearLog();
        Load(0);
        for (int j = 0; j < 16; j++) EXPECT_LE(svr.m_aCfgC[j], 4) << j;
        // Slots beyond the device records are not covered by the image and must keep their
        // defaults: 1 for the first slot of each sixteen, 0 for the others.
        for (int s = CFG_DEVICE_SLOTS; s < CFG_SLOTS; s++) EXPECT_EQ(s % 16 == 0 ? 1 : 0, svr.m_aCfgM[s]) << s;
        for (const auto& f : Writes()) {
            WORD a = f.addr;
            // The ranges follow from the largest slot and group: slot 0x7F gives 0x087F, 0x607F
            // and 0x57F8, and the last icon of group 3 is 0x0D30 + 9 + 2 = 0x0D3B.
            bool known = a == PNL_CFG_SAVED || (a >= 0x0800 && a < 0x0880) || (a >= 0x0D00 && a < 0x0D3C) ||
                         (a >= 0x4000 && a < 0x4B00) || (a >= 0x5008 && a <= 0x57F8 && (a & 0xF) == 8) ||
                         (a >= 0x6000 && a < 0x6080);
            EXPECT_TRUE(known) << std::hex << a;
        }
    }
}

// A panel that stops answering properly after five blocks: the five blocks
// are in the image, the rest of the image is untouched, nothing is applied.
TEST_F(CfgLoadTest, ABadAnswerEndsTheLoadWithoutCorruptingTheImage)
{
    for (ReplyMode mode : {ReplyMode::Silent, ReplyMode::Short, ReplyMode::Key}) {
        class FailingAfter : public PanelSer {
        public:
            FailingAfter(PanelEngine& e, ReplyMode m) : PanelSer(e), m_mode(m) {}
            int Write(const unsigned char* buf, int len) override
            {
                // Image reads are recognised as 7-byte frames with command 0x83. The mode changes
                // before the sixth is passed on, so that read is already answered badly and
                // exactly five blocks arrive.
                if (len == 7 && buf[3] == 0x83 && ++m_reads == 6) Engine().SetMode(m_mode);
                return PanelSer::Write(buf, len);
            }

        private:
            ReplyMode m_mode;
            int m_reads = 0;
        } bad(engine, mode);
        // The round before left the shared engine in its failing mode.
        engine.SetMode(ReplyMode::Normal);
        Image img;
        img.Device(0x00, "a", 0x07);
        // Five blocks of 64 bytes end at 320, before the device records at 0x200. The flags 7 of
        // slot 0 are therefore never received, and m_aCfgM[0] must stay at its default of 1.
        for (int i = 0; i < 5 * 64; i++) img.b[i] = static_cast<uint8_t>(i);
        Panel(img);
        // The filler makes visible any byte written behind the 320 received ones.
        std::memset(svr.m_aCfg, 0xEE, sizeof svr.m_aCfg);
        svr.m_aSer = &bad;
        std::string out = Load(1);
        // bad lives only for this round, so the wrapper gets the fixture's channel back before it
        // goes away.
        svr.m_aSer = &ser;

        EXPECT_FALSE(svr.m_bCfg);
        EXPECT_NE(std::string::npos, out.find("CfgRead: 0x140\n")) << out;
        EXPECT_EQ(Hex(img.b.data(), 320), Hex(svr.m_aCfg, 320));
        std::vector<uint8_t> untouched(sizeof svr.m_aCfg - 320, 0xEE);
        EXPECT_EQ(Hex(untouched), Hex(svr.m_aCfg + 320, untouched.size())) << static_cast<int>(mode);
        EXPECT_EQ(1, svr.m_aCfgM[0]) << "flags stay at their defaults";
        EXPECT_EQ(1, svr.m_aCfgC[0]);
        EXPECT_EQ(0, svr.m_lstRecs[1]) << "no log line for an incomplete load";
        EXPECT_EQ(0, engine.Word(PNL_CFG_SAVED));
    }
}

TEST_F(CfgLoadTest, SilentPanelKeepsTheDefaults)
{
    engine.SetMode(ReplyMode::Silent);
    // The flag starts at 1, so reading 0 afterwards proves that it is cleared even when nothing
    // could be loaded.
    engine.SetWord(PNL_CFG_SAVED, 1);
    std::string out = Load(1);
    EXPECT_NE(std::string::npos, out.find("CfgRead: 0x0\n")) << out;
    EXPECT_FALSE(svr.m_bCfg);
    for (int k = 0; k < 16; k++) EXPECT_EQ(1, svr.m_aCfgM[16 * k]);
    EXPECT_EQ(0, engine.Word(PNL_CFG_SAVED));
    // The load must give up after the first unanswered read instead of trying the other 39 blocks.
    EXPECT_EQ(2u, engine.Log().size()) << "one read, then the flag";
}

// An answer of the right form is accepted whatever its content, so the load counts as complete;
// the limit of four per count still has to hold.
TEST_F(CfgLoadTest, GarbageOfTheRightLengthIsTakenAsTheImage)
{
    engine.SetMode(ReplyMode::Garbage);
    Load(0);
    EXPECT_TRUE(svr.m_bCfg);
    for (int j = 0; j < 16; j++) EXPECT_LE(svr.m_aCfgC[j], 4);
}
