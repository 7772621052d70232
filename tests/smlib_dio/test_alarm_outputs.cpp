// The alarm relay output (ioctl through the recording hook, its status byte
// in tbDio) and the serial display's frames and class-wide channel; the
// manager serves every digital and display type.
#include <gtest/gtest.h>

#include <cstring>

#include "SMAlmDiwen.h"
#include "SMAlmDo.h"
#include "SMIoctl.h"
#include "SMManager_qrix.h"
#include "dio_fixture.h"

using feeders::Item;
using vektest::FakeSer;
using vektest::Gbk;
using vektest::Hex;

namespace {

// The recording hook for the lifetime of the object.
class IoctlHook {
public:
    // Clearing before installing gives each object an empty recording, so a hook made inside a
    // loop sees only its own case's calls. The argument becomes what the recorded ioctl returns.
    explicit IoctlHook(int result = 0) {
        SMIoctlClear(result);
        SMSetIoctl(SMIoctlRecord);
    }
    ~IoctlHook() { SMSetIoctl(nullptr); }
    std::string Calls() const {
        // Room for eight calls. The loop is bounded by both the reported count and the array, and
        // each call is written as fd,request,arg with a blank between calls.
        tagSMIoctlCall calls[8];
        const int n = SMIoctlRecorded(calls, 8);
        std::string s;
        for (int i = 0; i < n && i < 8; i++)
            s += (i ? " " : "") + std::to_string(calls[i].fd) + "," +
                 std::to_string(calls[i].request) + "," + std::to_string(calls[i].arg);
        return s;
    }
};

class AlmDo : public dio::DioDb<CSMAlmDo> {
protected:
    // SID 20 and type 0xA02, which the rows below show as 2562 with group 2560 (0xA00).
    AlmDo() : DioDb(20, 0xA02) {}
};

}  // namespace

// The request is the command less 10, so 11 switches on with 1 and 10 switches off with 0. The
// argument is 15 + Param1 from 2 upwards (3 gives 18, 2 gives 17), 1 for 1, and 0 for zero,
// negative or no record.
TEST_F(AlmDo, RelayCommandsReachIoctlWithTheChannelOfParam1) {
    FakeSer ser;
    ser.setFd(9);
    struct Case {
        const char* name;
        bool record;
        int param1;
        int cmd;
        const char* call;
    } cases[] = {
        {"Param1 3, on", true, 3, 11, "9,1,18"},
        {"Param1 2, off", true, 2, 10, "9,0,17"},
        {"Param1 1", true, 1, 11, "9,1,1"},
        {"Param1 0", true, 0, 11, "9,1,0"},
        {"Param1 negative", true, -4, 10, "9,0,0"},
        {"no record", false, 3, 10, "9,0,0"},
    };
    for (const Case& c : cases) {
        IoctlHook hook;
        item.Param1 = c.param1;
        // Param1 is still 3 in the last case, so the expected argument 0 shows that a null record
        // also drops the one given before.
        sm.DoItem(c.record ? &item : nullptr, 0);
        EXPECT_EQ(0, sm.DoFunc(&ser, 1, c.cmd, nullptr, 0)) << c.name;
        EXPECT_EQ(c.call, hook.Calls()) << c.name;
    }
    sm.DoItem(&item, 0);
    // The three-argument DoFunc has no channel parameter and uses the record's pSer, so this must
    // be set before the call below.
    item.pSer = &ser;
    item.Param1 = 3;
    IoctlHook failing(-1);
    EXPECT_EQ(-1, sm.DoFunc(11, nullptr, 0)) << "ioctl's result, through the record's channel";
    EXPECT_EQ("9,1,18", failing.Calls());
}

// A FakeSer has no descriptor until setFd is called. One hook spans all three calls, so the empty
// list at the end covers them together.
TEST_F(AlmDo, NoIoctlWithoutDescriptorOrForOtherCommands) {
    IoctlHook hook;
    FakeSer ser;
    EXPECT_EQ(0, sm.DoFunc(&ser, 1, 11, nullptr, 0)) << "GetFd -1";
    ser.setFd(9);
    EXPECT_EQ(0, sm.DoFunc(&ser, 1, 12, nullptr, 0)) << "cmd 12";
    EXPECT_EQ(0, sm.DoFunc(nullptr, 1, 11, nullptr, 0)) << "no channel";
    EXPECT_EQ("", hook.Calls());
}

