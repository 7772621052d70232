// CSMUpsIII, the byte-frame driver: its two requests by address, the words
// taken from the replies, replies refused when the fields read lie beyond
// their payload, its pauses and its stored row.
#include <gtest/gtest.h>

#include "SMUpsIII.h"
#include "ups_fixture.h"

using feeders::Exchange;
using feeders::Poll;
using ups::Vals;
using vektest::FakeSer;
using vektest::Gbk;
using vektest::Hex;

namespace {

// Between the EA bytes stands the payload length, 2, given twice. Then come the address, the
// command and their sum: 01 + 81 = 82. The byte 16 closes the frame.
const std::string kReq81 = "EA 02 02 EA 01 81 82 16";
const std::string kReq86 = "EA 02 02 EA 01 86 87 16";

// A reply frame of payload L (len bytes), with the bytes given at offsets.
std::string Reply(int payload, int len, const std::vector<std::pair<int, int>>& bytes = {}) {
    // The buffer has the length received, which may disagree with the payload length written into
    // it. That is how the cut and overlong frames of the refusal test are made.
    std::vector<uint8_t> r(static_cast<size_t>(len), 0);
    r[0] = r[3] = 0xEA;
    r[1] = r[2] = static_cast<uint8_t>(payload);
    for (const auto& b : bytes) r[static_cast<size_t>(b.first)] = static_cast<uint8_t>(b.second);
    // The end byte belongs at payload + 5, after 4 head bytes, the payload and the checksum. If
    // that lies outside the buffer, as with payload 255 in 80 bytes, it is left out.
    if (payload + 5 < len) r[static_cast<size_t>(payload + 5)] = 0x16;
    return Hex(r);
}

// Vin1 2268, Vin2 2269, Vin3 2270, Vout 2200, v2 1, v3 2, Aout 35, Aed 100,
// v4 3, Vbatt 272, Vdc 24, Fout 500, byte 50 as given.
std::string Values(int payload, int len, int byte50 = 0) {
    // Words are sent low byte first: DC 08 is 0x08DC, or 2268, and F4 01 is 0x01F4, or 500.
    // Offsets count from the start of the frame, not of the payload.
    return Reply(payload, len,
                 {{6, 0xDC}, {7, 0x08}, {8, 0xDD}, {9, 0x08}, {10, 0xDE}, {11, 0x08},
                  {12, 0x98}, {13, 0x08}, {14, 1}, {16, 2}, {24, 35}, {26, 100}, {28, 3},
                  {36, 0x10}, {37, 0x01}, {38, 24}, {44, 0xF4}, {45, 0x01}, {50, byte50}});
}

// The value numbers follow the order of the list above Values, so the results can be read off
// against it.
const std::vector<int> kWords = {1, 2, 3, 5, 28, 29, 6, 23, 30, 19, 25, 7};

}  // namespace

TEST(UpsIII, TwoRequestsAndTheWordsTheyGive) {
    FakeClock clock;
    CSMUpsIII sm;
    FakeSer ser;
    // The second request supplies value 20 from offset 22. The words are kept as received, without
    // the tenths of the text drivers.
    EXPECT_EQ(1, Poll(sm, {{kReq81, Values(50, 56)}, {kReq86, Reply(20, 26, {{22, 95}})}}, 0, 1, &ser));
    EXPECT_EQ("2268,2269,2270,2200,1,2,35,100,3,272,24,500", Vals(sm, kWords));
    EXPECT_EQ("95,0,0,0", Vals(sm, {20, 21, 10, 11}));
    EXPECT_EQ((std::vector<int>{100, 100}), clock.sleeps());
    EXPECT_EQ((std::vector<int>{80, 80}), ser.readMaxes());
    EXPECT_EQ(0, ser.purges());
    // Address 0x90: the checksum drops its carry.
    EXPECT_EQ(0, Poll(sm, {{"EA 02 02 EA 90 81 11 16", ""}}, 300, 0x190));
    EXPECT_EQ(300, clock.sleeps().back());
}

// 0x01 and 0x3F set b7, and status becomes 128, the same flag as bit 7. The upper two bits, 0x40
// and 0x80, raise nothing, so a byte 50 that isn't zero need not be a fault.
TEST(UpsIII, FaultBitsOfByte50) {
    struct Case {
        int byte50;
        const char* flags;  // b7, status
    } cases[] = {{0x40, "0,0"}, {0x01, "1,128"}, {0x3F, "1,128"}, {0x80, "0,0"}};
    for (const Case& c : cases) {
        FakeClock clock;
        CSMUpsIII sm;
        EXPECT_EQ(1, Poll(sm, {{kReq81, Values(50, 56, c.byte50)}, {kReq86, Reply(20, 26)}}));
        EXPECT_EQ(c.flags, Vals(sm, {11, 10})) << c.byte50;
    }
}

