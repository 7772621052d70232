// The base class every driver stands on: defaults, definition and device rows,
// alarm notes, the Modbus request and reply cycle and the common store
// sequence, on real SQLite files through libvekdb.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ISerBase.h"
#include "SMBase0.h"
#include "fake_clock.h"
#include "host_db.h"
#include "vektest.h"

using vektest::FakeSer;
using vektest::Gbk;
using vektest::Hex;
using vektest::WithModbusCrc;

namespace {

const tagSMDefRow kProbeDefs[] = {
    {1, "V1", "one", 1, 6, 0, "low", 10, "high"},
    {2, "V2", "two", 1, 6, 0, "low", 10, "high"},
};
const char* const kProbeCols[] = {"V1", "V2"};
// Type 0x7701 is the 30465 and 0x7700 the 30464 of the SQL below. Each 2 is the length of the
// array named before it, so a column or definition added there needs its count raised too.
const tagSMProfile kProbeProfile = {
    0x7701, NULL, "tbProbe", kProbeCols, 2, NULL, 0, "probe", "remark", 0x7700,
    kProbeDefs, 2, NULL, 0, NULL, 0,
};

// A driver that follows the common pattern without departures.
class CProbe : public CSMBase {
public:
    CProbe() : CSMBase(kProbeProfile) { m_nData = 40; }

    // A null almBits means the poll brought no data, and the row then gets zeros instead of v1 and
    // v2. The Store helpers turn the flags, the snapshot and the sid into what StoreValues writes.
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override {
        int vals[2] = {0, 0};
        if (almBits != nullptr) {
            vals[0] = v1;
            vals[1] = v2;
        }
        return StoreValues(StoreState(flags, almBits), StoreSnap(flags, snapId), vals,
                           StoreSid(sid), his, "probe's text");
    }
    // Returns 7 because the inherited DoFunc returns 0, so a test can tell that the call arrived
    // here. Declaring this overload hides the three-argument one of the base, hence the using
    // declaration.
    int DoFunc(ISerBase* port, int addr, int cmd, void*, int len) override {
        calls.push_back({port, addr, cmd, len});
        return 7;
    }
    using CSMBase::DoFunc;
    using CSMBase::ExecF;

    struct Call {
        ISerBase* port;
        int addr, cmd, len;
    };
    std::vector<Call> calls;
    int v1 = 3, v2 = 4;
};

// The default type differs from the probe's own 0x7701, so a stored 30466 proves that the device's
// type was written and not the driver's. The record starts zeroed, which leaves pSer null until a
// test sets it.
tagSMItem Item(int sid, int type = 0x7702, int port = 2, int addr = 9) {
    tagSMItem item = {};
    item.SID = sid;
    item.Type = type;
    item.Port = port;
    item.Addr = addr;
    return item;
}

class BaseDb : public HostDb {
protected:
    // The host tables have to exist before the probe works on the databases, so the base SetUp
    // runs first. Index 0 is the current database and 1 the history.
    void SetUp() override {
        HostDb::SetUp();
        probe.SetDb(fx.db(), 0);
        probe.SetDb(fx.his(), 1);
    }
    long long Defs() { return fx.dbInt("select count(*) from tbSMDef where Type=30465"); }

    CProbe probe;
};

}  // namespace

TEST(BaseDefaults, WhatEveryDriverInherits) {
    CSMBase base(0x123);
    EXPECT_EQ(0x123, base.GetType());
    EXPECT_EQ(Gbk("ISMBase基类"), base.GetNote());
    EXPECT_EQ(0, base.GetMask());
    EXPECT_EQ(0, base.DataSize());
    EXPECT_EQ(nullptr, base.Data());
    EXPECT_EQ(-1, base.DataVal(1));
    EXPECT_EQ(0, base.RegDb(nullptr, 1));
    EXPECT_EQ(0, base.ChkDb(nullptr));
    EXPECT_EQ(0, base.DataUpd(0, nullptr, nullptr, 1, nullptr));
    EXPECT_EQ(0, base.NeedDefAlm(nullptr, 1));
    char io[SM_VAREVAL_SIZE] = ".Tem";
    // An expression the base cannot evaluate gives -1 and leaves the caller's text as it was.
    EXPECT_EQ(-1, base.VarEval(io));
    EXPECT_STREQ(".Tem", io);
    FakeSer ser;
    EXPECT_EQ(0, base.DataGet(&ser, 1, 0));
    EXPECT_EQ(0, base.DoFunc(&ser, 1, 3, nullptr, 0));
    EXPECT_TRUE(ser.writes().empty());
}

