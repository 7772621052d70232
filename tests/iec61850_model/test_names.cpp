/*
 * Checks the MMS names a client sees when browsing the small model, and the lookup that turns such
 * a name back into a model reference. Listing and lookup are tested against each other: each
 * listed name must resolve, and the reference must give the same name again. Names join logical
 * node, functional constraint and path with dollar signs. Expected lists cover a measuring node, a
 * controllable node and LLN0 with its control blocks.
 */
#include "model_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace iec61850;

namespace {

class NamesTest : public SmallModelTest {
protected:
    std::vector<std::string> namesStartingWith(const std::string& prefix)
    {
        std::vector<std::string> out;
        // Takes the name itself and whatever lies below it. Adding the dollar sign stops a longer
        // sibling from matching, as SENV_1_10 would for SENV_1_1. The listing's order is kept.
        for (const std::string& n : variableNames(gw.device))
            if (n == prefix || n.rfind(prefix + "$", 0) == 0)
                out.push_back(n);
        return out;
    }
};

} // namespace

// The two names are joined without a separator, ANIED and MONT, and only the full result is found.
TEST_F(NamesTest, DomainIsIedNamePlusDeviceName)
{
    EXPECT_EQ(domainNames(gw.model), std::vector<std::string>{"ANIEDMONT"});
    EXPECT_EQ(findDomain(gw.model, "ANIEDMONT"), gw.device);
    EXPECT_EQ(findDomain(gw.model, "MONT"), nullptr);
    EXPECT_EQ(findDomain(gw.model, "ANIEDMONTX"), nullptr);
}

// Sorting goes by character code, so EnvHum comes before EnvTmp although it was built second. The
// dollar sign sorts below letters and digits, which puts a name right before its children. Each
// attribute is listed under its own constraint, so dU is in the DC branch and not next to mag.
TEST_F(NamesTest, MeasurementNodeListsEveryLevelSorted)
{
    const std::vector<std::string> expected = {
        "SENV_1_1",
        "SENV_1_1$DC",
        "SENV_1_1$DC$EnvHum",
        "SENV_1_1$DC$EnvHum$dU",
        "SENV_1_1$DC$EnvTmp",
        "SENV_1_1$DC$EnvTmp$dU",
        "SENV_1_1$MX",
        "SENV_1_1$MX$EnvHum",
        "SENV_1_1$MX$EnvHum$mag",
        "SENV_1_1$MX$EnvHum$mag$f",
        "SENV_1_1$MX$EnvHum$q",
        "SENV_1_1$MX$EnvHum$t",
        "SENV_1_1$MX$EnvTmp",
        "SENV_1_1$MX$EnvTmp$mag",
        "SENV_1_1$MX$EnvTmp$mag$f",
        "SENV_1_1$MX$EnvTmp$q",
        "SENV_1_1$MX$EnvTmp$t",
    };
    EXPECT_EQ(namesStartingWith("SENV_1_1"), expected);
}

// Upper case sorts before lower case, so Check, T and Test come before ctlNum, unlike the build
// order.
TEST_F(NamesTest, ControllableNodeShowsControlAndConfiguration)
{
    std::vector<std::string> names = namesStartingWith("lightGGIO_1_1$CO");
    const std::vector<std::string> expected = {
        "lightGGIO_1_1$CO",
        "lightGGIO_1_1$CO$SPCSO",
        "lightGGIO_1_1$CO$SPCSO$Oper",
        "lightGGIO_1_1$CO$SPCSO$Oper$Check",
        "lightGGIO_1_1$CO$SPCSO$Oper$T",
        "lightGGIO_1_1$CO$SPCSO$Oper$Test",
        "lightGGIO_1_1$CO$SPCSO$Oper$ctlNum",
        "lightGGIO_1_1$CO$SPCSO$Oper$ctlVal",
        "lightGGIO_1_1$CO$SPCSO$Oper$origin",
        "lightGGIO_1_1$CO$SPCSO$Oper$origin$orCat",
        "lightGGIO_1_1$CO$SPCSO$Oper$origin$orIdent",
    };
    EXPECT_EQ(names, expected);
    EXPECT_EQ(namesStartingWith("lightGGIO_1_1$CF"),
              (std::vector<std::string>{"lightGGIO_1_1$CF", "lightGGIO_1_1$CF$SPCSO",
                                        "lightGGIO_1_1$CF$SPCSO$ctlModel"}));
    // Ind and Alm have no control: they appear under ST and DC only.
    EXPECT_EQ(namesStartingWith("lightGGIO_1_1$ST$Ind").size(), 4u);
    EXPECT_TRUE(namesStartingWith("lightGGIO_1_1$CF$Ind").empty());
}

