// CSMUpsBase, the three-phase base, through a subclass that fills its block
// as a driver would: the type and definition rows, the CREATE, DataVal,
// VarEval and the store with its four status texts.
#include <gtest/gtest.h>

#include <string.h>

#include "SMUpsBase.h"
#include "ups_fixture.h"

using vektest::Gbk;
using vektest::Hex;

namespace {

// Fills the block: value n holds 1000 + n, Vin1 2301, the three texts.
class FilledUps : public CSMUpsBase {
public:
    // 0x3F1 is 1009 in decimal, the number the type row and the definition rows below carry in
    // their Type column.
    FilledUps() : CSMUpsBase(0x3F1) {}
    void Fill() {
        // Numbers without an integer slot come back as null from Value and are skipped; the texts
        // have to be copied in separately. The numbering runs on across them, so value 51 becomes
        // 1051 and value 55 becomes 1055. That way a wrong offset shows up as a wrong number in
        // the tests.
        for (int n = 1; n <= 63; n++)
            if (Value(n) != nullptr) *Value(n) = 1000 + n;
        *Value(1) = 2301;
        // The apostrophe is deliberate input for the store test: it would end an SQL text literal
        // if it reached the statement unescaped. Each text must fit its field with the closing
        // NUL, since strcpy does not check the length.
        strcpy(m_block.company, "O'Maker");
        strcpy(m_block.mode, "M3");
        strcpy(m_block.version, "V9");
    }
    // Opens the base's scale mode to the tests; it decides the layout and the divisor of the
    // status text.
    void SetScaleMode(int mode) { m_nScaleMode = mode; }
};

class UpsBaseDb : public feeders::DriverDb<FilledUps> {
protected:
    // The first argument is the unit's SID, by which the status text is looked up below; the
    // second repeats the type given to the FilledUps constructor, and the two have to agree.
    UpsBaseDb() : DriverDb(51, 0x3F1) {}
};

}  // namespace

TEST(UpsBase, DataValAndVarEval) {
    FilledUps sm;
    EXPECT_EQ(63, sm.DataSize());
    EXPECT_STREQ("VEKUPS-Base", sm.GetNote());
    EXPECT_EQ(0x3F1, sm.GetType());
    EXPECT_EQ(0, sm.DataVal(1));
    sm.Fill();
    // Numbers outside the range are told apart: 0 gives 0, while 64, one past DataSize, gives -1.
    // A caller can't tell the 0 from a value that is really 0.
    EXPECT_EQ(0, sm.DataVal(0));
    EXPECT_EQ(-1, sm.DataVal(64));
    EXPECT_EQ(2301, sm.DataVal(1));
    EXPECT_EQ(1051, sm.DataVal(51));
    EXPECT_EQ(1055, sm.DataVal(55));
    // A text value comes back as its address squeezed into the integer result, so it must be cast
    // back before reading. The next check shows that it points into the block itself and not at a
    // copy, so its content changes with the next poll or clear.
    EXPECT_STREQ("O'Maker", reinterpret_cast<const char*>(sm.DataVal(52)));
    EXPECT_EQ(reinterpret_cast<intptr_t>(static_cast<tagUpsExBlock*>(sm.Data())->company),
              sm.DataVal(52));
    // The result is the length of the text written, or -1 for an unknown key. Vin1 holds 2301 and
    // prints as 230.1, while the bits, status and battery values print as stored, such as 1040 for
    // .Vbatt. Keys are case sensitive: .B15 is known and .b15 is not. Mbatt is a column of the
    // table yet no key here.
    struct Case {
        const char* key;
        const char* text;
        int result;
    } cases[] = {
        {".Vin1", "230.1", 5},  {".VB3", "105.7", 5},  {".IB1", "105.8", 5},
        {".FB3", "106.3", 5},   {".Pout3", "102.1", 5}, {".Tem", "102.2", 5},
        {".B15", "1024", 4},    {".B0", "1039", 4},     {".status", "1023", 4},
        {".Vbatt", "1040", 4},  {".VAed", "1045", 4},   {".Vdc", "1046", 4},
        {".Fed", "1047", 4},    {".V4", "1051", 4},     {".mode", "M3", 2},
        {".b15", ".b15", -1},   {".Mbatt", ".Mbatt", -1}, {".Vin", ".Vin", -1},
    };
    // VarEval takes the key and returns the text in the same buffer, so a new one is prepared per
    // case. For an unknown key the buffer must keep the key unchanged.
    for (const Case& c : cases) {
        char io[SM_VAREVAL_SIZE];
        strcpy(io, c.key);
        EXPECT_EQ(c.result, sm.VarEval(io)) << c.key;
        EXPECT_STREQ(c.text, io) << c.key;
    }
    // Without a channel both the poll and a command report 0, for failure.
    FilledUps none;
    EXPECT_EQ(0, none.DataGet(nullptr, 1, 0));
    EXPECT_EQ(0, none.DoFunc(nullptr, 1, 1, nullptr, 0));
}