TEST(BaseDefaults, SetDbWhichOneIsHistoryAnyOtherIsCurrent) {
    CSMBase base(1);
    // These addresses are made up and only compared, so the test holds only while neither SetDb
    // nor the destructor calls through them.
    IDbBase* a = reinterpret_cast<IDbBase*>(0x10);
    IDbBase* b = reinterpret_cast<IDbBase*>(0x20);
    IDbBase* c = reinterpret_cast<IDbBase*>(0x30);
    base.SetDb(a, 0);
    base.SetDb(b, 1);
    EXPECT_EQ(a, base.m_pDb);
    EXPECT_EQ(b, base.m_pDbHis);
    base.SetDb(c, 2);
    EXPECT_EQ(c, base.m_pDb);
    EXPECT_EQ(b, base.m_pDbHis);
}

TEST(BaseDoFunc, ForwardsToTheCurrentRecordsChannelOnlyAfterDoItem) {
    CProbe probe;
    FakeSer ser;
    EXPECT_EQ(0, probe.DoFunc(31, nullptr, 5));
    tagSMItem noChannel = Item(1);
    // DoItem accepts a record without a channel and returns 1, but the short DoFunc still has
    // nowhere to send the command and returns 0 without reaching the override.
    EXPECT_EQ(1, probe.DoItem(&noChannel, 0));
    EXPECT_EQ(0, probe.DoFunc(31, nullptr, 5));
    EXPECT_TRUE(probe.calls.empty());

    tagSMItem item = Item(2, 0x7702, 1, 17);
    item.pSer = &ser;
    probe.DoItem(&item, 0);
    // The caller gives only command, data and length; the channel and address 17 come from the
    // record set by DoItem.
    EXPECT_EQ(7, probe.DoFunc(32, nullptr, 6));
    ASSERT_EQ(1u, probe.calls.size());
    EXPECT_EQ(&ser, probe.calls[0].port);
    EXPECT_EQ(17, probe.calls[0].addr);
    EXPECT_EQ(32, probe.calls[0].cmd);
    EXPECT_EQ(6, probe.calls[0].len);
}

// NeedDef also deletes: whenever it answers 1 the type's rows are gone, so that the defaults can
// be written anew. With two rows and force 0 it answers 0 and keeps both; with force 1 it answers
// 1 and leaves none.
TEST_F(BaseDb, NeedDefByExistingRowsAndForce) {
    struct Case {
        bool rows;
        int force;
        int want;
        long long rowsAfter;
    } cases[] = {{true, 0, 0, 2}, {true, 1, 1, 0}, {false, 0, 1, 0}, {false, 1, 1, 0}};
    for (const Case& c : cases) {
        // The cases share one database, so each starts from an empty definition table.
        vektest::RawExec(fx.dbPath(), "delete from tbSMDef");
        if (c.rows) {
            probe.RegDb(fx.db(), 0);
            ASSERT_EQ(2, Defs());
        }
        EXPECT_EQ(c.want, probe.NeedDef(fx.db(), c.force)) << c.rows << c.force;
        EXPECT_EQ(c.rowsAfter, Defs()) << c.rows << c.force;
    }
}

