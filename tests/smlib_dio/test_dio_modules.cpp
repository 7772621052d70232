// The discharge switch and the 220 V input module on Modbus RTU: their
// reads and what a reply must be to be taken, the rows, status texts and
// history, the command frames and the echo the switch must give.
#include <gtest/gtest.h>

#include "SMDioFd220.h"
#include "SMDioPd2206.h"
#include "dio_fixture.h"

using feeders::Crc;
using feeders::Item;
using feeders::Poll;
using feeders::Req;
using vektest::FakeSer;
using vektest::Gbk;
using vektest::Hex;

namespace {

class Fd220 : public dio::DioDb<CSMDioFd220> {
protected:
    // SID 7 and type 0x902.
    Fd220() : DioDb(7, 0x902) {}
};

class Pd2206 : public dio::DioDb<CSMDioPd2206> {
protected:
    // SID 8 and type 0x903, the 2307 in the definition queries.
    Pd2206() : DioDb(8, 0x903) {}
};

// Modbus function 1 (read coils), starting at address 0, for one coil.
const std::string kCoilReq = Req(1, 0, 1);

}  // namespace

TEST_F(Fd220, CoilOnGivesDischargingRowTextAndHistory) {
    // Waits are recorded and not slept; the read takes one of 100 ms.
    FakeClock clock;
    // Checks the Crc helper against a literal frame first, because later replies are built with
    // it.
    EXPECT_EQ("01 01 01 01 90 48", Crc("01 01 01 01"));
    ASSERT_EQ(1, Poll(sm, {{kCoilReq, "01 01 01 01 90 48"}}));
    EXPECT_EQ(1, sm.DataVal(0));
    EXPECT_EQ(1, sm.DataVal(1));
    EXPECT_EQ(-1, sm.DataVal(3));
    EXPECT_EQ(std::vector<int>{100}, clock.sleeps());
    int bits[1] = {0};
    // The bits are 0 while D01 becomes 1: the row takes its values from the read, and the bits
    // only carry alarm state. D02 stays empty because the module has a single coil.
    ASSERT_EQ(1, sm.DataUpd(0, bits, nullptr, -1, fx.his()));
    EXPECT_EQ("0|1|1|", Row("State,Dio,D01,D02", "tbDio"));
    EXPECT_EQ(Hex(Gbk("电池正在放电")), Hex(Brief()));
    EXPECT_EQ("0", SubSysState());
    EXPECT_EQ("7|0|1|1", LastHis("SID,State,Dio,D01", "tbDio"));

    ASSERT_EQ(1, Poll(sm, {{kCoilReq, Crc("01 01 01 00")}}));
    ASSERT_EQ(1, sm.DataUpd(0, bits, nullptr, -1, fx.his()));
    EXPECT_EQ(Hex(Gbk("电池停止放电")), Hex(Brief()));
    // No data: the values written as 0, State 2, the text 故障.
    ASSERT_EQ(1, Poll(sm, {{kCoilReq, Crc("01 01 01 01")}}));
    ASSERT_EQ(1, sm.DataUpd(0, nullptr, nullptr, -1, fx.his()));
    EXPECT_EQ("2|0|0", Row("State,Dio,D01", "tbDio"));
    EXPECT_EQ(Hex(Gbk("故障")), Hex(Brief()));
    // One history row for each of the three updates, the failed one included.
    EXPECT_EQ(3, fx.hisInt("select count(*) from tbDio where SID=7"));
}