TEST_F(AlmDo, StatusByteToRowAndHistory) {
    EXPECT_EQ(Gbk("2562|2560|报警输出 VEK-ALMDO6|报警输出,一般为内置DO"),
              feeders::Joined(fx.dbRows("select Type,GrpType,Name,Remark from tbSMType")));
    EXPECT_EQ(Gbk("1|D01|输出状态|0|整体状态,按位"),
              feeders::Joined(fx.dbRows("select Fld,Name,Note,ChkKind,MinNote from tbSMDef")));
    EXPECT_EQ(1, sm.GetMask());
    EXPECT_EQ(nullptr, sm.Data());
    FakeSer ser;
    ser.reply("05");
    ASSERT_EQ(1, sm.DataGet(&ser, 1, 0));
    // The status byte is not split in the values: index 0 and index 1 both return the whole 5, and
    // index 2 is out of range. Only the row has single bits.
    EXPECT_EQ(5, sm.DataVal(0));
    EXPECT_EQ(5, sm.DataVal(1));
    EXPECT_EQ(-1, sm.DataVal(2));
    EXPECT_EQ(0, sm.DataGet(&ser, 1, 0)) << "nothing read";
    int bits[1] = {0};
    // The SID argument is -1, yet the row and history carry 20 from the record. The byte 5 is
    // binary 101, so D01 and D03 become 1, the other columns up to D08 become 0, and D09 stays
    // empty.
    ASSERT_EQ(1, sm.DataUpd(0, bits, nullptr, -1, fx.his()));
    EXPECT_EQ("0|5|1|0|1|0|0|0|0|0|", Row("State,Dio,D01,D02,D03,D04,D05,D06,D07,D08,D09", "tbDio"));
    // Null bits stand for a failed poll: State becomes 2, while Dio and the bit columns keep the
    // last byte read.
    ASSERT_EQ(1, sm.DataUpd(0, nullptr, nullptr, -1, fx.his()));
    EXPECT_EQ("2|5|1", Row("State,Dio,D01", "tbDio")) << "the byte is kept";
    EXPECT_EQ("20|2|5|1|1", LastHis("SID,State,Dio,D01,D03", "tbDio"));
    EXPECT_EQ("-1", SubSysState()) << "no device state";
    EXPECT_EQ("", Brief()) << "no status text";
}

TEST(AlmDoDb, ChkDbNeedsTheCurrentDatabase) {
    vektest::SqliteFixture fx;
    CSMAlmDo sm;
    sm.SetDb(fx.his(), 1);
    // A history database alone is not enough; without the current one the check returns 0.
    EXPECT_EQ(0, sm.ChkDb(nullptr));
}

TEST(Diwen, FramesOfTheThreeCommands) {
    CSMAlmDiwen sm;
    tagSMItem item = Item(30, 0xB01);
    sm.DoItem(&item, 0);
    const DIWEN_RTC_DATA rtc = {{0x24, 0x05, 0x17, 0x05, 0x10, 0x30, 0x00}};
    struct Case {
        const char* name;
        int mode;
        int cmd;
        void* data;
        int len;
        const char* frame;
    } cases[] = {
        {"variable", 0, 1, reinterpret_cast<void*>(0x1000), 7, "A5 5A 05 82 10 00 00 07"},
        {"page, Mode 1", 1, 3, nullptr, 2, "5A A5 04 80 03 00 02"},
        {"clock", 0, 2, const_cast<DIWEN_RTC_DATA*>(&rtc), 7,
         "A5 5A 0A 80 1F 5A 24 05 17 05 10 30 00"},
        {"variable, wide arguments", 0, 1, reinterpret_cast<void*>(0x51234), 0x10008,
         "A5 5A 05 82 12 34 00 08"},
    };
    for (const Case& c : cases) {
        FakeSer ser;
        // Mode changes after the single DoItem call and still takes effect, so the driver works on
        // this record and not on a copy. The record has to outlive its use.
        item.Mode = c.mode;
        EXPECT_EQ(1, sm.DoFunc(&ser, 1, c.cmd, c.data, c.len)) << c.name;
        EXPECT_EQ(c.frame, Hex(ser.written())) << c.name;
    }
    EXPECT_EQ(0, sm.DataVal(5));
    EXPECT_EQ(0, sm.DataSize());
    EXPECT_EQ(1, sm.DataUpd(0, nullptr, nullptr, 30, nullptr));
}