TEST_F(BaseDb, RegDbWritesTypeRowOnceAndDefaultsOnlyWhenMissingOrForced) {
    EXPECT_EQ(0, probe.RegDb(fx.db(), 0));  // last row's Exec succeeded
    EXPECT_EQ(2, Defs());
    // MaxVal 99 marks the rows as edited by a user. An unforced call must leave both marks; a
    // forced one must remove them and still end with two rows, which shows replacement and not
    // appending.
    vektest::RawExec(fx.dbPath(), "update tbSMDef set MaxVal=99 where Type=30465");
    EXPECT_EQ(0, probe.RegDb(fx.db(), 0));  // nothing written
    EXPECT_EQ(2, fx.dbInt("select count(*) from tbSMDef where MaxVal=99"));
    EXPECT_EQ(0, probe.RegDb(fx.db(), 1));
    EXPECT_EQ(0, fx.dbInt("select count(*) from tbSMDef where MaxVal=99"));
    EXPECT_EQ(2, Defs());
    EXPECT_EQ(1, fx.dbInt("select count(*) from tbSMType where Type=30465"));
    // The name is the profile's text, a space and the driver's note, here the one inherited from
    // the base class.
    EXPECT_EQ(vektest::Rows({{"30465", "30464", Gbk("probe ISMBase基类"), "remark"}}),
              fx.dbRows("select * from tbSMType"));
}

TEST_F(BaseDb, TypeRowKeepsAQuoteInTheModelText) {
    // The note goes into an SQL string literal, where a single quote would end the text unless it
    // is doubled.
    strcpy(probe.m_note, "O'Neil");
    probe.RegDb(fx.db(), 0);
    EXPECT_EQ("probe O'Neil", fx.dbStr("select Name from tbSMType where Type=30465"));
}

TEST_F(BaseDb, RegDbReportsAFailedLastDefinitionRow) {
    // The replacement table lacks the columns a definition row needs, so those inserts fail while
    // tbSMType stays usable. The failure has to reach the result of RegDb.
    vektest::RawExec(fx.dbPath(), "drop table tbSMDef;"
                                  "create table tbSMDef(Type INTEGER,SID INTEGER)");
    EXPECT_NE(0, probe.RegDb(fx.db(), 0));
}

TEST_F(BaseDb, ChkDbDatInitCreatesOrUpdatesTheDeviceRow) {
    // Without a record ChkDb creates the table but no device row, so the row seen next comes from
    // ChkDbDatInit.
    ASSERT_EQ(1, probe.ChkDb(nullptr));
    tagSMItem item = Item(5, 0x7702, 3, 11);
    EXPECT_EQ(1, probe.ChkDbDatInit("tbProbe", &item));
    EXPECT_EQ(vektest::Rows({{"5", "30466", "3", "11", "-1"}}),
              fx.dbRows("select SID,Type,Port,Addr,State from tbProbe"));
    EXPECT_FALSE(fx.dbStr("select DateUpd from tbProbe").empty());

    // State is -1 in a new row. Setting it to 0 shows that the second call updates type, port and
    // address of device 5 but does not reset a state already stored.
    vektest::RawExec(fx.dbPath(), "update tbProbe set State=0");
    item = Item(5, 0x7703, 4, 12);
    EXPECT_EQ(1, probe.ChkDbDatInit("tbProbe", &item));
    EXPECT_EQ(vektest::Rows({{"5", "30467", "4", "12", "0"}}),
              fx.dbRows("select SID,Type,Port,Addr,State from tbProbe"));
    EXPECT_EQ(1, fx.dbInt("select count(*) from tbSMBrief where SID=5"));
}

TEST_F(BaseDb, ChkDbDatInitDoesNothingWithoutTableRecordOrDatabase) {
    tagSMItem item = Item(5);
    EXPECT_EQ(0, probe.ChkDbDatInit(nullptr, &item));
    EXPECT_EQ(0, probe.ChkDbDatInit("tbProbe", nullptr));
    CProbe noDb;
    EXPECT_EQ(0, noDb.ChkDbDatInit("tbProbe", &item));
}

