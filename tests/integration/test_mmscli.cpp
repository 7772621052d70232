// The command-line client's parts: references, the Oper structure and the
// decoding of reports.
#include <gtest/gtest.h>

#include "iso/ber.h"
#include "mms/mms_data.h"
#include "mms/mms_pdu.h"
#include "mms_operate.h"
#include "mms_reference.h"
#include "mms_report.h"
#include "mms_value_text.h"

using namespace iec61850::ber;

TEST(MmscliReference, ParsesDomainAndItemWithDotsOrDollars)
{
    struct Case {
        const char* text;
        bool ok;
        const char* domain;
        const char* item;
    } cases[] = {
        {"ANIEDMONT/SENV_1_1.MX.EnvTmp.mag.f", true, "ANIEDMONT", "SENV_1_1$MX$EnvTmp$mag$f"},
        {"ANIEDMONT/SENV_1_1$MX$EnvTmp", true, "ANIEDMONT", "SENV_1_1$MX$EnvTmp"},
        {"ANIEDMONT", true, "ANIEDMONT", ""},
        {"ANIEDMONT/", false, "", ""},
        {"/LLN0", false, "", ""},
        {"ANIEDMONT/LLN0..RP", false, "", ""},
        {"ANIEDMONT/LLN0.", false, "", ""},
    };
    for (const Case& c : cases) {
        MmsRef ref;
        EXPECT_EQ(c.ok, ParseMmsRef(c.text, &ref)) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(c.domain, ref.domain) << c.text;
        EXPECT_EQ(c.item, ref.item) << c.text;
    }
}

TEST(MmscliReference, ControlAndReportBlockItems)
{
    EXPECT_EQ("lightGGIO_1_1$CO$SPCSO$Oper", OperItem("lightGGIO_1_1$SPCSO"));
    EXPECT_EQ("lightGGIO_1_1$CO$SPCSO$Oper", OperItem("lightGGIO_1_1$CO$SPCSO"));
    EXPECT_EQ("lightGGIO_1_1$CO$SPCSO$Oper", OperItem("lightGGIO_1_1$CO$SPCSO$Oper"));
    EXPECT_EQ("", OperItem("lightGGIO_1_1"));
    EXPECT_EQ("", OperItem("lightGGIO_1_1$ST$SPCSO"));
    EXPECT_EQ("LLN0$RP$urcbMeasure01", RcbItem("LLN0$urcbMeasure01"));
    EXPECT_EQ("LLN0$BR$brcb01", RcbItem("LLN0$BR$brcb01"));
    EXPECT_EQ("", RcbItem("LLN0$ST$Mod"));
}

// ctlVal, origin {orCat, orIdent}, ctlNum, T, Test, Check: the order and the
// types a server checks the written structure against.
TEST(MmscliOperate, OperStructureHasTheStandardShape)
{
    MmsValuePtr oper = BuildSpcOper(true, 7, 1700000000123ull, "me");
    ASSERT_EQ(MMS_STRUCTURE, oper->type());
    ASSERT_EQ(6u, oper->size());
    EXPECT_TRUE(oper->element(0)->getBoolean());
    const MmsValue* origin = oper->element(1);
    ASSERT_EQ(MMS_STRUCTURE, origin->type());
    ASSERT_EQ(2u, origin->size());
    EXPECT_EQ(3, origin->element(0)->getInteger());
    EXPECT_EQ(std::vector<uint8_t>({'m', 'e'}), origin->element(1)->octets());
    EXPECT_EQ(MMS_UNSIGNED, oper->element(2)->type());
    EXPECT_EQ(7u, oper->element(2)->getUnsigned());
    EXPECT_EQ(MMS_UTC_TIME, oper->element(3)->type());
    EXPECT_EQ(1700000000123ull, oper->element(3)->getUtcTimeMs());
    EXPECT_FALSE(oper->element(4)->getBoolean());
    EXPECT_EQ(MMS_BIT_STRING, oper->element(5)->type());
    EXPECT_EQ(2, oper->element(5)->bitCount());
}

namespace {

MmsValuePtr Bits(int count, std::initializer_list<int> set)
{
    MmsValuePtr v = MmsValue::newBitString(count);
    for (int b : set) v->setBit(b, true);
    return v;
}

// An InformationReport on "RPT" with the given values.
std::vector<uint8_t> ReportPdu(const std::vector<MmsValuePtr>& values, const char* list = "RPT")
{
    Writer w;
    Writer::Mark top = w.begin(iec61850::mms::tag::kUnconfirmed);
    Writer::Mark report = w.begin(contextC(0));
    Writer::Mark spec = w.begin(contextC(1));
    w.text(context(0), list);
    w.end(spec);
    Writer::Mark results = w.begin(contextC(0));
    for (const MmsValuePtr& v : values) iec61850::mms::writeData(w, *v);
    w.end(results);
    w.end(report);
    w.end(top);
    return w.take();
}

const std::vector<std::string> kMembers = {"D/A$MX$X", "D/B$MX$Y", "D/C$MX$Z"};

}  // namespace

