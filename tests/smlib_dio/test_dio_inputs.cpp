// The digital-input base and the built-in inputs: channel names, channel
// states and the channel status text, the .D and .N keys, the two-byte
// channel source, the GPIO source through its file emulation, and the row.
#include <gtest/gtest.h>

#include <cstring>

#include "SMDio.h"
#include "dio_fixture.h"

using feeders::Item;
using vektest::FakeSer;
using vektest::Gbk;
using vektest::Hex;

namespace {

class DioInputs : public dio::DioDb<CSMDio> {
protected:
    // SID 12 and type 0x900, which is the 2304 written into the SQL below.
    DioInputs() : DioDb(12, 0x900) {}

    // Adds a channel name to tbSMDef (type-wide, SID 0) or tbSMDefVal (per device). The driver
    // does not see it until RegDb is called again.
    void Name(const std::string& table, int sid, int fld, const std::string& name) {
        std::string quoted;
        // Quotes are doubled for SQL after the conversion to GBK. Going byte by byte is correct
        // here because 0x27 cannot be the trail byte of a GBK character.
        for (char ch : Gbk(name)) quoted += ch == '\'' ? "''" : std::string(1, ch);
        ASSERT_EQ(0, fx.db()->Exec(("insert into " + table + "(Type,SID,Fld,ANote) values(2304," +
                                    std::to_string(sid) + "," + std::to_string(fld) + ",'" +
                                    quoted + "')")
                                       .c_str()));
    }
    std::string Brief() { return fx.dbStr("select Brief from tbSMBrief where SID=12"); }
};

// Reads m_aVal directly, because DataVal refuses indexes beyond DataSize and would hide output 4
// at index 12.
std::string Vals(CSMDioBase& sm, int from, int to) {
    std::string s;
    for (int n = from; n <= to; n++) s += (n > from ? "," : "") + std::to_string(sm.m_aVal[n]);
    return s;
}

}  // namespace

TEST_F(DioInputs, RegistersTypeRowSixteenDefinitionsAndTable) {
    EXPECT_EQ(Gbk("2304|2304|开关量 DI-2416|开关量输入,内置"),
              feeders::Joined(fx.dbRows("select Type,GrpType,Name,Remark from tbSMType")));
    EXPECT_EQ(16, fx.dbInt("select count(*) from tbSMDef where Type=2304"));
    // Descending order with a limit of one picks the last definition, channel 16.
    EXPECT_EQ(Gbk("2304|0|16|D16|1|开关量16|0|1|1|0|拉低触发报警|0||0|"),
              feeders::Joined(fx.dbRows(std::string(feeders::kDefCols) + " desc limit 1")));
    EXPECT_EQ(0x24, sm.GetMask());
    EXPECT_EQ(33, fx.hisInt("select count(*) from pragma_table_info('tbDio')") - 8);
    // Sixteen channel rows and the device row, each once however often.
    ASSERT_EQ(0, HostDigitalRows(fx.db(), 12, 0x900));
    EXPECT_EQ(17, fx.dbInt("select count(*) from tbSubSysDetail where sid=12"));
}

// The lookup goes from the device's own name to the type-wide name and then to the default "DI n".
// Device 12 has its own name for channel 3, while devices 5 and 0 get the type-wide one.
TEST_F(DioInputs, ChannelNamesTypeWideThenPerDevice) {
    Name("tbSMDef", 0, 3, "门磁");
    Name("tbSMDefVal", 12, 3, "后门");
    Name("tbSMDefVal", 12, 4, "");  // an empty name adds nothing
    sm.RegDb(fx.db(), 0);
    EXPECT_EQ(Gbk("后门"), sm.GetNoteX(3, 12));
    EXPECT_EQ(Gbk("门磁"), sm.GetNoteX(3, 5));
    EXPECT_EQ(Gbk("门磁"), sm.GetNoteX(3, 0));
    EXPECT_EQ("DI 4", sm.GetNoteX(4, 12));
    // Reloading from an emptied table does not clear names already loaded, so a removed name lasts
    // as long as the driver object.
    fx.db()->Exec("delete from tbSMDefVal");
    sm.RegDb(fx.db(), 0);
    EXPECT_EQ(Gbk("后门"), sm.GetNoteX(3, 12)) << "names stay until replaced";
}