TEST_F(BaseDb, ChkDbCreatesTheTableInBothDatabases) {
    tagSMItem item = Item(8);
    EXPECT_EQ(1, probe.ChkDb(&item));
    EXPECT_EQ(1, fx.dbInt("select count(*) from sqlite_master where name='tbProbe'"));
    EXPECT_EQ(1, fx.hisInt("select count(*) from sqlite_master where name='tbProbe'"));
    // The history gets the table only; its rows come from DataUpd, while the device row is made in
    // the current database.
    EXPECT_EQ(0, fx.hisInt("select count(*) from tbProbe"));
    EXPECT_EQ(1, fx.dbInt("select count(*) from tbProbe"));

    CProbe none;
    EXPECT_EQ(0, none.ChkDb(nullptr));
    CProbe hisOnly;
    hisOnly.SetDb(fx.his(), 1);
    EXPECT_EQ(1, hisOnly.ChkDb(nullptr));
    EXPECT_EQ(0, hisOnly.ChkDb(&item));  // the device row lives in the current database
}

TEST_F(BaseDb, StoreSequenceStateSnapAndResult) {
    ASSERT_EQ(0, HostDeviceRow(fx.db(), 4, 0x7702));
    tagSMItem item = Item(4);
    probe.ChkDb(&item);
    probe.DoItem(&item, 0);
    int bits[2] = {0, 0};
    int snap = 77;
    // State is 1 when flag 0x01 is set, else 2 when almBits is null, else 0. The snapshot is
    // stored only with flag 0x10 and a non-null pointer: flags 0x10 with snap 77 give "0|77|3|4",
    // while flags 0 with the same pointer give "0|0|3|4".
    struct Case {
        int flags;
        int* bits;
        int* snap;
        int sid;
        const char* want;  // State|SnapID|V1|V2 of the row
    } cases[] = {
        {0, bits, &snap, 4, "0|0|3|4"},
        {0x10, bits, &snap, -1, "0|77|3|4"},
        {0x10, bits, nullptr, 4, "0|0|3|4"},
        {0, nullptr, &snap, 4, "2|0|0|0"},
        {0x01, nullptr, nullptr, 4, "1|0|0|0"},  // flag 0x01 wins over no data
        {0x01, bits, nullptr, -7, "1|0|3|4"},  // any negative sid is the record's
    };
    for (const Case& c : cases) {
        EXPECT_EQ(1, probe.DataUpd(c.flags, c.bits, c.snap, c.sid, fx.his()));
        auto r = fx.dbRows("select State,SnapID,V1,V2 from tbProbe where SID=4")[0];
        EXPECT_EQ(c.want, r[0] + "|" + r[1] + "|" + r[2] + "|" + r[3]) << c.flags;
        EXPECT_EQ(r[0], fx.dbStr("select State from tbSubSysDetail where sid=4"));
        EXPECT_EQ(r[0], fx.dbStr("select St from tbSMBrief where SID=4"));
        // The current row is updated in place but the history gains a row per call, so the newest
        // DID is the one just written. Type, port and address stay empty there.
        auto h = fx.hisRows("select State,SnapID,V1,V2,Type,Port,Addr from tbProbe "
                            "order by DID desc limit 1")[0];
        EXPECT_EQ(c.want, h[0] + "|" + h[1] + "|" + h[2] + "|" + h[3]) << c.flags;
        EXPECT_EQ("||", h[4] + "|" + h[5] + "|" + h[6]);
    }
    // Six cases leave six history rows, including those called with -1 and -7, which were stored
    // under the record's sid 4.
    EXPECT_EQ(6, fx.hisInt("select count(*) from tbProbe where SID=4"));
    EXPECT_EQ("probe's text", fx.dbStr("select Brief from tbSMBrief where SID=4"));
}

TEST_F(BaseDb, StoreResultFollowsTheLastKeptStatement) {
    tagSMItem item = Item(4);
    probe.ChkDb(&item);
    probe.DoItem(&item, 0);
    int bits[1] = {0};
    EXPECT_EQ(1, probe.DataUpd(0, bits, nullptr, 4, nullptr));
    // The history table is dropped first and the current one second, with a null history in the
    // last call, so each 0 has a single cause. A driver without a database returns 1 because no
    // statement failed.
    vektest::RawExec(fx.hisPath(), "drop table tbProbe");
    EXPECT_EQ(0, probe.DataUpd(0, bits, nullptr, 4, fx.his()));  // history insert failed
    vektest::RawExec(fx.dbPath(), "drop table tbProbe");
    EXPECT_EQ(0, probe.DataUpd(0, bits, nullptr, 4, nullptr));  // row update failed
    CProbe noDb;
    EXPECT_EQ(1, noDb.DataUpd(0, bits, nullptr, 4, nullptr));   // nothing executed
}