// Sequence number, data-set name and reasons selected in OptFlds; the
// inclusion bit string picks members 0 and 2.
TEST(MmscliReport, DecodesOptionalFieldsAndIncludedMembers)
{
    std::vector<MmsValuePtr> v;
    v.push_back(MmsValue::newVisibleString("urcb01"));
    v.push_back(Bits(10, {1, 3, 4}));
    v.push_back(MmsValue::newUnsigned(42));
    v.push_back(MmsValue::newVisibleString("D/LLN0$ds"));
    v.push_back(Bits(3, {0, 2}));
    v.push_back(MmsValue::newFloat(31.5f));
    v.push_back(MmsValue::newBoolean(true));
    v.push_back(Bits(7, {1}));
    v.push_back(Bits(7, {1, 3}));
    std::vector<uint8_t> pdu = ReportPdu(v);

    Report r;
    std::string why;
    ASSERT_TRUE(DecodeReport(pdu.data(), pdu.size(), kMembers, &r, &why)) << why;
    EXPECT_EQ("urcb01", r.rptId);
    EXPECT_TRUE(r.hasSeqNum);
    EXPECT_EQ(42u, r.seqNum);
    EXPECT_EQ("D/LLN0$ds", r.dataSet);
    ASSERT_EQ(2u, r.entries.size());
    EXPECT_EQ("D/A$MX$X", r.entries[0].ref);
    EXPECT_EQ("31.5", r.entries[0].value);
    EXPECT_EQ("data-change", r.entries[0].reason);
    EXPECT_EQ("D/C$MX$Z", r.entries[1].ref);
    EXPECT_EQ("true", r.entries[1].value);
    EXPECT_EQ("data-change,data-update", r.entries[1].reason);
}

// With data references in OptFlds, they name the entries.
TEST(MmscliReport, DataReferencesNameTheEntries)
{
    std::vector<MmsValuePtr> v;
    v.push_back(MmsValue::newVisibleString("r"));
    v.push_back(Bits(10, {5}));
    v.push_back(Bits(3, {1}));
    v.push_back(MmsValue::newVisibleString("D/B$MX$Y"));
    v.push_back(MmsValue::newInteger(-3));
    std::vector<uint8_t> pdu = ReportPdu(v);
    Report r;
    std::string why;
    ASSERT_TRUE(DecodeReport(pdu.data(), pdu.size(), {}, &r, &why)) << why;
    ASSERT_EQ(1u, r.entries.size());
    EXPECT_EQ("D/B$MX$Y", r.entries[0].ref);
    EXPECT_EQ("-3", r.entries[0].value);
}

TEST(MmscliReport, RejectsWhatIsNoWellFormedReport)
{
    auto base = [] {
        std::vector<MmsValuePtr> v;
        v.push_back(MmsValue::newVisibleString("r"));
        v.push_back(Bits(10, {}));
        v.push_back(Bits(3, {0, 1}));
        return v;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> pdu;
    };
    std::vector<Case> cases;
    {
        auto v = base();
        v.push_back(MmsValue::newInteger(1));  // one value for two members
        cases.push_back({"fewer values than included members", ReportPdu(v)});
    }
    {
        auto v = base();
        for (int i = 0; i < 3; i++) v.push_back(MmsValue::newInteger(i));
        cases.push_back({"more values than announced", ReportPdu(v)});
    }
    {
        auto v = base();
        v.push_back(MmsValue::newInteger(1));
        v.push_back(MmsValue::newInteger(2));
        cases.push_back({"another list", ReportPdu(v, "XYZ")});
    }
    {
        std::vector<MmsValuePtr> v;
        v.push_back(MmsValue::newVisibleString("r"));
        v.push_back(Bits(10, {1}));  // SeqNum announced, a text sent
        v.push_back(MmsValue::newVisibleString("x"));
        v.push_back(Bits(1, {}));
        cases.push_back({"SeqNum of the wrong type", ReportPdu(v)});
    }
    cases.push_back({"truncated PDU", std::vector<uint8_t>{0xA3, 0x10, 0xA0}});
    for (const Case& c : cases) {
        Report r;
        std::string why;
        EXPECT_FALSE(DecodeReport(c.pdu.data(), c.pdu.size(), kMembers, &r, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

TEST(MmscliValueText, OneLinePerValue)
{
    MmsValuePtr s = MmsValue::newStructure();
    s->append(MmsValue::newFloat(25.3f));
    s->append(Bits(4, {1}));
    s->append(MmsValue::newUtcTime(86400123));
    EXPECT_EQ("{25.3, 0100, 1970-01-02T00:00:00.123Z}", MmsValueText(*s));
    const uint8_t bytes[] = {0x0A, 0xFF};
    EXPECT_EQ("0AFF", MmsValueText(*MmsValue::newOctetString(bytes, 2)));
    EXPECT_EQ("\"QX\"", MmsValueText(*MmsValue::newVisibleString("QX")));
    EXPECT_EQ("object-non-existent", DataAccessErrorText(10));
    EXPECT_EQ("data-access-error-99", DataAccessErrorText(99));
}
