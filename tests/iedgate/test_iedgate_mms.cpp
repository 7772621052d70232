// An IEC 61850 client browsing the running gateway: identity, logical
// device, LLN0 with its data sets and control blocks, and the restart after
// a saved configuration. The identity is also checked as tshark decodes it.
#include <gtest/gtest.h>

#include <algorithm>

#include "gateway_room.h"
#include "mms_client.h"
#include "tshark_capture.h"

using vekroom::Count;
using vekroom::GatewayRoom;
using vektest::MmsTestClient;

namespace {

// Runs the gateway in a GatewayRoom and talks to it over TCP with MmsTestClient. The fixture
// starts the gateway and keeps its port; a test then associates, reads names and values, and
// releases. The read helpers turn a failed read into a value that cannot pass for an expected one,
// so one comparison covers both the failure and a wrong value. Tests that need another panel state
// before start-up build their own room instead of using the fixture.
const char DOMAIN[] = "ANIEDMONT";

bool Has(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

class GatewayMms : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The port doubles as the result: anything not above 0 means the gateway did not come up,
        // and its output is then the explanation.
        port = vekroom::StartServing(room);
        ASSERT_GT(port, 0) << room.Output();
    }
    // A new association with the gateway.
    void Associate(MmsTestClient& c)
    {
        // A failed assertion leaves Associate only, not the calling test, which goes on with an
        // unusable client and fails at its next request.
        ASSERT_TRUE(c.connect("127.0.0.1", port)) << c.lastError();
        ASSERT_TRUE(c.associate()) << c.lastError();
    }
    std::string ReadText(MmsTestClient& c, const std::string& item)
    {
        vektest::MmsReadResult r = c.read(DOMAIN, item);
        // The failure code becomes part of the text, so a failed comparison prints why the read
        // was refused.
        return r.value ? r.value->text() : "<failure " + std::to_string(r.failure) + ">";
    }
    int64_t ReadNumber(MmsTestClient& c, const std::string& item)
    {
        vektest::MmsReadResult r = c.read(DOMAIN, item);
        // Failures are moved far below the values expected here: code 3 becomes -1003, which
        // cannot be taken for a 0, 1 or 50.
        if (!r.value) return -1000 - r.failure;
        // The accessor has to fit the type on the wire, as a number may arrive as unsigned or as
        // signed integer.
        return r.value->type() == MMS_UNSIGNED ? static_cast<int64_t>(r.value->getUnsigned())
                                               : r.value->getInteger();
    }

    GatewayRoom room;
    int port = -1;
};

}  // namespace

TEST_F(GatewayMms, IdentityIsTheRoomControllers)
{
    MmsTestClient c;
    Associate(c);
    std::string vendor, model, revision;
    ASSERT_TRUE(c.identify(vendor, model, revision)) << c.lastError();
    EXPECT_EQ("QuarixTech", vendor);
    EXPECT_EQ("QX-VRT8", model);
    EXPECT_EQ("1.1.0", revision);
    EXPECT_TRUE(c.release());
}

TEST_F(GatewayMms, BrowseFindsLln0WithItsDataSetsAndControlBlocks)
{
    MmsTestClient c;
    Associate(c);
    std::vector<std::string> domains, vars, lists;
    ASSERT_TRUE(c.getNameList(MmsTestClient::NameClass::Domains, "", domains)) << c.lastError();
    // The whole list is compared, so a second logical device would fail here as well.
    EXPECT_EQ(std::vector<std::string>{DOMAIN}, domains);
    ASSERT_TRUE(c.getNameList(MmsTestClient::NameClass::Variables, DOMAIN, vars)) << c.lastError();
    ASSERT_TRUE(c.getNameList(MmsTestClient::NameClass::VariableLists, DOMAIN, lists)) << c.lastError();
    EXPECT_TRUE(Has(lists, "LLN0$dsMeasure"));
    EXPECT_TRUE(Has(lists, "LLN0$dsState"));

    for (const char* d : {"Beh", "Health", "Mod"}) EXPECT_TRUE(Has(vars, std::string("LLN0$ST$") + d)) << d;
    EXPECT_TRUE(Has(vars, "LLN0$SP$SGCB"));
    int reports = 0;
    for (const std::string& v : vars) {
        // Counting the '$' signs separates a block from its attributes: LLN0$RP$urcbMeasure01 has
        // two and is counted, LLN0$RP$urcbMeasure01$RptID has three and is not.
        size_t depth = static_cast<size_t>(std::count(v.begin(), v.end(), '$'));
        if (depth == 2 && v.rfind("LLN0$RP$", 0) == 0) reports++;
        EXPECT_NE(0u, v.rfind("LLN0$BR$", 0)) << "no buffered block: " << v;
    }
    // The eight urcbMeasure and six brcbState blocks checked below, with none beside them.
    EXPECT_EQ(14, reports);
    for (int i = 1; i <= 8; i++) {
        char name[32];
        snprintf(name, sizeof name, "urcbMeasure%02d", i);
        std::string rcb = std::string("LLN0$RP$") + name;
        // The name must be in the browse result first; the reads after it would otherwise fail
        // with less telling messages.
        ASSERT_TRUE(Has(vars, rcb)) << rcb;
        EXPECT_EQ(name, ReadText(c, rcb + "$RptID"));
        EXPECT_EQ("ANIEDMONT/LLN0$dsMeasure", ReadText(c, rcb + "$DatSet"));
    }
    for (int i = 1; i <= 6; i++) {
        char name[32];
        snprintf(name, sizeof name, "brcbState%02d", i);
        // In spite of the brcb prefix these blocks sit under RP, the functional constraint of
        // unbuffered reports, which agrees with the check above that nothing is under BR.
        std::string rcb = std::string("LLN0$RP$") + name;
        ASSERT_TRUE(Has(vars, rcb)) << rcb;
        EXPECT_EQ("ANIEDMONT/LLN0$dsState", ReadText(c, rcb + "$DatSet"));
        EXPECT_EQ(1, ReadNumber(c, rcb + "$ConfRev"));
        EXPECT_EQ(50, ReadNumber(c, rcb + "$BufTm"));
        EXPECT_EQ(0, ReadNumber(c, rcb + "$IntgPd"));
    }
    ASSERT_TRUE(Has(vars, "LLN0$GO$gse01"));
    // A substring match: the rest of the data set reference is left open.
    EXPECT_NE(std::string::npos, ReadText(c, "LLN0$GO$gse01$DatSet").find("events"));
    // The GOOSE block carries the same text as the RptID of the first measurement block.
    EXPECT_EQ("urcbMeasure01", ReadText(c, "LLN0$GO$gse01$GoID"));
    EXPECT_TRUE(c.release());
}