TEST_F(DioInputs, ChannelStatesAndStatusText) {
    // The alarm flag decides whether the bits count: 0b101 marks channels 1 and 3 with flag 1, but
    // the same bits with flag 0 leave every channel normal. Null bits give state 2. Channels 9 to
    // 16 keep -1 since only eight are handled by default.
    struct Case {
        const char* name;
        int flags;
        bool bits;
        const char* states;
        const char* text;
    } cases[] = {
        {"device in alarm: channels 1, 3", 1, true, "1:1 2:0 3:1 4:0 5:0 6:0 7:0 8:0",
         "DI 1:告警 DI 3:告警 (其他正常)"},
        {"device normal: no channel listed", 0, true, "1:0 2:0 3:0 4:0 5:0 6:0 7:0 8:0",
         "(全部正常)"},
        {"no data", 0, false, "1:2 2:2 3:2 4:2 5:2 6:2 7:2 8:2", "(故障)"},
    };
    for (const Case& c : cases) {
        int bits[1] = {0b101};
        ASSERT_EQ(1, sm.DataUpd(c.flags, c.bits ? bits : nullptr, nullptr, 12, fx.his())) << c.name;
        EXPECT_EQ(std::string(c.states) + " 9:-1 10:-1 11:-1 12:-1 13:-1 14:-1 15:-1 16:-1",
                  ChannelStates())
            << c.name;
        // Comparing as hex keeps a failure message readable, since the GBK bytes are not valid
        // UTF-8.
        EXPECT_EQ(Hex(Gbk(c.text)), Hex(Brief())) << c.name;
    }
}

// Channels above m_nAlmChan count as outputs. Bit 10 is channel 11, above the limit of 10, so its
// text says closed and not alarm.
TEST_F(DioInputs, OutputChannelsAreListedClosed) {
    sm.m_nChan = 12;
    sm.m_nAlmChan = 10;
    int bits[1] = {1 << 10};
    sm.UpdSt(1, bits, 12);
    EXPECT_EQ(Hex(Gbk("DI 11:关闭 (其他正常)")), Hex(Brief()));
}

TEST_F(DioInputs, RowKeyingByDetailModeAndDeviceRowByDetailDev) {
    // A row keyed by SIDD only (another subsystem's numbering) and one keyed
    // by sid and type: DetailMode picks which the channel states reach.
    fx.db()->Exec("delete from tbSubSysDetail where Fld>0");
    fx.db()->Exec("insert into tbSubSysDetail(sid,type,Fld,SIDD,State) values"
                  "(99,0,1,12,-1),(12,2304,1,0,-1)");
    // With DetailMode and DetailDev at their defaults the state goes to the row whose SIDD is 12,
    // although its sid is 99. The device row and the row keyed by sid stay at -1.
    int bits[1] = {1};
    sm.UpdSt(1, bits, 12);
    EXPECT_EQ("-1|1|-1", feeders::Joined(fx.dbRows(
                             "select (select State from tbSubSysDetail where type=2304 and Fld=0),"
                             "(select State from tbSubSysDetail where sid=99),"
                             "(select State from tbSubSysDetail where sid=12 and Fld=1)")));
    // Mode 2 switches to the row keyed by sid and type, and DetailDev lets the device row be
    // written too. The flag is now 0, so both become 0, while the SIDD row keeps its 1 because it
    // is no longer addressed.
    item.DetailMode = 2;
    item.DetailDev = 1;
    sm.UpdSt(0, bits, 12);
    EXPECT_EQ("0|1|0", feeders::Joined(fx.dbRows(
                           "select (select State from tbSubSysDetail where type=2304 and Fld=0),"
                           "(select State from tbSubSysDetail where sid=99),"
                           "(select State from tbSubSysDetail where sid=12 and Fld=1)")));
}

TEST_F(DioInputs, LongOrQuotedNamesNeverOverflowTheText) {
    // Sixteen names of 100 GBK characters each: 3200 bytes of names.
    std::string longName;
    for (int i = 0; i < 100; i++) longName += "长";
    for (int n = 1; n <= 16; n++) Name("tbSMDef", 0, n, longName);
    Name("tbSMDefVal", 12, 1, "it's");
    sm.RegDb(fx.db(), 0);
    item.Mode = 1;
    int bits[1] = {0xFFFF};
    ASSERT_EQ(1, sm.DataUpd(1, bits, nullptr, 12, nullptr));
    const std::string text = Brief();
    // One byte is left for the terminating zero, and the three dots that mark a cut have to fit
    // within the same limit.
    EXPECT_LE(text.size(), static_cast<size_t>(SM_BRIEF_SIZE - 1));
    EXPECT_EQ("...", text.substr(text.size() - 3));
    const std::string head = "it's:" + Gbk("告警 ");
    EXPECT_EQ(0, text.compare(0, head.size(), head)) << "the device's name, its quote kept";
    // Whole GBK characters only: walking the cut text character by character
    // ends exactly at its end.
    const std::string cut = text.substr(0, text.size() - 3);
    size_t at = 0;
    while (at < cut.size()) at += static_cast<unsigned char>(cut[at]) >= 0x81 ? 2 : 1;
    EXPECT_EQ(cut.size(), at) << "a lead byte without its trail byte";
}