// Texts are stored in GBK while this source holds them in another encoding, so both sides are
// compared as hex after converting the expected one. In the type row, 768 is 0x300, the group,
// next to the type 1009.
TEST_F(UpsBaseDb, TypeRowDefinitionRowsAndCreate) {
    EXPECT_EQ(Hex(Gbk("1009|768|UPS VEKUPS-Base|UPS 三相输入输出...")),
              Hex(feeders::Joined(fx.dbRows("select Type,GrpType,Name,Remark from tbSMType"))));
    // Ordering by rowid shows the order in which the rows were inserted. The numbers 19 to 21, 23
    // and 43 to 54 have no definition row.
    EXPECT_EQ("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,22,24,25,26,27,28,29,30,31,32,33,34,"
              "35,36,37,38,39,40,41,42,55,56,57,58,59,60,61,62,63",
              fx.dbStr("select group_concat(Fld) from (select Fld from tbSMDef order by rowid)"));
    const std::string defs = feeders::kDefCols;
    // The shared column list ends in its own order clause, so it is cut off there before the where
    // clause is added. The five rows sample the differing shapes: 29 has "0" as its upper note
    // where 30 has an empty one, and b9 carries the name b09.
    EXPECT_EQ(feeders::GbkRows({{"1009", "0", "1", "Vin1", "1", "输入电压A", "0", "10", "10", "2000",
                                 "最小值|允许最低输入电压,低于此值告警", "2350",
                                 "最大值|允许最高输入电压,超过此值告警", "0", ""},
                                {"1009", "0", "29", "b10", "1", "b10", "0", "1", "0", "0",
                                 "0:否，1:是", "0", "0", "0", ""},
                                {"1009", "0", "30", "b9", "1", "b09", "0", "1", "0", "0",
                                 "0:否，1:是", "0", "", "0", ""},
                                {"1009", "0", "42", "Mbatt", "1", "电池剩于时间", "0", "10", "10",
                                 "2000", "最小值|允许最低电池剩于时间,低于此值告警", "2350",
                                 "最大值|允许最高电池剩于时间,超过此值告警", "0", ""},
                                {"1009", "0", "60", "IB3", "1", "旁路电流C", "0", "10", "10", "0",
                                 "最小值|允许最低输出电流,低于此值告警", "150",
                                 "最大值|允许最高输出电流,超过此值告警", "0", ""}}),
              fx.dbRows(defs.substr(0, defs.find(" order by")) +
                        " where Fld in (1,29,30,42,60) order by Fld"));
    // 18 rows for 1 to 18, one for 22, 19 for 24 to 42 and 9 for 55 to 63 make 47.
    EXPECT_EQ(47, fx.dbInt("select count(*) from tbSMDef"));
    // These four rows differ from the other flag rows in holding the text "0" as upper note; the
    // check pins them so that nobody evens them out unnoticed.
    EXPECT_EQ("29,31,37,39", fx.dbStr("select group_concat(Fld) from (select Fld from tbSMDef "
                                      "where MaxNote='0' order by Fld)"));
    // The column order is part of the check. VB1 to FB3 sit beside their phase groups here
    // although their value numbers are 55 to 63, so column position and value number must not be
    // taken for one another.
    EXPECT_EQ(
        "CREATE TABLE tbUpsEx(DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,Port INTEGER,Addr "
        "INTEGER,DateUpd DATETIME,State INTEGER,SnapID INTEGER,Vin1 INTEGER,Vin2 INTEGER,Vin3 "
        "INTEGER,Vout1 INTEGER,Vout2 INTEGER,Vout3 INTEGER,VB1 INTEGER,VB2 INTEGER,VB3 INTEGER,Iin1 "
        "INTEGER,Iin2 INTEGER,Iin3 INTEGER,Iout1 INTEGER,Iout2 INTEGER,Iout3 INTEGER,IB1 INTEGER,IB2 "
        "INTEGER,IB3 INTEGER,Fin1 INTEGER,Fin2 INTEGER,Fin3 INTEGER,Fout1 INTEGER,Fout2 "
        "INTEGER,Fout3 INTEGER,FB1 INTEGER,FB2 INTEGER,FB3 INTEGER,Pout1 INTEGER,Pout2 "
        "INTEGER,Pout3 INTEGER,Tem INTEGER,status INTEGER,b15 INTEGER,b14 INTEGER,b13 INTEGER,b12 "
        "INTEGER,b11 INTEGER,b10 INTEGER,b9 INTEGER,b8 INTEGER,b7 INTEGER,b6 INTEGER,b5 INTEGER,b4 "
        "INTEGER,b3 INTEGER,b2 INTEGER,b1 INTEGER,b0 INTEGER,Vbatt INTEGER,Pbatt INTEGER,Mbatt "
        "INTEGER,Ved INTEGER,Aed INTEGER,VAed INTEGER,Vdc INTEGER,Fed INTEGER,v1 INTEGER,v2 "
        "INTEGER,v3 INTEGER,v4 INTEGER,company VARCHAR(16),mode VARCHAR(16),version VARCHAR(16))",
        // SQLite keeps the statement as executed, its first words upper-cased.
        fx.hisStr("select sql from sqlite_master where name='tbUpsEx'"));
}