TEST_F(NamesTest, LogicalNodeZeroHoldsItsControlBlocks)
{
    std::vector<std::string> all = variableNames(gw.device);
    std::set<std::string> names(all.begin(), all.end());
    // The report blocks named brcb are expected under RP, where build's unbuffered setting puts
    // them.
    for (const char* n :
         {"LLN0", "LLN0$ST$Mod$stVal", "LLN0$ST$Beh$q", "LLN0$SP", "LLN0$SP$SGCB",
          "LLN0$SP$SGCB$ActSG", "LLN0$SP$SGCB$ResvTms", "LLN0$RP", "LLN0$RP$urcbMeasure01$RptID",
          "LLN0$RP$urcbMeasure08$GI", "LLN0$RP$brcbState06$Resv", "LLN0$GO$gse01",
          "LLN0$GO$gse01$DstAddress$APPID", "LLN0$GO$gse01$FixedOffs"})
        EXPECT_EQ(names.count(n), 1u) << n;
    // LLN0's objects have neither descriptions nor a ctlModel, so DC and CF are absent. The last
    // two names put a block or a field under the wrong kind of block.
    for (const char* n : {"LLN0$BR", "LLN0$DC", "LLN0$CF", "LLN0$RP$gse01", "LLN0$SP$SGCB$GI"})
        EXPECT_EQ(names.count(n), 0u) << n;

    // The prefix is eight characters long, so searching from position 8 finds a further dollar
    // sign only in the names of fields. What is left are the blocks themselves, 8 for urcbMeasure
    // and 6 for brcbState.
    size_t blocks = std::count_if(all.begin(), all.end(), [](const std::string& n) {
        return n.rfind("LLN0$RP$", 0) == 0 && n.find('$', 8) == std::string::npos;
    });
    EXPECT_EQ(blocks, 14u);
}

// A reference to a logical node or to one of its constraints is valid although its node is null,
// so test the reference itself and not its node. Below that, node is the object, attribute, block
// or block field named last.
TEST_F(NamesTest, LookupAtEveryDepth)
{
    const struct {
        const char* itemId;
        FunctionalConstraint fc;
        const char* node; // name of the node found, nullptr for LN or LN$FC
    } found[] = {
        {"SENV_1_1", IEC61850_FC_NONE, nullptr},
        {"SENV_1_1$MX", IEC61850_FC_MX, nullptr},
        {"SENV_1_1$MX$EnvTmp", IEC61850_FC_MX, "EnvTmp"},
        {"SENV_1_1$MX$EnvTmp$mag", IEC61850_FC_MX, "mag"},
        {"SENV_1_1$MX$EnvTmp$mag$f", IEC61850_FC_MX, "f"},
        {"SENV_1_1$DC$EnvHum$dU", IEC61850_FC_DC, "dU"},
        {"lightGGIO_1_1$CO$SPCSO$Oper$origin$orIdent", IEC61850_FC_CO, "orIdent"},
        {"LLN0$RP$brcbState03$DatSet", IEC61850_FC_RP, "DatSet"},
        {"LLN0$SP$SGCB", IEC61850_FC_SP, "SGCB"},
        {"LLN0$GO$gse01$DstAddress$Addr", IEC61850_FC_GO, "Addr"},
    };
    for (const auto& c : found) {
        VariableRef ref = findVariable(gw.device, c.itemId);
        ASSERT_TRUE(ref) << c.itemId;
        EXPECT_EQ(ref.fc, c.fc) << c.itemId;
        if (c.node) {
            EXPECT_STREQ(ref.node->name, c.node) << c.itemId;
        } else {
            EXPECT_EQ(ref.node, nullptr) << c.itemId;
        }
        EXPECT_EQ(itemIdOf(ref), c.itemId);
    }

    // Covers, among others, an empty id, empty segments, wrong case, a path that goes on past a
    // leaf, and real names under the wrong constraint. mag$i fails because EnvTmp was built as a
    // float and has mag$f.
    for (const char* missing :
         {"", "SENV_1_2", "SENV_1_1$ST", "SENV_1_1$ST$EnvTmp", "SENV_1_1$MX$EnvTmp$dU",
          "SENV_1_1$XX", "SENV_1_1$MX$", "SENV_1_1$$EnvTmp", "SENV_1_1$MX$EnvTmp$mag$f$x",
          "SENV_1_1$MX$EnvTmp$mag$i", "LLN0$BR$urcbMeasure01", "LLN0$RP$gse01",
          "LLN0$SP$SGCB$GoEna", "lightGGIO_1_1$CO$Ind", "sENV_1_1", "SENV_1_1$mx"})
        EXPECT_FALSE(findVariable(gw.device, missing)) << "'" << missing << "'";
}

TEST_F(NamesTest, EveryListedNameResolvesBackToItself)
{
    std::vector<std::string> names = variableNames(gw.device);
    ASSERT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Finds any duplicate only because the order was checked just before. It has to look at the
    // vector, since the set built next would drop duplicates silently.
    ASSERT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    std::set<std::string> all(names.begin(), names.end());
    for (const std::string& name : names) {
        VariableRef ref = findVariable(gw.device, name);
        ASSERT_TRUE(ref) << name;
        EXPECT_EQ(itemIdOf(ref), name);
        // Cutting at the last dollar sign gives the parent, so SENV_1_1$MX$EnvTmp$mag$f requires
        // SENV_1_1$MX$EnvTmp$mag to be listed. A name without one is a logical node and has no
        // parent.
        size_t cut = name.rfind('$');
        if (cut != std::string::npos) {
            EXPECT_EQ(all.count(name.substr(0, cut)), 1u) << "parent of " << name;
        }
    }
}
