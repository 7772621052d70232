/*
 * Builds the model at its largest shape, counts its nodes and data set members, and checks that
 * members and listed names resolve before the model is destroyed.
 */
#include "gateway_model.h"
#include "model/mms_mapping.h"

#include <gtest/gtest.h>

using namespace iec61850;

// Sixteen of every device family and the door: 178 logical nodes. The
// sanitizer build checks that destroying the model frees everything.
TEST(LargestModel, BuildsBrowsesResolvesAndFrees)
{
    gwmodel::Model gw = gwmodel::build(gwmodel::largestShape());
    int nodes = 0;
    for (const ModelNode* n = gw.device->firstChild; n; n = n->sibling)
        ++nodes;
    EXPECT_EQ(nodes, 178);
    // Per node, the measurement lists hold 2, 2, 3, 1, 1 and 4 names for the families with sixteen
    // nodes: 13 * 16 = 208, plus 2 for the door. The state lists give 1 + 1 + 2 + 2... for the
    // same total.
    EXPECT_EQ(gw.dsMeasure->elementCount, 210);
    EXPECT_EQ(gw.dsState->elementCount, 210);

    for (DataSet* ds : {gw.dsMeasure, gw.dsState})
        for (const DataSetMember& m : dataSetMembers(ds))
            EXPECT_TRUE(m.ref) << m.itemId;

    std::vector<std::string> names = variableNames(gw.device);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const std::string& name : names) {
        VariableRef ref = findVariable(gw.device, name);
        ASSERT_TRUE(ref) << name;
        ASSERT_EQ(itemIdOf(ref), name);
    }
    // airGGIO_4_4 is the last of sixteen, index 15.
    EXPECT_NE(std::find(names.begin(), names.end(), "airGGIO_4_4$SP$SetMode$setMag$i"),
              names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "doorGGIO_1_1$ST$Event$stVal"), names.end());
    IedModel_destroy(gw.model);
}
