/*
 * Checks which writes to a model variable are stored and which are refused, and with which error.
 * A write has to pass the access rule of its functional constraint and then the check of its value
 * against the variable's type. Most tests write through item ids of the small model and read the
 * text back to see what was stored. The string and float tests build a model of their own with the
 * setting types they need, and destroy it at the end.
 */
#include "model/model_nodes.h"
#include "model_test.h"

#include <gtest/gtest.h>

using namespace iec61850;

namespace {

using WriteTest = SmallModelTest;

// Takes the elements by value and moves each into the new structure, which owns them afterwards;
// their order becomes the component order.
MmsValuePtr structureOf(std::vector<MmsValuePtr> elements)
{
    MmsValuePtr s = MmsValue::newStructure();
    for (MmsValuePtr& e : elements)
        s->append(std::move(e));
    return s;
}

// Builds the value of a whole setting object, two levels deep: setMag(-3) is {{-3}}, the outer
// structure for the object and the inner one for its setMag, which holds i.
MmsValuePtr setMag(int64_t v)
{
    std::vector<MmsValuePtr> inner;
    inner.push_back(MmsValue::newInteger(v));
    std::vector<MmsValuePtr> outer;
    outer.push_back(structureOf(std::move(inner)));
    return structureOf(std::move(outer));
}

} // namespace

TEST_F(WriteTest, SettingLeafAndWholeObjectAreStored)
{
    const std::string leaf = "airGGIO_1_1$SP$SetTmp$setMag$i";
    EXPECT_EQ(writeVariable(ref(leaf), *MmsValue::newInteger(26)), DataAccessError::Success);
    EXPECT_EQ(read(leaf), "26");

    EXPECT_EQ(writeVariable(ref("airGGIO_1_1$SP$SetFan"), *setMag(-3)),
              DataAccessError::Success);
    // The components come as Power, SetTmp, SetMode, SetFan. Both the leaf write and the object
    // write show up, and the two settings not written still read 0.
    EXPECT_EQ(read("airGGIO_1_1$SP"), "{{{0}},{{26}},{{0}},{{-3}}}");
}

TEST_F(WriteTest, AccessFollowsTheFunctionalConstraint)
{
    // The constraint alone does not settle the answer: SP of airGGIO_1_1 holds settings, but SP of
    // LLN0 holds the setting group block and counts as a control block. A whole node without a
    // constraint is denied, even though its SP part could be written.
    const struct {
        const char* itemId;
        WriteAccess access;
    } cases[] = {
        {"airGGIO_1_1$SP$Power$setMag$i", WriteAccess::Settings},
        {"airGGIO_1_1$SP", WriteAccess::Settings},
        {"airGGIO_1_1", WriteAccess::Denied},
        {"lightGGIO_1_1$CF$SPCSO$ctlModel", WriteAccess::Denied},
        {"SENV_1_1$DC$EnvTmp$dU", WriteAccess::Denied},
        {"lightGGIO_1_1$ST$Ind$stVal", WriteAccess::Denied},
        {"SENV_1_1$MX$EnvTmp$mag$f", WriteAccess::Denied},
        {"lightGGIO_1_1$CO$SPCSO$Oper", WriteAccess::Control},
        {"lightGGIO_1_1$CO$SPCSO$Oper$ctlVal", WriteAccess::Control},
        {"LLN0$RP$urcbMeasure01$RptEna", WriteAccess::ControlBlock},
        {"LLN0$RP", WriteAccess::ControlBlock},
        {"LLN0$GO$gse01$GoEna", WriteAccess::ControlBlock},
        {"LLN0$SP$SGCB$ActSG", WriteAccess::ControlBlock},
        {"LLN0$SP", WriteAccess::ControlBlock},
    };
    for (const auto& c : cases) {
        VariableRef r = ref(c.itemId);
        ASSERT_TRUE(r) << c.itemId;
        EXPECT_EQ(writeAccess(r), c.access) << c.itemId;
    }
}