// VarEval replaces the key in the caller's buffer and returns the length of the result, or returns
// -1 and leaves the key as it was. The first character is not checked, so xN2 works like .N2.
TEST_F(DioInputs, VarEvalKeys) {
    Name("tbSMDef", 0, 2, "烟感");
    std::string longName;
    for (int i = 0; i < 40; i++) longName += "长";
    Name("tbSMDef", 0, 5, longName);
    sm.RegDb(fx.db(), 0);
    sm.m_aVal[3] = 1;
    struct Case {
        const char* key;
        int result;
        std::string text;
    } cases[] = {
        {".D3", 4, Gbk("告警")},  {".D4", 4, Gbk("正常")}, {".D11", 4, Gbk("正常")},
        {".D0", -1, ".D0"},       {".D99", -1, ".D99"},    {".D12", -1, ".D12"},
        {".N2", 4, Gbk("烟感")},  {"xN2", 4, Gbk("烟感")}, {".N1", 4, "DI 1"},
        {".N0", -1, ".N0"},       {".N-1", -1, ".N-1"},    {".X3", -1, ".X3"},
        {".N5", 63, ""},
    };
    for (const Case& c : cases) {
        // Each key needs a fresh buffer, since the previous result has overwritten it.
        char io[SM_VAREVAL_SIZE];
        strcpy(io, c.key);
        EXPECT_EQ(c.result, sm.VarEval(io)) << c.key;
        if (!c.text.empty()) {
            EXPECT_EQ(Hex(c.text), Hex(io)) << c.key;
        }
    }
    char io[SM_VAREVAL_SIZE] = ".N5";
    sm.VarEval(io);
    // Forty characters take 80 GBK bytes. Thirty are kept, and 60 bytes plus three dots make the
    // 63 expected above. The source string is UTF-8 with three bytes a character, hence 3 * 30.
    EXPECT_EQ(Gbk(longName.substr(0, 3 * 30)) + "...", std::string(io)) << "cut at a whole character";
    EXPECT_EQ(0, sm.DataVal(0));
    EXPECT_EQ(-1, sm.DataVal(-1));
}

// Both bytes are active-low. FE has only bit 0 clear, so input 1 reads 1; the low four bits of the
// second byte give the outputs in the same way, so 0E sets output 1. The raw value holds the first
// byte alone.
TEST(Dio, ChannelSourceBytes) {
    CSMDio sm;
    struct Case {
        const char* bytes;
        int raw;
        const char* inputs;
        const char* outputs;
    } cases[] = {
        {"FE 0F", 254, "1,0,0,0,0,0,0,0", "0,0,0,0"},
        {"FF 0E", 255, "0,0,0,0,0,0,0,0", "1,0,0,0"},
        {"00 00", 0, "1,1,1,1,1,1,1,1", "1,1,1,1"},
    };
    for (const Case& c : cases) {
        FakeSer ser("VEKI1:", SER_TYPE_DIO);
        ser.reply(c.bytes);
        ASSERT_EQ(1, sm.DataGet(&ser, 0, 0)) << c.bytes;
        EXPECT_EQ(c.raw, sm.DataVal(0)) << c.bytes;
        EXPECT_EQ(c.inputs, Vals(sm, 1, 8)) << c.bytes;
        EXPECT_EQ(c.outputs, Vals(sm, 9, 12)) << c.bytes;
        EXPECT_TRUE(ser.writes().empty()) << "the channel sends on its own";
    }
    EXPECT_EQ(1, sm.DataVal(9));
    EXPECT_EQ(-1, sm.DataVal(12)) << "output 4 is beyond the 11 values";
    EXPECT_EQ(1, sm.m_aVal[12]);
}

TEST(Dio, ChannelSourceFailures) {
    CSMDio sm;
    FakeSer ser("VEKI1:", SER_TYPE_DIO);
    // A good read first, so that a failed one which still changed something would show in the raw
    // value at the end.
    ser.reply("FE 0F");
    ASSERT_EQ(1, sm.DataGet(&ser, 0, 0));
    ser.reply("00");
    EXPECT_EQ(0, sm.DataGet(&ser, 0, 0)) << "one byte";
    EXPECT_EQ(0, sm.DataGet(&ser, 0, 0)) << "nothing";
    EXPECT_EQ(0, sm.DataGet(nullptr, 0, 0));
    ser.setOpen(false);
    EXPECT_EQ(0, sm.DataGet(&ser, 0, 0));
    EXPECT_EQ(254, sm.DataVal(0)) << "values unchanged";
}

