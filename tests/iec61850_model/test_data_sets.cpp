/*
 * Checks how the model's data sets are named, found and expanded into members. The small model
 * supplies two sets filled by build, and one test adds a third with odd entries. Members are
 * compared by item id and by what their reference resolves to.
 */
#include "model_test.h"

#include <gtest/gtest.h>

using namespace iec61850;

namespace {

using DataSetTest = SmallModelTest;

std::vector<std::string> itemIds(const std::vector<DataSetMember>& members)
{
    std::vector<std::string> out;
    for (const DataSetMember& m : members)
        out.push_back(m.itemId);
    return out;
}

} // namespace

TEST_F(DataSetTest, NamesAndReferences)
{
    EXPECT_EQ(dataSetNames(gw.device),
              (std::vector<std::string>{"LLN0$dsMeasure", "LLN0$dsState"}));
    // Lookup needs the logical node prefix and returns the very object that build created.
    EXPECT_EQ(findDataSet(gw.device, "LLN0$dsState"), gw.dsState);
    EXPECT_EQ(findDataSet(gw.device, "dsState"), nullptr);
    EXPECT_EQ(findDataSet(gw.device, "LLN0$events"), nullptr);
    EXPECT_EQ(dataSetReference(gw.dsMeasure), "ANIEDMONT/LLN0$dsMeasure");
}

// Order follows the family table, not the alphabet: EnvTmp comes before EnvHum. SENV_1_1 gives two
// measurements and airGGIO_1_1 four, hence the six elements; lightGGIO_1_1 adds only to dsState.
TEST_F(DataSetTest, MembersInBuildOrderResolveToWholeObjects)
{
    std::vector<DataSetMember> measure = dataSetMembers(gw.dsMeasure);
    EXPECT_EQ(itemIds(measure),
              (std::vector<std::string>{"SENV_1_1$MX$EnvTmp", "SENV_1_1$MX$EnvHum",
                                        "airGGIO_1_1$MX$Pwr", "airGGIO_1_1$MX$Mode",
                                        "airGGIO_1_1$MX$Tmp", "airGGIO_1_1$MX$Fan"}));
    for (const DataSetMember& m : measure) {
        EXPECT_EQ(m.domainId, "ANIEDMONT");
        // Fatal, because the next lines dereference the node.
        ASSERT_TRUE(m.ref) << m.itemId;
        EXPECT_EQ(m.ref.fc, IEC61850_FC_MX);
        EXPECT_EQ(m.ref.node->modelType, DataObjectModelType) << m.itemId;
        EXPECT_EQ(itemIdOf(m.ref), m.itemId);
    }
    EXPECT_EQ(itemIds(dataSetMembers(gw.dsState)),
              (std::vector<std::string>{"lightGGIO_1_1$ST$Ind", "lightGGIO_1_1$ST$Alm",
                                        "lightGGIO_1_1$ST$SPCSO"}));
    EXPECT_EQ(gw.dsMeasure->elementCount, 6);
}

// Unresolved members stay in the list, so its size and positions still match the entries.
TEST_F(DataSetTest, MembersThatNameNothingStayUnresolved)
{
    DataSet* ds = DataSet_create("dsOdd", gw.lln0);
    // The dotted component is joined to the item id with dollar signs, giving $mag$f, and the
    // reference then points at that attribute.
    DataSetEntry_create(ds, "SENV_1_1$MX$EnvTmp", -1, "mag.f");
    // The three entries from here on fail for different reasons: EnvTmp has nothing under ST, node
    // SENV_9_9 does not exist, and index 0 asks for an element of an object that is no array.
    DataSetEntry_create(ds, "SENV_1_1$ST$EnvTmp", -1, nullptr);
    DataSetEntry_create(ds, "SENV_9_9$MX$EnvTmp", -1, nullptr);
    DataSetEntry_create(ds, "SENV_1_1$MX$EnvTmp", 0, nullptr);
    std::vector<DataSetMember> members = dataSetMembers(ds);
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(members[0].itemId, "SENV_1_1$MX$EnvTmp$mag$f");
    EXPECT_TRUE(members[0].ref);
    EXPECT_STREQ(members[0].ref.node->name, "f");
    for (size_t i = 1; i < members.size(); ++i)
        EXPECT_FALSE(members[i].ref) << members[i].itemId;
}
