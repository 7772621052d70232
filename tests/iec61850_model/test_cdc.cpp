/*
 * Checks the common data class builders: which attributes each creates, in what order, with which
 * initial values, and which arguments are refused. The fixture gives each test a fresh model with
 * one logical node, and tests hang data objects under it. Whole structures are compared by
 * flattening the attribute tree into one line per attribute. Child lookup by dotted path is tested
 * here too, since the value checks rely on it.
 */
#include "iec61850_cdc.h"
#include "iec61850_dynamic_model.h"
#include "model/mms_mapping.h"
#include "render.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

ModelNode* asNode(void* p)
{
    return static_cast<ModelNode*>(p);
}

// Returns null when the path names nothing, so a caller that dereferences the result also relies
// on the attribute being there.
DataAttribute* attr(DataObject* dobj, const char* path)
{
    return reinterpret_cast<DataAttribute*>(ModelNode_getChild(asNode(dobj), path));
}

// "path FC type trgOps" for every attribute, depth first.
std::vector<std::string> listAttributes(const ModelNode* node, const std::string& prefix = "")
{
    std::vector<std::string> out;
    for (const ModelNode* c = node->firstChild; c; c = c->sibling) {
        // The cast holds because listing starts at a data object whose children, at each level,
        // are attributes. A logical node must not be passed, as its children are data objects.
        auto* da = reinterpret_cast<const DataAttribute*>(c);
        std::string path = prefix + c->name;
        out.push_back(path + " " + iec61850::fcName(da->fc) + " " +
                      renderType(iec61850::typeOfAttribute(da->type)) + " " +
                      std::to_string(da->triggerOptions));
        // Children follow their parent directly, with its path as prefix: mag, then mag.f, and
        // only then q.
        for (const std::string& sub : listAttributes(c, path + "."))
            out.push_back(sub);
    }
    return out;
}

class CdcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = IedModel_create("IED");
        ln = LogicalNode_create("GGIO1", LogicalDevice_create("LD", model));
    }
    // Frees the objects a test has created under the node as well, so tests never delete them one
    // by one.
    void TearDown() override { IedModel_destroy(model); }
    ModelNode* parent() { return asNode(ln); }

    IedModel* model = nullptr;
    LogicalNode* ln = nullptr;
};

// The quality and time lines shared by the status classes. MV spells out its own, because there
// they fall under MX instead of ST.
const char* const kStatusQT[] = {"q ST B13 2", "t ST UTC 0"};

// what labels failures, create builds the object under the given node, and attributes holds the
// expected lines in listing order.
struct CdcCase {
    const char* what;
    std::function<DataObject*(ModelNode*)> create;
    std::vector<std::string> attributes;
};

} // namespace

// The trigger options at the end of each line are a bit mask, so 5 is 4 + 1. The dU line appears
// exactly where a case passes the description option, and in the direct control case it comes
// before Oper. Without a control model, SPC still has ctlModel but no Oper.
TEST_F(CdcTest, EachClassHasItsAttributesInStandardOrder)
{
    const uint32_t dU = CDC_OPTION_DESC_UNICODE;
    const CdcCase cases[] = {
        {"SPS", [&](ModelNode* p) { return CDC_SPS_create("A", p, dU); },
         {"stVal ST BOOL 1", kStatusQT[0], kStatusQT[1], "dU DC S<=255 0"}},
        {"INS", [&](ModelNode* p) { return CDC_INS_create("A", p, 0); },
         {"stVal ST I32 5", kStatusQT[0], kStatusQT[1]}},
        {"ENS", [&](ModelNode* p) { return CDC_ENS_create("A", p, 0); },
         {"stVal ST I8 5", kStatusQT[0], kStatusQT[1]}},
        {"MV float", [&](ModelNode* p) { return CDC_MV_create("A", p, dU, false); },
         {"mag MX {} 5", "mag.f MX F32 5", "q MX B13 2", "t MX UTC 0", "dU DC S<=255 0"}},
        {"MV integer", [&](ModelNode* p) { return CDC_MV_create("A", p, 0, true); },
         {"mag MX {} 5", "mag.i MX I32 5", "q MX B13 2", "t MX UTC 0"}},
        {"ASG integer", [&](ModelNode* p) { return CDC_ASG_create("A", p, dU, true); },
         {"setMag SP {} 1", "setMag.i SP I32 1", "dU DC S<=255 0"}},
        {"ASG float", [&](ModelNode* p) { return CDC_ASG_create("A", p, 0, false); },
         {"setMag SP {} 1", "setMag.f SP F32 1"}},
        {"SPC status only", [&](ModelNode* p) { return CDC_SPC_create("A", p, 0, 0); },
         {"stVal ST BOOL 1", kStatusQT[0], kStatusQT[1], "ctlModel CF I8 1"}},
        {"SPC direct control",
         [&](ModelNode* p) { return CDC_SPC_create("A", p, dU, CDC_CTL_MODEL_DIRECT_NORMAL); },
         {"stVal ST BOOL 1", kStatusQT[0], kStatusQT[1], "ctlModel CF I8 1", "dU DC S<=255 0",
          "Oper CO {} 0", "Oper.ctlVal CO BOOL 0", "Oper.origin CO {} 0",
          "Oper.origin.orCat CO I8 0", "Oper.origin.orIdent CO O<=64 0", "Oper.ctlNum CO U8 0",
          "Oper.T CO UTC 0", "Oper.Test CO BOOL 0", "Oper.Check CO B2 0"}},
    };
    for (const CdcCase& c : cases) {
        // Each case adds another object called A to the same node. That does no harm, since the
        // listing starts from the returned pointer and not from a lookup by name.
        DataObject* dobj = c.create(parent());
        // Fatal, because the listing below would dereference a null object.
        ASSERT_NE(dobj, nullptr) << c.what;
        EXPECT_EQ(listAttributes(asNode(dobj)), c.attributes) << c.what;
    }
}