TEST_F(WriteTest, RefusedWritesChangeNothing)
{
    MmsValuePtr on = MmsValue::newBoolean(true);
    // 1 << 31 is 2147483648, one more than an INT32 can hold. The cast comes before the shift so
    // that the shift is done in 64 bits.
    MmsValuePtr tooBig = MmsValue::newInteger(int64_t(1) << 31);
    MmsValuePtr asFloat = MmsValue::newFloat(26);
    // The number 1 would fit the INT32 setting, so its refusal there shows that the signedness of
    // the value has to match too.
    MmsValuePtr asUnsigned = MmsValue::newUnsigned(1);
    MmsValuePtr text = MmsValue::newMmsString("x");
    MmsValuePtr emptyStruct = MmsValue::newStructure();
    const struct {
        const char* itemId;
        const MmsValue& value;
        DataAccessError error;
    } cases[] = {
        {"airGGIO_1_1$SP$SetTmp$setMag$i", *tooBig, DataAccessError::TypeInconsistent},
        {"airGGIO_1_1$SP$SetTmp$setMag$i", *asFloat, DataAccessError::TypeInconsistent},
        {"airGGIO_1_1$SP$SetTmp$setMag$i", *asUnsigned, DataAccessError::TypeInconsistent},
        {"airGGIO_1_1$SP$SetTmp", *emptyStruct, DataAccessError::TypeInconsistent},
        {"lightGGIO_1_1$CF$SPCSO$ctlModel", *MmsValue::newInteger(0),
         DataAccessError::ObjectAccessDenied},
        {"SENV_1_1$DC$EnvTmp$dU", *text, DataAccessError::ObjectAccessDenied},
        {"lightGGIO_1_1$ST$Ind$stVal", *on, DataAccessError::ObjectAccessDenied},
        {"SENV_1_1$MX$EnvTmp$mag$f", *asFloat, DataAccessError::ObjectAccessDenied},
        {"lightGGIO_1_1$CO$SPCSO$Oper$ctlVal", *on, DataAccessError::ObjectAccessDenied},
        {"LLN0$RP$urcbMeasure01$RptEna", *on, DataAccessError::ObjectAccessDenied},
        {"LLN0$SP$SGCB$ActSG", *asUnsigned, DataAccessError::ObjectAccessDenied},
    };
    // The text of these four nodes covers the targets of the table, so a refused write that still
    // changed a value would show up in the comparison after the loop.
    std::string before = read("airGGIO_1_1") + read("lightGGIO_1_1") + read("SENV_1_1") +
                         read("LLN0");
    for (const auto& c : cases)
        EXPECT_EQ(writeVariable(ref(c.itemId), c.value), c.error) << c.itemId;
    EXPECT_EQ(read("airGGIO_1_1") + read("lightGGIO_1_1") + read("SENV_1_1") + read("LLN0"),
              before);
    // The node and its SP constraint exist here, but the object does not, which gives a different
    // error from a denied or mistyped write.
    EXPECT_EQ(writeVariable(ref("airGGIO_1_1$SP$Nope"), *on), DataAccessError::ObjectNonExistent);
}

TEST_F(WriteTest, WholeObjectWriteNeedsEveryComponentOfTheRightType)
{
    // One bad component among good ones: the whole write is refused.
    std::vector<MmsValuePtr> parts;
    parts.push_back(setMag(1)->element(0)->clone());
    parts.push_back(setMag(2)->element(0)->clone());
    parts.push_back(setMag(3)->element(0)->clone());
    parts.push_back(MmsValue::newBoolean(true));
    EXPECT_EQ(writeVariable(ref("airGGIO_1_1$SP"), *structureOf(std::move(parts))),
              DataAccessError::TypeInconsistent);
    EXPECT_EQ(read("airGGIO_1_1$SP"), "{{{0}},{{0}},{{0}},{{0}}}");
}