TEST_F(BaseDb, StatementTooLongForTheBufferIsNotExecuted) {
    vektest::RawExec(fx.dbPath(), "create table tbText(T TEXT)");
    // The %q conversion doubles the quote for SQL, and the table gives back the text as it was
    // passed.
    EXPECT_EQ(0, probe.ExecF(fx.db(), "insert into tbText values('%q')", "a'b"));
    EXPECT_EQ("a'b", fx.dbStr("select T from tbText"));
    // Fits as raw text, not once its quotes are doubled.
    const std::string quotes(SM_BUFFER_SIZE / 2, '\'');
    // Half a buffer of quotes doubles to a full buffer before the rest of the statement is added.
    // ExecF must return -1 and run nothing, since a cut statement could mean something else; the
    // count stays at 1.
    EXPECT_EQ(-1, probe.ExecF(fx.db(), "insert into tbText values('%q')", quotes.c_str()));
    EXPECT_EQ(-1, probe.ExecF(nullptr, "select 1"));
    EXPECT_EQ(1, fx.dbInt("select count(*) from tbText"));
}

// --- alarm notes -------------------------------------------------------------

class AlmDetail : public BaseDb {
protected:
    // Only the values 2, 5 and 33 have notes. The inserts need the tables made by the base SetUp.
    void SetUp() override {
        BaseDb::SetUp();
        for (int fld : {2, 5, 33})
            vektest::RawExec(fx.dbPath(), "insert into tbSMDef(Type,Fld,Note) values(30465," +
                                              std::to_string(fld) + ",'note" +
                                              std::to_string(fld) + "')");
    }
    std::string Detail(const int* bits, int maxn, int size, int* count) {
        // The four extra bytes are a guard: the first one past size must still be '#', or
        // GetAlmDetail wrote beyond the length it was given.
        std::string out(static_cast<size_t>(size) + 4, '#');
        *count = probe.GetAlmDetail(&out[0], bits, maxn, size);
        EXPECT_EQ('#', out[static_cast<size_t>(size)]) << "wrote past the output";
        return out.c_str();
    }
};

TEST_F(AlmDetail, NotesOfTheSetBitsUpToMaxn) {
    // Value n is bit (n - 1) % 32 of word (n - 1) / 32, so the values 2 and 5 are bits 1 and 4 of
    // the first word.
    const int bits25[2] = {(1 << 1) | (1 << 4), 0};
    const int bit33[2] = {0, 1};  // value 33 is bit 0 of the second word
    const std::string head = Gbk("告警:");
    // Reaching maxn adds "..." even when no further bit is set, as with maxn 2 and two notes. The
    // size counts the terminator: head plus 9 just holds "note2..." and its zero, size 4 holds the
    // dots alone, and size 1 only the zero.
    struct Case {
        const int* bits;
        int maxn;
        int size;
        std::string want;
        int count;
    } cases[] = {
        {bits25, 3, 256, head + "note2 note5", 2},
        {bits25, 1, 256, head + "note2...", 1},
        {bits25, 2, 256, head + "note2 note5...", 2},
        {bit33, 3, 256, head + "note33", 1},
        {nullptr, 3, 256, "", 0},
        // Output too small for the second note: cut with "...".
        {bits25, 3, static_cast<int>(head.size()) + 9, head + "note2...", 1},
        {bits25, 3, 4, "...", 0},
        {bits25, 3, 1, "", 0},
    };
    for (const Case& c : cases) {
        int count = -1;
        // Compared as hex because the heading is GBK, which a failure message would not show
        // readably.
        EXPECT_EQ(Hex(c.want), Hex(Detail(c.bits, c.maxn, c.size, &count)))
            << c.maxn << "/" << c.size;
        EXPECT_EQ(c.count, count) << c.maxn << "/" << c.size;
    }
}

