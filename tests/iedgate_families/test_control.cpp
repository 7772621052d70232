// Digital inputs and outputs, the air-conditioner poll, panel keys and the
// remote-control handler, alone and with both threads at work.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "hal_time.h"
#include "model/mms_value_type.h"
#include "wrapper_fixture.h"

using vekfam::BoolOf;
using vekfam::TimeOf;
using vektest::Bytes;
using vektest::FromHex;
using vektest::Gbk;
using vektest::Hex;

namespace {

// Modbus request to slave 1: function 03, two registers from address 0, with the CRC's low byte
// first.
const char POLL[] = "01 03 00 00 00 02 C4 0B";

class Control : public vekfam::WrapperTest {
protected:
    // UpdSer until the air conditioners are polled (every tenth call).
    void PollOnce()
    {
        // The position in the ten-call cycle is unknown here, so the loop ends at the first new
        // write instead of counting calls.
        size_t before = airc.writes().size();
        for (int i = 0; i < 10 && airc.writes().size() == before; i++) w.UpdSer();
        ASSERT_EQ(before + 1, airc.writes().size()) << "no poll within ten calls";
    }
    // The first word is 0 after a good reply and 2 after a bad one. The reply's two registers
    // follow in reverse order: 0258 00FA on the line reads 00FA 0258 here.
    std::string AircWords() const { return panel.DumpWords(0x0700, 3); }
    // Model with a server for the value updates; nothing listens.
    void Serve()
    {
        BuildModel();
        w.iedServer = IedServer_create(w.m_iedModel);
    }
    // Calls the handler directly on the calling thread, with no client involved. The value belongs
    // to v and lives until the handler has returned.
    ControlHandlerResult Operate(DataObject* target, bool on, bool test = false)
    {
        MmsValuePtr v = MmsValue::newBoolean(on);
        return CSvrWrapper::controlHandlerForBinaryOutput(target, v.get(), test);
    }
};

}  // namespace

TEST_F(Control, InputAndOutputBytesAreActiveLow)
{
    // FE has only bit 0 clear, so input 0 is on; the low digit E says the same for output 0.
    dio.reply("FE 0E");
    w.UpdSer();
    EXPECT_EQ((std::vector<BYTE>{1, 0, 0, 0, 0, 0, 0, 0}), std::vector<BYTE>(w.m_stDi, w.m_stDi + 8));
    EXPECT_EQ((std::vector<BYTE>{1, 0, 0, 0}), std::vector<BYTE>(w.m_stDo, w.m_stDo + 4));
    // 7F clears bit 7, so input 7 is on. In F8 the low digit is 1000, so outputs 0 to 2 are on and
    // output 3 is off.
    dio.reply("7F F8");
    w.UpdSer();
    EXPECT_EQ((std::vector<BYTE>{0, 0, 0, 0, 0, 0, 0, 1}), std::vector<BYTE>(w.m_stDi, w.m_stDi + 8));
    EXPECT_EQ((std::vector<BYTE>{1, 1, 1, 0}), std::vector<BYTE>(w.m_stDo, w.m_stDo + 4));
    // A short read keeps the states.
    dio.reply("00");
    w.UpdSer();
    EXPECT_EQ(1, w.m_stDi[7]);
    // Had the short 00 been decoded, all eight inputs would read 1, so input 0 still at 0 shows
    // that it was dropped.
    EXPECT_EQ(0, w.m_stDi[0]);
}