TEST(Diwen, FailuresAndTheClassWideChannel) {
    // The handler is a static member shared by the whole class. DoFunc replaces it with any open
    // port it is given, even when the command itself then fails.
    CSMAlmDiwen sm;
    FakeSer p, q;
    EXPECT_EQ(0, sm.DoFunc(&p, 1, 4, nullptr, 0)) << "cmd 4";
    EXPECT_EQ(&p, CSMAlmDiwen::m_pHandler) << "the handler changes all the same";
    EXPECT_EQ(0, sm.DoFunc(&p, 1, 2, nullptr, 7)) << "clock without data";
    EXPECT_TRUE(p.writes().empty());
    EXPECT_EQ(1, sm.DoFunc(&q, 1, 3, nullptr, 1));
    EXPECT_EQ(&q, CSMAlmDiwen::m_pHandler);
    EXPECT_EQ(0, p.closes()) << "channels are the host's; P stays open";
    EXPECT_TRUE(p.IsOpen());
    FakeSer closed;
    closed.setOpen(false);
    EXPECT_EQ(0, sm.DoFunc(&closed, 1, 3, nullptr, 1));
    EXPECT_EQ(&q, CSMAlmDiwen::m_pHandler) << "a closed port changes nothing";
    // Only three of the seven frame bytes are accepted, which must count as a failure and not as a
    // partial success.
    q.failWrite("A5 5A 04 80 03 00 01", 3);
    EXPECT_EQ(0, sm.DoFunc(&q, 1, 3, nullptr, 1)) << "short write";
    EXPECT_EQ(1, sm.DataGet(&q, 1, 0));
    EXPECT_EQ(0, sm.DataGet(&closed, 1, 0));
    // The driver's init reopens the current handler, and returns 0 when there is none.
    q.Close();
    EXPECT_EQ(1, CSMAlmDiwen::diwen_init());
    EXPECT_TRUE(q.IsOpen());
    // This also drops the static pointer to q, which is a local and would otherwise dangle after
    // the test.
    CSMAlmDiwen::InitHandler(nullptr);
    EXPECT_EQ(0, CSMAlmDiwen::diwen_init());
    CSMAlmDiwen* own = CSMAlmDiwen::GetInstance();
    EXPECT_EQ(own, CSMAlmDiwen::GetInstance());
    CSMAlmDiwen::FreeInstance();
    EXPECT_EQ(nullptr, CSMAlmDiwen::m_pInstance);
}

TEST(DioRegistry, ManagerServesTheDigitalAndDisplayTypes) {
    // The type asked for may differ from the type served: 0x901 gets the driver of 0x900, while
    // 0x902 and 0x903 have their own.
    struct Case {
        int asked;
        int type;
        const char* note;
        int values;
        int mask;
    } cases[] = {
        {0x900, 0x900, "DI-2416", 11, 0x24},       {0x901, 0x900, "DI-2416", 11, 0x24},
        {0x902, 0x902, "VEK-FD220", 2, 0x20},      {0x903, 0x903, "VEK-PD220-6", 13, 0x2A},
        {0xA02, 0xA02, "VEK-ALMDO6", 1, 1},        {0xB01, 0xB01, "VEK-Diwen", 0, 0},
    };
    CSMManager* manager = CSMManager::GetInstance();
    for (const Case& c : cases) {
        ISMBase* sm = manager->GetSM(c.asked);
        ASSERT_NE(nullptr, sm) << c.asked;
        EXPECT_EQ(c.type, sm->GetType());
        EXPECT_STREQ(c.note, sm->GetNote());
        EXPECT_EQ(c.values, sm->DataSize());
        EXPECT_EQ(c.mask, sm->GetMask());
    }
    // An unlisted 0x9xx type shares the very object of 0x900, but the 0xBxx range has no such
    // fallback.
    EXPECT_EQ(manager->GetSM(0x900), manager->GetSM(0x9FF));
    EXPECT_EQ(nullptr, manager->GetSM(0xB02));
    CSMManager::FreeInstance();
}
