/*
 * Checks how a model's nodes, data objects and control blocks appear as MMS types and values. Item
 * ids such as SENV_1_1$MX$EnvTmp are resolved to a variable reference, whose type and value are
 * rendered to text and compared with literals. A recursive shape check then ties types and values
 * together over the variable names the device lists. The fixture tests work on the model of
 * SmallModelTest; the last two tests build their own and destroy it at the end.
 */
#include "model_test.h"

#include <gtest/gtest.h>

using namespace iec61850;

namespace {

class TypesReadTest : public SmallModelTest {
protected:
    std::string type(const char* itemId) { return renderType(typeOf(ref(itemId))); }
};

std::vector<std::string> componentNames(const TypeSpec& spec)
{
    std::vector<std::string> out;
    for (const TypeSpec& c : spec.components)
        out.push_back(c.name);
    return out;
}

// Whether a value has exactly the shape its type description announces.
bool matches(const TypeSpec& spec, const MmsValue& value)
{
    // The kinds are compared first, so the size checks below only meet a value of the announced
    // kind.
    if (value.type() != spec.type)
        return false;
    switch (spec.type) {
    case MMS_BIT_STRING:
        return value.bitCount() == spec.size;
    case MMS_FLOAT:
        // For a float, size is the width in bits: 64 demands a double, another width demands a
        // single.
        return value.isDouble() == (spec.size == 64);
    case MMS_STRUCTURE:
        // The counts must agree before the loop, which indexes the type's components by the
        // value's positions.
        if (value.size() != spec.components.size())
            return false;
        for (size_t i = 0; i < value.size(); ++i)
            if (!matches(spec.components[i], *value.element(i)))
                return false;
        return true;
    // For the other kinds only the kind counts: a string over its length limit or an integer out
    // of range would still match.
    default:
        return true;
    }
}

} // namespace

TEST_F(TypesReadTest, LogicalNodeTypeGroupsByConstraintInStandardOrder)
{
    // The constraint is the outer level and the object the inner one, so EnvTmp appears twice,
    // under MX with its measurement and under DC with its text.
    EXPECT_EQ(type("SENV_1_1"),
              "{MX:{EnvTmp:{mag:{f:F32},q:B13,t:UTC},EnvHum:{mag:{f:F32},q:B13,t:UTC}},"
              "DC:{EnvTmp:{dU:S<=255},EnvHum:{dU:S<=255}}}");
    EXPECT_EQ(componentNames(typeOf(ref("LLN0"))),
              (std::vector<std::string>{"ST", "SP", "RP", "GO"}));
    EXPECT_EQ(componentNames(typeOf(ref("lightGGIO_1_1"))),
              (std::vector<std::string>{"ST", "CF", "DC", "CO"}));
    EXPECT_EQ(componentNames(typeOf(ref("airGGIO_1_1"))),
              (std::vector<std::string>{"MX", "SP", "DC"}));
}