TEST_F(AlmDetail, EmptyWithoutDatabase) {
    CProbe noDb;
    const int bits[2] = {2, 0};
    // The output starts as junk to show that it is emptied even when no note can be looked up.
    char out[32] = "junk";
    EXPECT_EQ(0, noDb.GetAlmDetail(out, bits, 3, sizeof out));
    EXPECT_STREQ("", out);
}

// --- Modbus ------------------------------------------------------------------

TEST(ModbusFrames, RtuAndTcpRequests) {
    // The RTU frame is 6 bytes plus a CRC sent low byte first. The TCP frame has no CRC but a
    // 6-byte header with transaction number, zero protocol and the count of bytes that follow,
    // here 6. Registers and counts are high byte first, so 0x0102 goes out as 01 02.
    CSMBase base(1);
    EXPECT_EQ(8, base.ModBusCmd(1, 3, 0, 10));
    EXPECT_EQ("01 03 00 00 00 0A C5 CD", Hex(base.m_cmd, 8));
    EXPECT_EQ(12, base.ModBusTcpCmd(0x1234, 0x11, 4, 0x0102, 6));
    EXPECT_EQ("12 34 00 00 00 06 11 04 01 02 00 06", Hex(base.m_cmd, 12));
}

TEST(ModbusTransaction, ReplyChecksByMode) {
    FakeClock clock;
    const std::string rtuReq = Hex(WithModbusCrc("01 03 00 00 00 02"));
    const std::string tcpReq = "00 07 00 00 00 06 01 03 00 00 00 02";
    // A register reply is address, function, byte count, 4 data bytes and 2 of CRC, hence the 9
    // expected below.
    const std::string regs = Hex(WithModbusCrc("01 03 04 02 26 00 FA"));
    std::string longReply = "01 03 FF";
    // The reply is 3 + 255 + 2 = 260 bytes. It fits the 300-byte buffer and carries a matching
    // CRC, so the refusal comes from the CRC length, which is a single byte and cannot hold 258.
    for (int i = 0; i < 255; i++) longReply += " 00";
    // Both modes need at least 5 bytes, the size of an RTU exception reply, which is returned as a
    // normal result for the caller to examine. Mode 0 also checks slave address and CRC; mode 1
    // checks neither.
    struct Case {
        const char* name;
        int mode;
        std::string request;
        std::string reply;
        int want;
    } cases[] = {
        {"registers", 0, rtuReq, regs, 9},
        {"exception", 0, rtuReq, Hex(WithModbusCrc("01 83 02")), 5},
        {"four bytes", 0, rtuReq, "01 83 02 C0", -1},
        {"bad crc", 0, rtuReq, "01 03 04 02 26 00 FA 00 00", -1},
        {"other slave", 0, rtuReq, Hex(WithModbusCrc("02 03 04 02 26 00 FA")), -1},
        {"silence", 0, rtuReq, "", -1},
        {"longer than the crc takes", 0, rtuReq, Hex(WithModbusCrc(longReply)), -1},
        {"tcp unchecked", 1, tcpReq, "00 00 00 00 00", 5},
        {"tcp four bytes", 1, tcpReq, "00 00 00 00", -1},
    };
    for (const Case& c : cases) {
        CSMBase base(1);
        FakeSer ser;
        ser.expect(c.request, c.reply);
        unsigned char buf[300];
        // The 20 is the pause in ms that the fake clock records, and the 7 is the transaction
        // number that opens the TCP request.
        EXPECT_EQ(c.want, base.GetModBusData(buf, sizeof buf, &ser, 1, 3, 0, 2, 20, 7, c.mode))
            << c.name;
        EXPECT_EQ(0u, ser.pending()) << c.name;
        EXPECT_EQ(std::vector<int>{0}, ser.waits()) << c.name;  // channel's default wait
    }
    // One pause per case, nine in all, so a silent or damaged reply is not retried. The
    // parentheses matter: braces would make a vector of the two values 9 and 20.
    EXPECT_EQ(std::vector<int>(9, 20), clock.sleeps());
}