TEST_F(Fd220, ReadRepliesThatAreNotTaken) {
    FakeClock clock;
    // The stored value starts at 1. The bad-CRC and wrong-function replies carry 0, so accepting
    // either would show in DataVal(1).
    ASSERT_EQ(1, Poll(sm, {{kCoilReq, "01 01 01 01 90 48"}}));
    struct Case {
        const char* name;
        std::string reply;
    } cases[] = {
        {"exception reply", Crc("01 81 02")},
        {"another function", Crc("01 02 01 00")},
        {"four bytes", Crc("01 01")},
        {"bad CRC", "01 01 01 00 00 00"},
        {"silence", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(0, Poll(sm, {{kCoilReq, c.reply}})) << c.name;
        EXPECT_EQ(1, sm.DataVal(1)) << c.name << ": the value kept";
    }
}

TEST_F(Fd220, SwitchCommandByModeAndItsEcho) {
    FakeClock clock;
    // The value is given low byte first and sent high byte first, so 00 FF becomes FF 00, the
    // Modbus code for coil on.
    const unsigned char on[] = {0x00, 0xFF};
    // Mode 0 writes coil 0x01F4, which is 500; Mode 1 below writes coil 0.
    const std::string write500 = "01 05 01 F4 FF 00 CC 34";
    EXPECT_EQ(write500, Crc("01 05 01 F4 FF 00"));
    FakeSer ser;
    ser.expect(write500, write500);
    EXPECT_EQ(1, sm.DoFunc(&ser, 1, 5, const_cast<unsigned char*>(on), 2));
    // Old input is purged once before the exchange, so a late reply cannot be taken for the echo.
    // The wait is 300 ms, longer than for a read.
    EXPECT_EQ(1, ser.purges());
    EXPECT_EQ(std::vector<int>{300}, clock.sleeps());

    item.Mode = 1;
    item.pSer = &ser;
    const std::string write0 = Crc("01 05 00 00 FF 00");
    ser.expect(write0, write0);
    EXPECT_EQ(1, sm.DoFunc(5, const_cast<unsigned char*>(on), 2)) << "the record's channel";
    EXPECT_EQ(0u, ser.pending());

    // Function 5 answers with a copy of the request, and only an exact copy counts as success. The
    // exception, the other value and the longer reply have valid CRCs, so a CRC check alone would
    // let them through.
    struct Case {
        const char* name;
        std::string echo;
    } mismatched[] = {
        {"exception reply", Crc("01 85 02")},
        {"another value", Crc("01 05 00 00 00 00")},
        {"a byte more", Crc("01 05 00 00 FF 00 00")},
        {"bad CRC", "01 05 00 00 FF 00 00 00"},
        {"silence", ""},
    };
    for (const Case& c : mismatched) {
        ser.expect(write0, c.echo);
        EXPECT_EQ(0, sm.DoFunc(&ser, 1, 5, const_cast<unsigned char*>(on), 2)) << c.name;
    }
    // Earlier writes are forgotten here, so the empty list at the end proves that none of the
    // three refused calls sent a frame.
    ser.clearRecords();
    EXPECT_EQ(0, sm.DoFunc(&ser, 1, 6, const_cast<unsigned char*>(on), 2)) << "cmd 6";
    EXPECT_EQ(0, sm.DoFunc(&ser, 1, 5, nullptr, 0)) << "no data";
    item.Mode = 2;
    EXPECT_EQ(0, sm.DoFunc(&ser, 1, 5, const_cast<unsigned char*>(on), 2)) << "Mode 2";
    EXPECT_TRUE(ser.writes().empty());
}

TEST_F(Pd2206, ChannelsToDioRowAndStatusText) {
    EXPECT_EQ(0x2A, sm.GetMask());
    // One byte a channel, 0C being 12. Channels 1, 2, 4, 5, 6, 9 and 11 are on: 1 + 2 + 8 + 16 +
    // 32 + 256 + 1024 = 1339, or 0x53B.
    const std::string reply = Crc("01 04 0C 01 01 00 01 01 01 00 00 01 00 01 00");
    ASSERT_EQ(1, Poll(sm, {{Req(4, 0, 12), reply}}));
    EXPECT_EQ(0x53B, sm.DataVal(0));
    // Bit 10 is channel 11, one of the two outputs, so the text says closed. Channel states follow
    // these bits and not the values read: channel 1 reads 1 but its state is 0.
    int bits[1] = {1 << 10};
    ASSERT_EQ(1, sm.DataUpd(1, bits, nullptr, -1, fx.his()));
    EXPECT_EQ("1|1339|1|1|0|1|1|1|0|0|1|0|1|0|",
              Row("State,Dio,D01,D02,D03,D04,D05,D06,D07,D08,D09,D10,D11,D12,D13", "tbDio"));
    EXPECT_EQ(Hex(Gbk("DI 11:关闭 (其他正常)")), Hex(Brief()));
    EXPECT_EQ("1:0 2:0 3:0 4:0 5:0 6:0 7:0 8:0 9:0 10:0 11:1 12:0", ChannelStates());
    EXPECT_EQ("8|1|1339", LastHis("SID,State,Dio", "tbDio"));
    // Unlike the built-in inputs, which keep their last values, this module writes zeros when
    // there is no data.
    ASSERT_EQ(1, sm.DataUpd(0, nullptr, nullptr, -1, fx.his()));
    EXPECT_EQ("2|0|0", Row("State,Dio,D01", "tbDio")) << "cleared without data";
}

TEST_F(Pd2206, ReadRepliesThatAreNotTaken) {
    const std::string good = Crc("01 04 0C 01 01 00 01 01 01 00 00 01 00 01 00");
    ASSERT_EQ(1, Poll(sm, {{Req(4, 0, 12), good}}));
    struct Case {
        const char* name;
        // The byte count must be exactly 12, so the layout with a full 16-bit register for each
        // channel is refused even with a valid CRC.
        std::string reply;
    } cases[] = {
        {"exception reply", Crc("01 84 02")},
        {"two bytes a channel", Crc("01 04 18 00 01 00 01 00 00 00 01 00 01 00 01 00 00 00 00 "
                                    "00 01 00 00 00 01 00 00")},
        {"eleven channels", Crc("01 04 0B 01 01 00 01 01 01 00 00 01 00 01")},
        {"bad CRC", good.substr(0, good.size() - 2) + "00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(0, Poll(sm, {{Req(4, 0, 12), c.reply}})) << c.name;
        EXPECT_EQ(0x53B, sm.DataVal(0)) << c.name;
    }
}

TEST_F(Pd2206, DefinitionRowsInThreeGroups) {
    const std::string cols =
        "select Type,SID,Fld,Name,Grp,Note,Flag,Scale,ChkKind,MinVal,MinNote,MaxVal,MaxNote,Res,"
        "ANote from tbSMDef where Type=2307 ";
    // Twelve channels and three group headings. The headings share Fld 0 and differ only by Grp,
    // so Fld alone does not identify a row.
    EXPECT_EQ(15, fx.dbInt("select count(*) from tbSMDef where Type=2307"));
    EXPECT_EQ(feeders::GbkRows({{"0", "1", "6路220v输入"}, {"0", "2", "4路干接点输入"},
                                {"0", "3", "2路输出"}}),
              fx.dbRows("select Fld,Grp,Note from tbSMDef where Fld=0 order by Grp"));
    EXPECT_EQ(vektest::Rows({{"1", "6"}, {"2", "4"}, {"3", "2"}}),
              fx.dbRows("select Grp,count(*) from tbSMDef where Fld>0 group by Grp order by Grp"));
    EXPECT_EQ(Gbk("2307|0|3|D03|1|220v输入3|0|1|1|1|1有输入,0断开,一般0报警|0||0|"),
              feeders::Joined(fx.dbRows(cols + "and Fld=3")));
    EXPECT_EQ(Gbk("2307|0|12|D12|3|输出12|0|1|0|1|1有输出,0无输出|0||0|"),
              feeders::Joined(fx.dbRows(cols + "and Fld=12")));
    EXPECT_EQ(Gbk("2307|0|0||3|2路输出|0|1|0|1||0||0|"),
              feeders::Joined(fx.dbRows(cols + "and Fld=0 and Grp=3")));
    // Channel rows for the twelve channels, not for the headings.
    EXPECT_EQ(12, fx.dbInt("select count(*) from tbSubSysDetail where sid=8 and Fld>0"));
}

TEST_F(Pd2206, VendorWriteFrames) {
    FakeSer ser;
    const std::string frame = "01 08 00 40 00 01 01 02 D8 59";
    EXPECT_EQ(frame, Crc("01 08 00 40 00 01 01 02"));
    // The command packs the function in its high half and the register in its low half: 0x00080040
    // is function 8, register 0x40. The low 16 bits of the value are sent high byte first as 01
    // 02.
    int value = 0x0102;
    // The expected answer repeats the first six bytes of the request with a CRC of its own,
    // without the value.
    ser.expect(frame, Crc("01 08 00 40 00 01"));
    EXPECT_EQ(1, sm.DoFunc(&ser, 1, 0x00080040, &value, 4));
    ser.expect(frame, "01 08 00 40 00 01 00 00");
    EXPECT_EQ(0, sm.DoFunc(&ser, 1, 0x00080040, &value, 4)) << "bad CRC";
    ser.expect(frame, "");
    EXPECT_EQ(0, sm.DoFunc(&ser, 1, 0x00080040, &value, 4)) << "silence";
    ser.clearRecords();
    // Commands that do not address an output register return 1 without sending anything, so 1 does
    // not prove that a write took place.
    EXPECT_EQ(1, sm.DoFunc(&ser, 1, 0x00080042, &value, 4)) << "not an output register";
    EXPECT_EQ(1, sm.DoFunc(&ser, 1, 0x00060040, &value, 4)) << "another function";
    EXPECT_EQ(0, sm.DoFunc(&ser, 1, 0x00080041, nullptr, 0)) << "no data";
    EXPECT_EQ(0, sm.DoFunc(nullptr, 1, 0x00080041, &value, 4)) << "no channel";
    EXPECT_TRUE(ser.writes().empty());
}

TEST(Pd2206Frame, CountsUpToTheCommandBuffer) {
    CSMDioPd2206 sm;
    unsigned char data[60] = {1, 2, 3, 4};
    EXPECT_EQ(10, sm.ModBusCmdN(1, 8, 0x40, 1, data));
    EXPECT_EQ("01 08 00 40 00 01 01 02 D8 59", Hex(sm.m_cmd, 10));
    // A frame takes 8 + 2 * count bytes: 1 gives 10 and 28 gives exactly 64. A count of 29 would
    // need 66 and is refused with 0.
    EXPECT_EQ(64, sm.ModBusCmdN(1, 8, 0x40, 28, data));
    EXPECT_EQ(0, sm.ModBusCmdN(1, 8, 0x40, 29, data));
}