namespace {

// "0101..." from bit 0 on; the type and failure code of anything else.
std::string Bits(const vektest::MmsReadResult& r)
{
    // The '<' keeps this text from ever equalling a string of zeros and ones.
    if (!r.value) return "<failure " + std::to_string(r.failure) + ">";
    if (r.value->type() != MMS_BIT_STRING) return "<type " + std::to_string(r.value->type()) + ">";
    std::string s;
    for (int i = 0; i < r.value->bitCount(); i++) s += r.value->getBit(i) ? '1' : '0';
    return s;
}

}  // namespace

// What IedInit gave the blocks, as a client reads it.
TEST_F(GatewayMms, ControlBlocksHoldTheirConfiguredValues)
{
    MmsTestClient c;
    Associate(c);
    // Data change, data update, general interrogation (bit 0 reserved).
    const std::string trgOps = "010101";
    // Sequence number to configuration revision; no segmentation.
    const std::string optFlds = "0111111110";
    std::vector<std::string> blocks;
    // The fixed "0" before the number holds for single digits only; a tenth block would need the
    // two-digit format used in the browse test.
    for (int i = 1; i <= 8; i++) blocks.push_back("urcbMeasure0" + std::to_string(i));
    for (int i = 1; i <= 6; i++) blocks.push_back("brcbState0" + std::to_string(i));
    for (const std::string& name : blocks) {
        std::string rcb = "LLN0$RP$" + name;
        EXPECT_EQ(name, ReadText(c, rcb + "$RptID"));
        EXPECT_EQ(trgOps, Bits(c.read(DOMAIN, rcb + "$TrgOps"))) << name;
        EXPECT_EQ(optFlds, Bits(c.read(DOMAIN, rcb + "$OptFlds"))) << name;
    }
    EXPECT_EQ(200, ReadNumber(c, "LLN0$GO$gse01$MinTime"));
    EXPECT_EQ(3000, ReadNumber(c, "LLN0$GO$gse01$MaxTime"));
    EXPECT_EQ(1, ReadNumber(c, "LLN0$GO$gse01$ConfRev"));
    // Read without ReadNumber, which would ask a boolean for its integer; the type is asserted
    // before getBoolean is called.
    vektest::MmsReadResult fixedOffs = c.read(DOMAIN, "LLN0$GO$gse01$FixedOffs");
    ASSERT_TRUE(fixedOffs.value) << fixedOffs.failure;
    ASSERT_EQ(MMS_BOOLEAN, fixedOffs.value->type());
    EXPECT_FALSE(fixedOffs.value->getBoolean());
    EXPECT_EQ(1, ReadNumber(c, "LLN0$SP$SGCB$ActSG"));
    EXPECT_EQ(1, ReadNumber(c, "LLN0$SP$SGCB$NumOfSG"));
    EXPECT_TRUE(c.release());
}