TEST(WriteStringTypes, LengthEncodingAndCharactersAreChecked)
{
    // The gateway has no text settings; build two.
    IedModel* model = IedModel_create("IED");
    LogicalNode* ln = LogicalNode_create("GGIO1", LogicalDevice_create("LD", model));
    auto* dobj = reinterpret_cast<ModelNode*>(newDataObject("Name", reinterpret_cast<ModelNode*>(ln)));
    // The SP constraint makes both attributes settings, so a write gets past the access rule and
    // the outcome depends on the text alone.
    newDataAttribute({"txt", IEC61850_UNICODE_STRING_255, IEC61850_FC_SP, 0, nullptr, 0}, dobj);
    newDataAttribute({"vis", IEC61850_VISIBLE_STRING_129, IEC61850_FC_SP, 0, nullptr, 0}, dobj);
    LogicalDevice* device = findDomain(model, "IEDLD");

    // Each of these characters takes three bytes in UTF-8, so the text is 765 bytes long but 255
    // characters. That it is accepted shows the limit counts characters, not bytes.
    std::string wide255;
    for (int i = 0; i < 255; ++i)
        wide255 += u8"温";
    // Apart from lengths one past the limit, the refused texts are a three-byte sequence cut after
    // two bytes (E6 B8), an overlong form of NUL (C0 80), a byte that UTF-8 never uses (FF), a
    // visible string for a Unicode attribute and a line break in a visible string. The literal
    // after \xFF is split because the hex escape would otherwise take in the b.
    const struct {
        const char* item;
        MmsValuePtr value;
        DataAccessError error;
    } cases[] = {
        {"txt", MmsValue::newMmsString(u8"温度"), DataAccessError::Success},
        {"txt", MmsValue::newMmsString(wide255), DataAccessError::Success},
        {"txt", MmsValue::newMmsString(std::string(256, 'a')), DataAccessError::TypeInconsistent},
        {"txt", MmsValue::newMmsString("\xE6\xB8"), DataAccessError::TypeInconsistent},
        {"txt", MmsValue::newMmsString("\xC0\x80"), DataAccessError::TypeInconsistent},
        {"txt", MmsValue::newMmsString("a\xFF" "b"), DataAccessError::TypeInconsistent},
        {"txt", MmsValue::newVisibleString("a"), DataAccessError::TypeInconsistent},
        {"vis", MmsValue::newVisibleString(std::string(129, 'a')), DataAccessError::Success},
        {"vis", MmsValue::newVisibleString(std::string(130, 'a')), DataAccessError::TypeInconsistent},
        {"vis", MmsValue::newVisibleString("a\nb"), DataAccessError::TypeInconsistent},
    };
    for (const auto& c : cases) {
        VariableRef r = findVariable(device, std::string("GGIO1$SP$Name$") + c.item);
        ASSERT_TRUE(r) << c.item;
        EXPECT_EQ(writeVariable(r, *c.value), c.error) << c.item << " " << c.value->text().size();
    }
    // The two refused writes that followed the 129 characters left the stored text as it was.
    EXPECT_EQ(readVariable(findVariable(device, "GGIO1$SP$Name$vis"))->text(), std::string(129, 'a'));
    IedModel_destroy(model);
}

TEST(WriteFloatTypes, AFloat32TakesOnlyA32BitFloat)
{
    // The gateway has no float settings; build one.
    IedModel* model = IedModel_create("IED");
    LogicalNode* ln = LogicalNode_create("GGIO1", LogicalDevice_create("LD", model));
    auto* dobj = reinterpret_cast<ModelNode*>(newDataObject("Lim", reinterpret_cast<ModelNode*>(ln)));
    newDataAttribute({"f", IEC61850_FLOAT32, IEC61850_FC_SP, 0, nullptr, 0}, dobj);
    const VariableRef f = findVariable(findDomain(model, "IEDLD"), "GGIO1$SP$Lim$f");
    ASSERT_TRUE(f);

    EXPECT_EQ(writeVariable(f, *MmsValue::newFloat(2.5f)), DataAccessError::Success);
    // 1e300 is beyond the range of a 32-bit float, but 2.5 and 0.0 would convert exactly. All
    // three are refused, so the width of the value decides, not its number.
    for (double d : {1e300, 2.5, 0.0}) {
        EXPECT_EQ(writeVariable(f, *MmsValue::newDouble(d)), DataAccessError::TypeInconsistent) << d;
        // The check on its own must give the same answer as the write.
        EXPECT_EQ(checkWrittenValue(f, *MmsValue::newDouble(d)), DataAccessError::TypeInconsistent)
            << d;
    }
    const MmsValuePtr stored = readVariable(f);
    EXPECT_FALSE(stored->isDouble());
    // An exact comparison works because 2.5 has an exact binary form. A stored 0.0 from the loop
    // would show up here.
    EXPECT_EQ(stored->getFloat(), 2.5f);
    IedModel_destroy(model);
}