TEST_F(UpsBaseDb, StatusTextByScaleMode) {
    // Mode 10 divides by 10, so 2301 reads 230.1V; mode 100 divides by 100 and gives 23.0V. Mode 7
    // matches mode 10, as the fallback for a number without a layout. Mode 50 drops the battery
    // voltage, and mode 1000 uses short labels and shows the load, 1019 as 101.9%, in place of the
    // current.
    struct Case {
        int mode;
        const char* brief;
    } cases[] = {
        {10, "输入电压:230.1V, 100.2V, 100.3V, 输出电压:100.4V, 100.5V, 100.6V, "
             "输出电流:101.0A,101.1A,101.2A, 电池电压:104.0V"},
        {7, "输入电压:230.1V, 100.2V, 100.3V, 输出电压:100.4V, 100.5V, 100.6V, "
            "输出电流:101.0A,101.1A,101.2A, 电池电压:104.0V"},
        {100, "输入电压:23.0V, 10.0V, 10.0V, 输出电压:10.0V, 10.1V, 10.1V, "
              "输出电流:10.1A,10.1A,10.1A, 电池电压:10.4V"},
        {50, "输入电压:230.1V, 100.2V, 100.3V, 输出电压:100.4V, 100.5V, 100.6V, "
             "输出电流:101.0A,101.1A,101.2A"},
        {1000, "输入:230.1V, 100.2V, 100.3V, 输出:100.4V, 100.5V, 100.6V, 负载:101.9%,102.0%,102.1%"},
    };
    for (const Case& c : cases) {
        sm.Fill();
        sm.SetScaleMode(c.mode);
        // A pointer to zeroed bits means an answered poll without alarms. A null pointer would
        // mean a failed one and clear the values.
        int bits[2] = {0, 0};
        EXPECT_EQ(1, sm.DataUpd(0, bits, nullptr, -1, fx.his())) << c.mode;
        EXPECT_EQ(Hex(Gbk(c.brief)), Hex(Brief())) << c.mode;
    }
    // Bit n - 1 stands for value n, so bit 1 is value 2. The alarm part is appended to the
    // measured text with no separator, still in mode 1000 from the last case above.
    int bits[2] = {1 << 1, 0};  // Vin2
    EXPECT_EQ(1, sm.DataUpd(SM_UPD_ALARM, bits, nullptr, -1, fx.his()));
    EXPECT_EQ(Hex(Gbk("输入:230.1V, 100.2V, 100.3V, 输出:100.4V, 100.5V, 100.6V, "
                      "负载:101.9%,102.0%,102.1%告警:输入电压B")),
              Hex(Brief()));
    EXPECT_EQ("", fx.dbStr("select St from tbSMBrief where SID=51"));
}

TEST_F(UpsBaseDb, StoresEveryColumnAndClearsWithoutAlarmBits) {
    sm.Fill();
    int bits[2] = {0, 0};
    ASSERT_EQ(1, sm.DataUpd(0, bits, nullptr, -1, fx.his()));
    // The columns are picked from the different groups of the table, both ends of the bits and the
    // three texts, so a shift in the written order can't go unnoticed.
    const char* cols = "State,Vin1,Iin1,Iin2,Iin3,VB1,IB3,FB3,Pout3,b0,Fed,v4,company,mode,version";
    EXPECT_EQ("0|2301|1007|1008|1009|1055|1060|1063|1021|1039|1047|1051|O'Maker|M3|V9",
              Row(cols, "tbUpsEx"));
    // The history row must repeat the current row column by column.
    EXPECT_EQ(Row(cols, "tbUpsEx"), LastHis(cols, "tbUpsEx"));
    // A null bit pointer reports a failed poll: State becomes 2, and numbers and texts are cleared
    // before the row is written. The status text is still built, from the zeros.
    EXPECT_EQ(1, sm.DataUpd(0, nullptr, nullptr, -1, fx.his()));
    EXPECT_EQ("2|0|0|0|0|0|0|0|0|0|0|0|||", Row(cols, "tbUpsEx"));
    EXPECT_EQ(Hex(Gbk("输入电压:0.0V, 0.0V, 0.0V, 输出电压:0.0V, 0.0V, 0.0V, "
                      "输出电流:0.0A,0.0A,0.0A, 电池电压:0.0V")),
              Hex(Brief()));
    // The clearing reaches the block in memory too, not just the stored row.
    EXPECT_EQ(0, sm.DataVal(1));
}