TEST(Dio, GpioSourceThroughTheFileEmulation) {
    vektest::TempDir dir;
    dio::GpioFile gpio(dir.file("gpio"));
    // The first word gives inputs 1 to 16 and the low byte of the second gives 17 to 24,
    // active-low. FFFE and 00FF join to 0x00FFFFFE, so only input 1 is active.
    gpio.Words(0xFFFE, 0x00FF);
    CSMDio sm;
    tagSMItem item = Item(3, 0x901, 1);
    sm.DoItem(&item, 0);
    EXPECT_EQ(11, sm.DataSize());
    ASSERT_EQ(1, sm.DataGet(nullptr, 0, 0));
    // The size grows from 11 to 25 at the first GPIO read, not when the record is set: the raw
    // value plus 24 inputs.
    EXPECT_EQ(25, sm.DataSize());
    EXPECT_EQ(0x00FFFFFE, sm.DataVal(0));
    EXPECT_EQ("1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0", Vals(sm, 1, 16));
    EXPECT_EQ("0,0,0,0,0,0,0,0", Vals(sm, 17, 24));
    gpio.Words(0xFFFF, 0x00FE);
    ASSERT_EQ(1, sm.DataGet(nullptr, 0, 0));
    EXPECT_EQ(1, sm.DataVal(17));
    EXPECT_EQ(0, sm.DataVal(25));
}

TEST(Dio, GpioReadsThatFailLeaveTheValues) {
    vektest::TempDir dir;
    dio::GpioFile gpio(dir.file("gpio"));
    gpio.Words(0xFFFE, 0x00FF);
    CSMDio sm;
    tagSMItem item = Item(3, 0x901, 1);
    sm.DoItem(&item, 0);
    ASSERT_EQ(1, sm.DataGet(nullptr, 0, 0));
    // The second group's word cut short, then the file gone.
    gpio.Bytes("\xFF\xFF\xFF", 3);
    // The first word is complete and differs from the stored one, so taking it before the second
    // was checked would change the raw value.
    EXPECT_EQ(0, sm.DataGet(nullptr, 0, 0)) << "short read";
    EXPECT_EQ(0x00FFFFFE, sm.DataVal(0));
    EXPECT_EQ(0, sm.DataVal(2)) << "no input reads active from a failed read";
    SMSetGpio(dir.file("absent").c_str(), SMGpioFileRead);
    EXPECT_EQ(0, sm.DataGet(nullptr, 0, 0)) << "no device";
    EXPECT_EQ(25, sm.DataSize());
}

TEST_F(DioInputs, OtherModesReadNothingAndStoreTheValuesKept) {
    FakeSer ser("VEKI1:", SER_TYPE_DIO);
    ser.reply("FE 0F");
    ASSERT_EQ(1, sm.DataGet(&ser, 0, 0));
    item.Mode = 2;
    ser.reply("00 00");
    // In Mode 2 DataGet returns 1 without touching the port, so the reply stays queued and the
    // values of the earlier read are what gets stored.
    EXPECT_EQ(1, sm.DataGet(&ser, 0, 0));
    EXPECT_EQ(1u, ser.queued()) << "nothing read";
    int bits[1] = {0};
    ASSERT_EQ(1, sm.DataUpd(0, bits, nullptr, -1, fx.his()));
    EXPECT_EQ("0|254|1|0|0|0", Row("State,Dio,D01,D02,D09,D12", "tbDio"));
    // A failed poll keeps the last values in the row, with State 2.
    ASSERT_EQ(1, sm.DataUpd(0, nullptr, nullptr, -1, fx.his()));
    EXPECT_EQ("2|254|1", Row("State,Dio,D01", "tbDio"));
    EXPECT_EQ("12|2|254|1", LastHis("SID,State,Dio,D01", "tbDio"));
    // Each DataUpd call adds a history row, the failed poll included.
    EXPECT_EQ(2, fx.hisInt("select count(*) from tbDio"));
    EXPECT_EQ("1:2 2:2 3:2 4:2 5:2 6:2 7:2 8:2 9:-1 10:-1 11:-1 12:-1 13:-1 14:-1 15:-1 16:-1",
              ChannelStates());
}