TEST_F(TypesReadTest, TypesAtEachDepth)
{
    // Each further $ part of an item id goes one level down: airGGIO_1_1$SP gives a structure of
    // objects, while SENV_1_1$MX$EnvTmp$mag$f gives the bare leaf type without braces.
    const struct {
        const char* itemId;
        const char* type;
    } cases[] = {
        {"airGGIO_1_1$SP", "{Power:{setMag:{i:I32}},SetTmp:{setMag:{i:I32}},"
                           "SetMode:{setMag:{i:I32}},SetFan:{setMag:{i:I32}}}"},
        {"lightGGIO_1_1$CO$SPCSO",
         "{Oper:{ctlVal:BOOL,origin:{orCat:I8,orIdent:O<=64},ctlNum:U8,T:UTC,Test:BOOL,"
         "Check:B2}}"},
        {"lightGGIO_1_1$ST$SPCSO", "{stVal:BOOL,q:B13,t:UTC}"},
        {"SENV_1_1$MX$EnvTmp$mag$f", "F32"},
        {"LLN0$RP$urcbMeasure01",
         "{RptID:V<=129,RptEna:BOOL,Resv:BOOL,DatSet:V<=129,ConfRev:U32,OptFlds:B10,"
         "BufTm:U32,SqNum:U8,TrgOps:B6,IntgPd:U32,GI:BOOL}"},
        {"LLN0$GO$gse01",
         "{GoEna:BOOL,GoID:V<=129,DatSet:V<=129,ConfRev:U32,NdsCom:BOOL,"
         "DstAddress:{Addr:O6,PRIORITY:U8,VID:U16,APPID:U16},MinTime:U32,MaxTime:U32,"
         "FixedOffs:BOOL}"},
        {"LLN0$SP$SGCB", "{NumOfSG:U8,ActSG:U8,EditSG:U8,CnfEdit:BOOL,LActTm:UTC,ResvTms:U16}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(type(c.itemId), c.type) << c.itemId;
    // The type a reference resolves to has an empty name at its top; names belong to the
    // components inside a structure.
    EXPECT_EQ(typeOf(ref("SENV_1_1$MX$EnvTmp")).name, "");
}

TEST_F(TypesReadTest, ReadGivesOnlyTheComponentsOfTheConstraint)
{
    DataAttribute* mag = attr("SENV_1_1$MX$EnvTmp$mag$f");
    mag->mmsValue->setFloat(25.3);
    attr("SENV_1_1$MX$EnvTmp$t")->mmsValue->setUtcTimeMs(1766000000123ull);
    attr("SENV_1_1$MX$EnvHum$mag$f")->mmsValue->setFloat(61.5);

    EXPECT_EQ(read("SENV_1_1$MX$EnvTmp$mag$f"), "25.3");
    EXPECT_EQ(read("SENV_1_1$MX$EnvTmp"), "{{25.3},b'0000000000000',t:1766000000123}");
    // Reading the whole node adds a level for the constraints around the objects. The time stamp
    // of EnvHum was not set, so it reads as 0.
    EXPECT_EQ(read("SENV_1_1"),
              "{{{{25.3},b'0000000000000',t:1766000000123},{{61.5},b'0000000000000',t:0}},"
              "{{\"" + std::string(u8"温度") + "\"},{\"" + std::string(u8"湿度") + "\"}}}");
    EXPECT_EQ(read("lightGGIO_1_1$CF"), "{{1}}");
    EXPECT_EQ(read("NOPE"), "(none)");
}

// Bit 0 is the leftmost digit of a rendered bit string and stays clear in OptFlds and TrgOps. The
// trigger mask 0x15 is 1 + 4 + 16, integer bits 0, 2 and 4, which land one place further on at
// string bits 1, 3 and 5: 010101.
TEST_F(TypesReadTest, ControlBlocksReadWithTheirConfiguredValues)
{
    // OptFlds: every option bit (1..8); TrgOps 0x15: dchg, dupd, GI.
    EXPECT_EQ(read("LLN0$RP$urcbMeasure01"),
              "{\"urcbMeasure01\",false,false,\"ANIEDMONT/LLN0$dsMeasure\",u1,b'0111111110',"
              "u50,u0,b'010101',u0,false}");
    EXPECT_EQ(read("LLN0$RP$brcbState06$DatSet"), "\"ANIEDMONT/LLN0$dsState\"");
    EXPECT_EQ(read("LLN0$GO$gse01"),
              "{false,\"urcbMeasure01\",\"ANIEDMONT/LLN0$events\",u1,false,"
              "{x'010ccd010001',u4,u0,u4096},u200,u3000,false}");
    EXPECT_EQ(read("LLN0$SP$SGCB"), "{u1,u1,u0,false,t:0,u0}");
}

TEST_F(TypesReadTest, EveryValueHasTheShapeOfItsType)
{
    for (const std::string& name : variableNames(gw.device)) {
        VariableRef r = findVariable(gw.device, name);
        MmsValuePtr value = readVariable(r);
        // A missing value has to end the test here, because the next check dereferences it.
        ASSERT_TRUE(value) << name;
        EXPECT_TRUE(matches(typeOf(r), *value)) << name << ": " << renderValue(*value);
    }
}

TEST_F(TypesReadTest, DescriptionWithoutTextReadsEmptyAndStaysUnset)
{
    DataObject* extra = CDC_SPS_create("Extra", reinterpret_cast<ModelNode*>(gw.lln0),
                                       CDC_OPTION_DESC_UNICODE);
    ASSERT_NE(extra, nullptr);
    // The read answers with an empty string but stores none, so mmsValue is still null afterwards.
    // This must be checked before leafValue is called for the same attribute.
    EXPECT_EQ(read("LLN0$DC$Extra$dU"), "\"\"");
    EXPECT_EQ(attr("LLN0$DC$Extra$dU")->mmsValue, nullptr);

    MmsValue* created = leafValue(attr("LLN0$DC$Extra$dU"));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->type(), MMS_STRING);
    EXPECT_EQ(leafValue(attr("SENV_1_1$MX$EnvTmp$mag")), nullptr); // constructed
}

TEST(ControlBlockOptions, BufferedBlockAndDefaultReportId)
{
    IedModel* model = IedModel_create("IED");
    LogicalNode* lln0 = LogicalNode_create("LLN0", LogicalDevice_create("LD", model));
    // The report id is null, and the read below shows the block's own reference in its place. The
    // numbers 7, 100 and 5000 come back as ConfRev, BufTm and IntgPd.
    ReportControlBlock_create("brcb", lln0, nullptr, true, "ds", 7, TRG_OPT_INTEGRITY,
                              RPT_OPT_SEQ_NUM | RPT_OPT_CONF_REV, 100, 5000);
    ReportControlBlock_create("urcb", lln0, nullptr, false, nullptr, 1, 0, 0, 0, 0);
    LogicalDevice* device = findDomain(model, "IEDLD");
    ASSERT_NE(device, nullptr);

    VariableRef brcb = findVariable(device, "LLN0$BR$brcb");
    ASSERT_TRUE(brcb);
    EXPECT_EQ(renderType(typeOf(brcb)),
              "{RptID:V<=129,RptEna:BOOL,DatSet:V<=129,ConfRev:U32,OptFlds:B10,BufTm:U32,"
              "SqNum:U16,TrgOps:B6,IntgPd:U32,GI:BOOL,PurgeBuf:BOOL,EntryID:O8,TimeofEntry:BT6}");
    // Sequence number and configuration revision set string bits 1 and 8, and the integrity
    // trigger sets bit 4. The unset entry time renders as 441763200000, the milliseconds of the
    // 5113 days from 1970 to 1984, where MMS binary time starts.
    EXPECT_EQ(renderValue(*readVariable(brcb)),
              "{\"IEDLD/LLN0$BR$brcb\",false,\"IEDLD/LLN0$ds\",u7,b'0100000010',u100,u0,"
              "b'000010',u5000,false,false,x'0000000000000000',bt:441763200000}");
    EXPECT_EQ(renderValue(*readVariable(findVariable(device, "LLN0$RP$urcb$DatSet"))), "\"\"");
    // A buffered block is listed under BR only, so the same name under RP finds nothing.
    EXPECT_FALSE(findVariable(device, "LLN0$RP$brcb"));
    IedModel_destroy(model);
}

TEST(FcOrder, NodeWithManyConstraintsKeepsTheStandardOrder)
{
    gwmodel::Shape shape{};
    shape[gwmodel::Door] = 1;
    gwmodel::Model gw = gwmodel::build(shape);
    VariableRef door = findVariable(gw.device, "doorGGIO_1_1");
    EXPECT_EQ(componentNames(typeOf(door)),
              (std::vector<std::string>{"ST", "MX", "SP", "CF", "DC", "CO"}));
    MmsValuePtr value = readVariable(door);
    EXPECT_TRUE(matches(typeOf(door), *value));
    // ST: Ind, Event, SPCSO in creation order; MX: GenID, DoorID.
    EXPECT_EQ(renderType(typeOf(findVariable(gw.device, "doorGGIO_1_1$ST"))),
              "{Ind:{stVal:BOOL,q:B13,t:UTC},Event:{stVal:I32,q:B13,t:UTC},"
              "SPCSO:{stVal:BOOL,q:B13,t:UTC}}");
    IedModel_destroy(gw.model);
}