// A bad reply does not keep the last good values: the proper reply comes first and leaves 00FA
// 0258, and each case after it must bring the two values back to 0.
TEST_F(Control, PollReplyIsCheckedBeforeItReachesThePanel)
{
    struct {
        const char* what;
        const char* reply;
        const char* words;
    } cases[] = {
        {"proper reply", "01 03 04 02 58 00 FA FA 1B", "0000 00FA 0258"},
        {"no reply", "", "0002 0000 0000"},
        {"wrong CRC", "01 03 04 02 58 00 FA FA 1C", "0002 0000 0000"},
        {"other slave", "02 03 04 02 58 00 FA", "0002 0000 0000"},
        {"other function", "01 04 04 02 58 00 FA", "0002 0000 0000"},
        {"other byte count", "01 03 02 02 58 00 FA", "0002 0000 0000"},
        {"echo of a command", "01 06 00 B9 00 01 99 EF", "0002 0000 0000"},
    };
    for (const auto& c : cases) {
        Bytes reply = FromHex(c.reply);
        // Replies of seven bytes get their CRC so that only the named field is wrong.
        if (reply.size() == 7) reply = vektest::WithModbusCrc(reply);
        airc.expect(FromHex(POLL), reply);
        // A value that no case expects, so the status word must really be written by each poll.
        panel.SetWord(0x0700, 0x1111);
        PollOnce();
        EXPECT_EQ(c.words, AircWords()) << c.what;
    }
}

// Left in the buffer, the echo would be read as the answer to the poll and rejected for its
// function code, giving status 2 although the right reply follows.
TEST_F(Control, WhatWaitsOnTheLineBeforeThePollIsPurged)
{
    airc.reply("01 06 00 B9 00 01 99 EF");  // the echo of the last command
    airc.expect(POLL, "01 03 04 02 58 00 FA FA 1B");
    int purges = airc.purges();
    PollOnce();
    EXPECT_GT(airc.purges(), purges);
    EXPECT_EQ("0000 00FA 0258", AircWords());
}

TEST_F(Control, KeysSwitchOutputsAndCommandTheAirConditioner)
{
    // A marker value: a key press must not write the icon back, unlike a linkage or a remote
    // operate.
    panel.SetWord(0x0D00, 0x7777);
    panel.InjectKey(0x0D00, 1);
    EXPECT_EQ(0, w.OnSer());
    ASSERT_EQ(1u, dio.writes().size());
    EXPECT_EQ("00 01", Hex(dio.writes()[0]));
    EXPECT_EQ(0x7777, PanelWord(0x0D00)) << "the panel changed its own icon";
    // The key's value becomes the register address: B9 turns into a Modbus write (function 06) of
    // 1 to register 00B9.
    panel.InjectKey(0x0DA1, 0xB9);
    EXPECT_EQ(0, w.OnSer());
    ASSERT_EQ(1u, airc.writes().size());
    EXPECT_EQ("01 06 00 B9 00 01 99 EF", Hex(airc.writes()[0]));
    panel.InjectKey(0x0D10, 1);  // a light of group 1: nothing
    EXPECT_EQ(0, w.OnSer());
    EXPECT_EQ(1u, dio.writes().size());
    std::vector<std::string> lines = LogTexts(1);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(Hex(Gbk(u8"灯具控制 开")), Hex(lines[0]));
    EXPECT_EQ(Hex(Gbk(u8"空调操作 制冷")), Hex(lines[1]));
}

// Both key frames may arrive in a single read. OnSer handles one per call and has to keep the rest
// for the next call.
TEST_F(Control, TwoKeysInOneReadAreHandledInTwoTurns)
{
    panel.InjectKey(0x0D01, 1);
    panel.InjectKey(0x0D02, 0);
    EXPECT_EQ(0, w.OnSer());
    ASSERT_EQ(1u, dio.writes().size()) << "more than one key in a turn";
    EXPECT_EQ("01 01", Hex(dio.writes()[0]));
    EXPECT_EQ(0, w.OnSer());
    ASSERT_EQ(2u, dio.writes().size()) << "the second key was lost";
    EXPECT_EQ("02 00", Hex(dio.writes()[1]));
    ASSERT_EQ(2u, LogTexts(1).size());
    EXPECT_EQ(Hex(Gbk(u8"除湿控制 关")), Hex(LogTexts(1)[1]));
}