TEST_F(CdcTest, InitialValues)
{
    DataObject* spc = CDC_SPC_create("SPCSO", parent(), CDC_OPTION_DESC_UNICODE, 1);
    EXPECT_EQ(renderValue(*attr(spc, "ctlModel")->mmsValue), "1");
    EXPECT_EQ(renderValue(*attr(spc, "q")->mmsValue), "b'0000000000000'"); // good
    EXPECT_EQ(renderValue(*attr(spc, "t")->mmsValue), "t:0");
    EXPECT_EQ(renderValue(*attr(spc, "stVal")->mmsValue), "false");
    EXPECT_EQ(renderValue(*attr(spc, "Oper.origin.orIdent")->mmsValue), "x''");
    // The description waits for the caller's text.
    EXPECT_EQ(attr(spc, "dU")->mmsValue, nullptr);
    // Oper is a structure with its values in its children, so the attribute exists but holds none
    // itself.
    EXPECT_EQ(attr(spc, "Oper")->mmsValue, nullptr);

    DataObject* mv = CDC_MV_create("EnvTmp", parent(), 0, false);
    EXPECT_EQ(renderValue(*attr(mv, "mag.f")->mmsValue), "0");
    // The value is held as a 32-bit float, matching the F32 in the type listing.
    EXPECT_FALSE(attr(mv, "mag.f")->mmsValue->isDouble());
    // Here the attribute itself is missing, as the option was not passed; above, dU exists and
    // only its value is null.
    EXPECT_EQ(attr(mv, "dU"), nullptr);
}

TEST_F(CdcTest, ControlModelsOtherThanDirectNormalAreRefused)
{
    EXPECT_EQ(CDC_SPC_create("A", parent(), 0, 2), nullptr);
    EXPECT_EQ(CDC_SPC_create("B", parent(), 0, 4), nullptr);
    // Refusal must happen before the object is linked, or a half-built child would be left in the
    // node.
    EXPECT_EQ(parent()->firstChild, nullptr);
}

// Each segment must match a direct child exactly. Oper.orCat fails because the search does not
// skip origin, stVal.x because stVal has no children, oper because case counts, and a leading or
// trailing dot because it leaves an empty segment.
TEST_F(CdcTest, GetChildFollowsDottedPaths)
{
    DataObject* spc = CDC_SPC_create("SPCSO", parent(), 0, 1);
    const struct {
        const char* path;
        const char* found; // last name, nullptr for none
    } cases[] = {
        {"stVal", "stVal"},       {"Oper.origin.orCat", "orCat"}, {"Oper.ctlVal", "ctlVal"},
        {"Oper.orCat", nullptr},  {"stVal.x", nullptr},           {"", nullptr},
        {"Oper.", nullptr},       {".Oper", nullptr},             {"oper", nullptr},
    };
    for (const auto& c : cases) {
        ModelNode* node = ModelNode_getChild(asNode(spc), c.path);
        if (c.found) {
            ASSERT_NE(node, nullptr) << c.path;
            EXPECT_STREQ(node->name, c.found) << c.path;
        } else {
            EXPECT_EQ(node, nullptr) << c.path;
        }
    }
    // Starting from the logical node, the first segment is the data object. The std::string makes
    // this a comparison of text, not of pointers.
    EXPECT_EQ(ModelNode_getChild(parent(), "SPCSO.Oper.T")->parent->name, std::string("Oper"));
    EXPECT_EQ(ModelNode_getChild(nullptr, "stVal"), nullptr);
    EXPECT_EQ(ModelNode_getChild(asNode(spc), nullptr), nullptr);
}

// A missing name, parent or data set gives null instead of a crash, so a failed step can be passed
// on to the next builder.
TEST_F(CdcTest, BuildersRefuseMissingArguments)
{
    EXPECT_EQ(IedModel_create(nullptr), nullptr);
    EXPECT_EQ(LogicalDevice_create("X", nullptr), nullptr);
    EXPECT_EQ(LogicalNode_create(nullptr, nullptr), nullptr);
    EXPECT_EQ(CDC_SPS_create("A", nullptr, 0), nullptr);
    EXPECT_EQ(CDC_MV_create(nullptr, parent(), 0, true), nullptr);
    EXPECT_EQ(DataSetEntry_create(nullptr, "x", -1, nullptr), nullptr);
    EXPECT_EQ(ReportControlBlock_create("r", nullptr, "r", false, "ds", 1, 0, 0, 0, 0), nullptr);
    // Must simply return.
    IedModel_destroy(nullptr);
}