TEST(UpsIII, RepliesThatAreRefused) {
    // The payload starts at offset 4, so length 47 ends at offset 50 and length 19 at offset 22,
    // the last ones read from the two replies. One less is refused even when the framing holds. In
    // the first case, three characters per byte less the last blank keep 55 bytes and cut the end
    // byte.
    struct Case {
        const char* name;
        std::vector<Exchange> script;
        int result;
        const char* vin1;
    } cases[] = {
        {"L 50 in 55 bytes", {{kReq81, Values(50, 56).substr(0, 55 * 3 - 1)}}, 0, "7"},
        {"L 255 in 80 bytes", {{kReq81, Reply(255, 80)}}, 0, "7"},
        // The framing holds, but the fields read lie beyond the payload.
        {"0x81 reply of L 46", {{kReq81, Reply(46, 52, {{6, 0xDC}, {7, 0x08}})}}, 0, "7"},
        {"0x81 reply of L 47", {{kReq81, Reply(47, 53, {{6, 0xDC}, {7, 0x08}})}, {kReq86, Reply(19, 25)}},
         1, "2268"},
        {"0x86 reply of L 18", {{kReq81, Values(50, 56)}, {kReq86, Reply(18, 24)}}, 0, "2268"},
        {"second reply silent", {{kReq81, Values(50, 56)}, {kReq86, ""}}, 0, "2268"},
        {"checksum, address and command are not examined",
         {{kReq81, Values(50, 56)}, {kReq86, Reply(20, 26, {{4, 9}, {5, 0x33}, {24, 0x55}})}}, 1,
         "2268"},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        CSMUpsIII sm;
        tagUpsBlock* b = static_cast<tagUpsBlock*>(sm.Data());
        // The preset 7 separates a refused first reply, which leaves the block alone, from an
        // accepted one. When the second reply fails the poll returns 0, but the words of the first
        // are already in the block, hence 2268.
        b->Vin1 = 7;
        EXPECT_EQ(c.result, Poll(sm, c.script)) << c.name;
        EXPECT_EQ(c.vin1, std::to_string(sm.DataVal(1))) << c.name;
    }
    CSMUpsIII sm;
    FakeSer shortWrite;
    shortWrite.failWrite(kReq81, 7);
    EXPECT_EQ(0, sm.DataGet(&shortWrite, 1, 0));
    EXPECT_TRUE(shortWrite.readMaxes().empty());
}

TEST(UpsIII, NoVarEvalNoCommands) {
    CSMUpsIII sm;
    char io[SM_VAREVAL_SIZE] = ".Vin";
    EXPECT_EQ(-1, sm.VarEval(io));
    EXPECT_STREQ(".Vin", io);
    // The last numbers below DataSize give -1 here, so a caller looping up to DataSize has to
    // reckon with it.
    EXPECT_EQ(-1, sm.DataVal(37));
    EXPECT_EQ(-1, sm.DataVal(36));
    EXPECT_EQ(38, sm.DataSize());
    // Commands do no I/O in this driver, so even a null channel gives 1.
    EXPECT_EQ(1, sm.DoFunc(nullptr, 1, 1, nullptr, 0));
    FakeSer ser;
    EXPECT_EQ(1, sm.DoFunc(&ser, 1, 8000, nullptr, 0));
    EXPECT_TRUE(ser.writes().empty());
}

namespace {

class IIIDb : public feeders::DriverDb<CSMUpsIII> {
protected:
    // 0x309 is the 777 used in the queries below.
    IIIDb() : DriverDb(31, 0x309) {}
};

}  // namespace

TEST_F(IIIDb, StoresTheWordsAsReceived) {
    // Byte 50 is 1 here, which is what puts 128 and 1 into the status and b7 columns. The 95 comes
    // from the second reply.
    ASSERT_EQ(1, Poll(sm, {{kReq81, Values(50, 56, 1)}, {kReq86, Reply(20, 26, {{22, 95}})}}));
    int bits[2] = {0, 0};
    EXPECT_EQ(1, sm.DataUpd(0, bits, nullptr, -1, fx.his()));
    const char* cols = "State,Vin1,Vin2,Vin3,Vout,Aout,Fout,Vbatt,Pbatt,status,b7,Aed,Vdc,v2,v3,v4,Mbatt,company";
    EXPECT_EQ("0|2268|2269|2270|2200|35|500|272|95|128|1|100|24|1|2|3|0|", Row(cols, "tbUps"));
    EXPECT_EQ("0|2268|2269|2270|2200|35|500|272|95|128|1|100|24|1|2|3|0|", LastHis(cols, "tbUps"));
    // The text shows the words without a decimal point, 2268 as 2268V, in keeping with how they
    // are stored.
    EXPECT_EQ(Hex(Gbk("输入电压1:2268V,输入电压2:2269V,输入电压3:2270V")), Hex(Brief()));
    EXPECT_EQ("1,5,7,11,19,20", fx.dbStr("select group_concat(Fld) from (select Fld from tbSMDef "
                                          "where Type=777 order by rowid)"));
    EXPECT_EQ(Hex(Gbk("UPS UPS-III|485接口...")),
              Hex(feeders::Joined(fx.dbRows("select Name,Remark from tbSMType where Type=777"))));
}