TEST_F(Control, RemoteOperateSwitchesTheOutputInTheDigitalIoFile)
{
    vektest::TempDir dir;
    std::string state = dir.file("dio");
    // The mapping must be in place before the port is opened, as it sends VEKI1 to a file that the
    // test can read back.
    vektest::ScopedEnv map("VEKSER_MAP", "VEKI1=file:" + state);
    vektest::SerPlugin ser;
    ISerBase* file = ser.open("VEKI1:", 0x800000);
    ASSERT_NE(nullptr, file);
    w.m_aDio = file;
    Serve();
    ASSERT_NE(nullptr, _ctrlFan);
    // Taken before the operate, as the lower bound for the time stamp it sets.
    uint64_t before = Hal_getTimeInMs();
    EXPECT_EQ(CONTROL_RESULT_OK, Operate(_ctrlFan, true));
    std::ifstream in(state, std::ios::binary);
    char bytes[2] = {};
    in.read(bytes, 2);
    // FD is 1111 1101, so only bit 1 is low. The first byte, the inputs, stays FF.
    EXPECT_EQ("FF FD", Hex(bytes, 2)) << "output 1 is on (active-low)";
    EXPECT_TRUE(BoolOf(w.afan_sC[0]));
    EXPECT_GE(TimeOf(w.afan_tC[0]), before);
    EXPECT_EQ(1, PanelWord(0x0D01));
    ASSERT_EQ(1u, LogTexts(1).size());
    EXPECT_EQ(Hex(Gbk(u8"远程风机控制 开")), Hex(LogTexts(1)[0]));
    EXPECT_EQ(1, w.m_lstRecs[1]);
    w.UpdSer();
    EXPECT_EQ(1, w.m_stDo[1]) << "the next poll reads the output back";
    w.m_aDio = nullptr;  // released with the plug-in
}

TEST_F(Control, OnlyTheFirstLightFanAndDehumidifierAreServed)
{
    Serve();
    // The pump has a control object in the same model, so the refusal comes from the handler and
    // not from a failed lookup.
    DataObject* pump = reinterpret_cast<DataObject*>(
        ModelNode_getChild(reinterpret_cast<ModelNode*>(w.m_lDevice), "pumpGGIO_1_1.SPCSO"));
    ASSERT_NE(nullptr, pump);
    EXPECT_EQ(CONTROL_RESULT_FAILED, Operate(pump, true));
    EXPECT_EQ(CONTROL_RESULT_FAILED, Operate(nullptr, true));
    EXPECT_TRUE(dio.writes().empty());
    EXPECT_EQ(CONTROL_RESULT_OK, Operate(_ctrlLight, true));
    EXPECT_EQ(CONTROL_RESULT_OK, Operate(_ctrlHum, false));
    ASSERT_EQ(2u, dio.writes().size());
    EXPECT_EQ("00 01", Hex(dio.writes()[0]));
    EXPECT_EQ("02 00", Hex(dio.writes()[1]));
    EXPECT_EQ(Hex(Gbk(u8"远程除湿控制 关")), Hex(LogTexts(1).at(1)));
}

// The model is fresh, so stVal false and t 0 are its starting values. Trying both on and off makes
// sure that a refused command touches neither attribute.
TEST_F(Control, TestCommandSwitchesNothingAndIsRefused)
{
    Serve();
    for (DataObject* target : {_ctrlLight, _ctrlFan, _ctrlHum}) {
        ASSERT_NE(nullptr, target);
        ModelNode* node = reinterpret_cast<ModelNode*>(target);
        for (bool on : {true, false}) {
            // The handler prints its arguments to standard output; t=1 there shows that the test
            // flag reached it.
            testing::internal::CaptureStdout();
            ControlHandlerResult r = Operate(target, on, true);
            std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(CONTROL_RESULT_FAILED, r) << node->name;
            std::string line = std::string("xxx control handler called! v=") + (on ? "1" : "0") + " t=1\n";
            EXPECT_NE(std::string::npos, out.find(line)) << out;
            EXPECT_FALSE(BoolOf(vekfam::Attr(node, "stVal"))) << node->parent->name;
            EXPECT_EQ(0u, TimeOf(vekfam::Attr(node, "t"))) << node->parent->name;
        }
    }
    EXPECT_TRUE(dio.writes().empty()) << "a test command switched an output";
    EXPECT_TRUE(panel.Log().empty()) << panel.DumpLog();
    EXPECT_EQ(0, w.m_lstRecs[1]);
    // The same command without Test goes through.
    EXPECT_EQ(CONTROL_RESULT_OK, Operate(_ctrlFan, true));
    // One write in total: the refused commands left nothing behind that goes out later.
    EXPECT_EQ(1u, dio.writes().size());
}