TEST(ModbusTransaction, BadArgumentsAndFailedWrite) {
    FakeClock clock;
    CSMBase base(1);
    unsigned char buf[16];
    FakeSer ser;
    EXPECT_EQ(-1, base.GetModBusData(nullptr, 16, &ser, 1, 3, 0, 2, 0, 0, 0));
    EXPECT_EQ(-1, base.GetModBusData(buf, 0, &ser, 1, 3, 0, 2, 0, 0, 0));
    EXPECT_EQ(-1, base.GetModBusData(buf, 16, nullptr, 1, 3, 0, 2, 0, 0, 0));
    EXPECT_TRUE(ser.writes().empty());
    // The channel takes 5 of the 8 request bytes, which counts as a failure.
    ser.failWrite(Hex(WithModbusCrc("01 03 00 00 00 02")), 5);
    EXPECT_EQ(-1, base.GetModBusData(buf, 16, &ser, 1, 3, 0, 2, 0, 0, 0));
    EXPECT_TRUE(ser.waits().empty());  // no read after a short write
}

TEST(Ydn23Placeholder, ChecksArgumentsOnly) {
    CSMBase base(1);
    FakeSer ser;
    unsigned char buf[8];
    EXPECT_EQ(-1, base.GetYdn23Data(nullptr, 8, &ser, 0, 0, 0, 0, nullptr, 0, 0, 0, 0));
    EXPECT_EQ(-1, base.GetYdn23Data(buf, 0, &ser, 0, 0, 0, 0, nullptr, 0, 0, 0, 0));
    EXPECT_EQ(-1, base.GetYdn23Data(buf, 8, nullptr, 0, 0, 0, 0, nullptr, 0, 0, 0, 0));
    // Valid arguments give 0 with nothing written to the channel, so a caller must not read 0 as
    // data received.
    EXPECT_EQ(0, base.GetYdn23Data(buf, 8, &ser, 0, 0, 0, 0, nullptr, 0, 0, 0, 0));
    EXPECT_TRUE(ser.writes().empty());
}

// --- per-device state ----------------------------------------------------------

namespace {

struct tagProbeState : tagSMDevState {
    int polls = 0;
};

class CStateProbe : public CSMBase {
public:
    CStateProbe() : CSMBase(0x7701) {}
    // Counts this device's polls.
    int DataGet(ISerBase*, int, int) override {
        // DevState gives null until DoItem has set a current device, so a poll before that counts
        // nothing and returns 0.
        tagProbeState* st = DevState<tagProbeState>();
        return st != nullptr ? ++st->polls : 0;
    }
    // The result is used unchecked, so ask only for a device that already has state.
    int Polls(int sid) { return DevState<tagProbeState>(sid)->polls; }
};

}  // namespace

TEST(BaseDevState, EachDeviceKeepsItsOwnBetweenPolls) {
    CStateProbe sm;
    EXPECT_EQ(0, sm.DataGet(nullptr, 0, 0)) << "no device yet";
    tagSMItem a = Item(11), b = Item(12);
    // The two devices take turns on one driver object. A counter shared between them would reach 2
    // on the second poll of the first turn, where 1 is expected.
    for (int turn = 1; turn <= 3; turn++) {
        sm.DoItem(&a, 0);
        EXPECT_EQ(turn, sm.DataGet(nullptr, 0, 0));
        sm.DoItem(&b, 0);
        EXPECT_EQ(turn, sm.DataGet(nullptr, 0, 0));
    }
    // One more poll of device 12 makes the counts differ, 3 and 4, so the lookups by sid cannot
    // pass by returning the wrong device's state.
    sm.DoItem(&b, 0);
    sm.DataGet(nullptr, 0, 0);
    EXPECT_EQ(3, sm.Polls(11));
    EXPECT_EQ(4, sm.Polls(12));
    EXPECT_EQ(4, sm.Polls(-1)) << "a negative sid is the current record's";
}