TEST_F(GatewayMms, AClientReconnectsAfterTheSavedConfigurationRestart)
{
    MmsTestClient before;
    Associate(before);
    // The names are taken before the key is sent, because the restart ends this association.
    std::vector<std::string> namesBefore, namesAfter;
    ASSERT_TRUE(before.getNameList(MmsTestClient::NameClass::Variables, DOMAIN, namesBefore));
    room.Key(0x00FF, 0x0001);
    // The first "IedStart ok!" came from the start-up, so the second one marks the end of the
    // restart.
    ASSERT_TRUE(room.WaitFor("IedStart ok!\n", 2)) << room.Output();
    EXPECT_TRUE(before.waitClosed()) << "the stopped server ends its associations";

    MmsTestClient after;
    Associate(after);
    std::vector<std::string> lists;
    ASSERT_TRUE(after.getNameList(MmsTestClient::NameClass::VariableLists, DOMAIN, lists)) << after.lastError();
    EXPECT_TRUE(Has(lists, "LLN0$dsMeasure"));
    ASSERT_TRUE(after.getNameList(MmsTestClient::NameClass::Variables, DOMAIN, namesAfter));
    // Compared as vectors, so the order of the names has to survive the restart too.
    EXPECT_EQ(namesBefore, namesAfter) << "the same configuration builds the same model";
    EXPECT_TRUE(after.release());
    // Once at start-up and once for the saved configuration; a third would mean an extra rebuild.
    EXPECT_EQ(2, Count(room.Output(), "IedInit ok!\n"));
}

namespace {

// Logical nodes of the domain: the names without a '$'.
std::vector<std::string> LogicalNodes(MmsTestClient& c)
{
    std::vector<std::string> vars, lns;
    // EXPECT instead of ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. After a failure the result is built from whatever vars holds.
    EXPECT_TRUE(c.getNameList(MmsTestClient::NameClass::Variables, DOMAIN, vars)) << c.lastError();
    for (const std::string& v : vars)
        if (v.find('$') == std::string::npos) lns.push_back(v);
    // Sorted so that callers need not know the server's order. Capitals come first in byte order:
    // "LLN0" is before "doorGGIO_1_1".
    std::sort(lns.begin(), lns.end());
    return lns;
}

}  // namespace

// The panel of the fixture holds a zeroed image: nothing is configured.
TEST_F(GatewayMms, NothingConfiguredLeavesLln0AndTheDoor)
{
    MmsTestClient c;
    Associate(c);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((std::vector<std::string>{"LLN0", "doorGGIO_1_1"}), LogicalNodes(c));
    std::vector<std::string> measure, state;
    ASSERT_TRUE(c.getNamedVariableListAttributes(DOMAIN, "LLN0$dsMeasure", measure)) << c.lastError();
    ASSERT_TRUE(c.getNamedVariableListAttributes(DOMAIN, "LLN0$dsState", state)) << c.lastError();
    // The sizes are asserted because the lines below index both lists.
    ASSERT_EQ(2u, measure.size());
    ASSERT_EQ(2u, state.size());
    EXPECT_NE(std::string::npos, measure[0].find("doorGGIO_1_1$MX$GenID")) << measure[0];
    EXPECT_NE(std::string::npos, measure[1].find("doorGGIO_1_1$MX$DoorID")) << measure[1];
    EXPECT_NE(std::string::npos, state[0].find("doorGGIO_1_1$ST$Ind")) << state[0];
    EXPECT_NE(std::string::npos, state[1].find("doorGGIO_1_1$ST$Event")) << state[1];
}

TEST(GatewayMmsDefaults, SilentPanelGivesTheFirstDeviceOfEveryFamily)
{
    GatewayRoom room;
    // The mode must be set before the gateway starts, as the configuration is read during
    // start-up. The fixture would have started it already.
    room.panel().SetMode(vekpanel::ReplyMode::Silent);
    int port = vekroom::StartServing(room);
    ASSERT_GT(port, 0) << room.Output();
    // Nothing of the image arrived, unlike a zeroed image, which is read in full and leaves just
    // the door.
    EXPECT_NE(std::string::npos, room.Output().find("CfgRead: 0x0\n"));
    MmsTestClient c;
    ASSERT_TRUE(c.connect("127.0.0.1", port) && c.associate()) << c.lastError();
    std::vector<std::string> want = {"LLN0", "SENV_1_1", "SIMG_1_1", "SPDC_1_1", "SPTR_1_1", "airGGIO_1_1",
                                     "bodyGGIO_1_1", "doorGGIO_1_1", "fanGGIO_1_1", "humGGIO_1_1",
                                     "lightGGIO_1_1", "pumpGGIO_1_1", "smokeGGIO_1_1"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, LogicalNodes(c));
}

TEST_F(GatewayMms, TsharkDecodesTheIdentity)
{
    // The capture has to run before the client connects, or the identify exchange would be missing
    // from the file.
    vektest::TsharkCapture capture(port, room.dir() + "/mms.pcapng");
    if (!capture.started()) GTEST_SKIP() << "tshark cannot capture here";
    MmsTestClient c;
    Associate(c);
    std::string vendor, model, revision;
    ASSERT_TRUE(c.identify(vendor, model, revision)) << c.lastError();
    EXPECT_TRUE(c.release());
    // Stopped before decoding, so that tshark reads a finished file.
    capture.stop();
    std::string fields = capture.decode(
        {"-Y", "mms.vendorName", "-T", "fields", "-e", "mms.vendorName", "-e", "mms.modelName", "-e", "mms.revision"});
    // Exactly one line, fields separated by tabs: the filter lets through the identify response
    // and no other frame.
    EXPECT_EQ("QuarixTech\tQX-VRT8\t1.1.0\n", fields);
    EXPECT_EQ(std::string::npos, capture.decode({"-V"}).find("Malformed"));
}