TEST_F(Control, FailedOutputWriteIsAFailedOperate)
{
    Serve();
    // A successful operate first, so that stVal and t hold known values which the failed one must
    // leave alone.
    ASSERT_EQ(CONTROL_RESULT_OK, Operate(_ctrlFan, false));
    uint64_t t = TimeOf(w.afan_tC[0]);
    panel.ClearLog();
    // A marker that is neither on nor off, so any write to the icon would show.
    panel.SetWord(0x0D01, 0x5555);
    dio.failWrite("01 01");
    EXPECT_EQ(CONTROL_RESULT_FAILED, Operate(_ctrlFan, true));
    EXPECT_FALSE(BoolOf(w.afan_sC[0])) << "stVal changed though nothing switched";
    EXPECT_EQ(t, TimeOf(w.afan_tC[0]));
    EXPECT_EQ(0x5555, PanelWord(0x0D01));
    EXPECT_TRUE(LogTexts(1).empty());
}

// Remote operates and panel keys both write to the digital I/O and add lines to list 1, from two
// threads. With 200 of each, exactly 400 writes, 400 lines and a count of 400 must come out.
TEST_F(Control, OperatesAndKeysTogetherKeepFramesAndCountsWhole)
{
    Serve();
    const int kOps = 200;
    std::thread remote([this] {
        for (int i = 0; i < kOps; i++) Operate(_ctrlFan, i % 2 == 0);
    });
    int keys = 0;
    while (keys < kOps) {
        panel.InjectKey(0x0D00, keys % 2);
        w.OnSer();
        w.UpdSer();
        w.UpdIed();
        keys++;
    }
    // The counts are final only once the remote thread has ended.
    remote.join();
    std::vector<std::string> lines = LogTexts(1);
    EXPECT_EQ(static_cast<size_t>(2 * kOps), lines.size());
    EXPECT_EQ(2 * kOps, w.m_lstRecs[1]);
    EXPECT_EQ(2 * kOps, PanelWord(0x3D17)) << "count on the panel differs from the lines it got";
    // Each command is two bytes; frames mixed by the two threads would show up as another length.
    for (const vektest::Bytes& b : dio.writes()) EXPECT_EQ(2u, b.size()) << Hex(b);
    EXPECT_EQ(static_cast<size_t>(2 * kOps), dio.writes().size());
}

// The danger is a state read that takes the count from the panel, is overtaken by a new line from
// the other thread, and then stores the old number. The count would end below 100 + 300 = 400.
TEST_F(Control, ListStateReadWhileOperatesLosesNoCount)
{
    Serve();
    const WORD kRecs = 100;
    panel.SetWord(0x3D15, 15 << 4);  // list 1: 15 lines per page
    panel.SetWord(0x3D17, kRecs);
    // Takes the count of 100 from the panel into m_lstRecs, so both sides start equal.
    w.LstInit();  // as at start-up
    ASSERT_EQ(kRecs, w.m_lstRecs[1]);
    const int kOps = 300;
    std::atomic<bool> done{false};
    std::thread remote([&] {
        for (int i = 0; i < kOps; i++) {
            Operate(_ctrlFan, i % 2 == 0);
            // The pause spreads the operates out, so that many state reads fall between and into
            // them.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        done = true;
    });
    // Paging keys while the state counts as unknown: each reads it again
    // before it pages, as the main loop does.
    int keys = 0;
    while (!done) {
        // Makes the next OnSer read the list state from the panel again, which is the step that
        // has to exclude a concurrent operate.
        w.m_lstOk = false;
        panel.InjectKey(0x00E1, 1);
        w.OnSer();
        keys++;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    remote.join();
    // Without a single key in the loop the test would prove nothing.
    EXPECT_GT(keys, 0);
    EXPECT_EQ(static_cast<size_t>(kOps), LogTexts(1).size());
    EXPECT_EQ(kRecs + kOps, w.m_lstRecs[1]);
    EXPECT_EQ(kRecs + kOps, PanelWord(0x3D17)) << "a line's count was lost to a state read";
}
