// The data services against the gateway's model shape: browse with paging,
// type descriptions, read at every depth, write with the access policy,
// data sets.
#include "server_fixture.h"

#include "model/mms_mapping.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vektest;
using NameClass = MmsTestClient::NameClass;

namespace {

// Tag numbers of the MMS type description, compared with MmsTypeNode::tagNumber in the
// AccessAttributes test.
constexpr uint32_t kStructureTag = 2;
constexpr uint32_t kFloatTag = 7;
constexpr uint32_t kUtcTimeTag = 17;
constexpr uint32_t kAccessErrorClass = 7;
constexpr int64_t kObjectNonExistent = 2;

// The expected names come from the server's own mapping code. Comparing with them shows that
// browsing loses or reorders nothing, but not that the mapping is right, so some tests also check
// literal names.
std::vector<std::string> modelNames(const RunningServer& srv)
{
    return iec61850::variableNames(srv.model().device);
}

} // namespace

TEST(Browse, NamesOfEveryClassMatchTheModel)
{
    RunningServer srv;
    auto client = srv.associate();
    std::vector<std::string> names;
    ASSERT_TRUE(client->getNameList(NameClass::Domains, "", names));
    // The server presents its model as exactly one domain; the empty domain argument asks at
    // server scope.
    EXPECT_EQ(names, std::vector<std::string>{kDomain});

    int pages = 0;
    ASSERT_TRUE(client->getNameList(NameClass::Variables, kDomain, names, &pages));
    EXPECT_EQ(names, modelNames(srv));
    // Checked on its own because the comparison above would also pass if the mapping and the
    // server shared the same wrong order.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Literal names for a report control block attribute and a GOOSE control block, which must be
    // found even if both sides of the comparison above lacked them.
    EXPECT_TRUE(std::find(names.begin(), names.end(), "LLN0$RP$urcbMeasure01$RptID") != names.end());
    EXPECT_TRUE(std::find(names.begin(), names.end(), "LLN0$GO$gse01") != names.end());

    ASSERT_TRUE(client->getNameList(NameClass::VariableLists, kDomain, names));
    EXPECT_EQ(names, (std::vector<std::string>{"LLN0$dsMeasure", "LLN0$dsState"}));
    // The vector still holds the two data set names here, so the call has to clear it for the
    // empty journal list to show.
    ASSERT_TRUE(client->getNameList(NameClass::Journals, kDomain, names));
    EXPECT_TRUE(names.empty());
}

TEST(Browse, SmallPduSizePagesWithoutLosingOrRepeatingNames)
{
    RunningServer srv;
    // One association per PDU size: the two small sizes must split the list over several pages,
    // while for 65000 the page count is left open.
    for (uint32_t pduSize : {400u, 1000u, 65000u}) {
        SCOPED_TRACE(pduSize);
        auto client = srv.associate(pduSize);
        // The server must accept the proposed size unchanged, otherwise the page counts below
        // would belong to some other size.
        ASSERT_EQ(client->negotiated().maxPduSize, pduSize);
        std::vector<std::string> names;
        int pages = 0;
        ASSERT_TRUE(client->getNameList(NameClass::Variables, kDomain, names, &pages))
            << client->lastError();
        EXPECT_EQ(names, modelNames(srv));
        if (pduSize < 65000) {
            EXPECT_GT(pages, 1);
        }
        // Gives the place back before the next size associates.
        client->release();
    }
}

TEST(Browse, UnknownDomainIsObjectUndefined)
{
    RunningServer srv;
    auto client = srv.associate();
    const std::string domain = "NOSUCHLD";
    // Sent as a plain request because getNameList() reports only success or failure, and the test
    // needs the error class and code.
    MmsReply reply = client->request(mmsNameListRequest(0, &domain, nullptr));
    ASSERT_EQ(reply.kind, MmsReply::Kind::Error);
    EXPECT_EQ(reply.errorClass, 2u); // definition
    EXPECT_EQ(reply.errorCode, 1);   // object-undefined
}

TEST(Browse, LargestModelIsBrowsedCompletelyThroughPaging)
{
    RunningServer srv(gwmodel::largestShape());
    auto client = srv.associate();
    std::vector<std::string> names;
    int pages = 0;
    ASSERT_TRUE(client->getNameList(NameClass::Variables, kDomain, names, &pages));
    EXPECT_EQ(names, modelNames(srv));
    EXPECT_GT(pages, 1);
    // A name without a dollar sign is a bare logical node, such as SENV_1_1; SENV_1_1$MX and
    // everything deeper is left out of the count.
    size_t nodes = std::count_if(names.begin(), names.end(), [](const std::string& n) {
        return n.find('$') == std::string::npos;
    });
    EXPECT_EQ(nodes, 178u);
}

TEST(Read, EveryNameReadsAsTheModelHoldsIt)
{
    RunningServer srv;
    // A float, a negative integer and a boolean are set before the client reads, so that the
    // comparison covers values chosen here.
    IedServer_updateFloatAttributeValue(srv.server(), srv.attribute("SENV_1_1", "EnvHum.mag.f"),
                                        61.5f);
    IedServer_updateInt32AttributeValue(srv.server(), srv.attribute("airGGIO_1_1", "Tmp.mag.i"),
                                        -7);
    IedServer_updateBooleanAttributeValue(srv.server(),
                                          srv.attribute("lightGGIO_1_1", "Alm.stVal"), true);
    auto client = srv.associate();
    // The list holds names at every depth, from whole logical nodes down to single attributes, so
    // structures and basic values are both read.
    for (const std::string& name : modelNames(srv)) {
        SCOPED_TRACE(name);
        MmsReadResult r = client->read(kDomain, name);
        ASSERT_TRUE(r.value) << "failure " << r.failure << " " << client->lastError();
        // The expected value is taken straight from the model. Nothing updates the model during
        // the loop, so both sides describe the same state.
        auto expected = iec61850::readVariable(iec61850::findVariable(srv.model().device, name));
        EXPECT_TRUE(r.value->equals(*expected));
    }
    // The loop compares the server with its own mapping; these literal values tie the result to
    // what was written above.
    MmsReadResult hum = client->read(kDomain, "SENV_1_1$MX$EnvHum$mag$f");
    ASSERT_TRUE(hum.value);
    EXPECT_FLOAT_EQ(hum.value->getFloat(), 61.5f);
    MmsReadResult tmp = client->read(kDomain, "airGGIO_1_1$MX$Tmp$mag$i");
    ASSERT_TRUE(tmp.value);
    EXPECT_EQ(tmp.value->getInteger(), -7);
}

TEST(Read, WholeLogicalNodeHoldsOneComponentPerFunctionalConstraint)
{
    RunningServer srv;
    auto client = srv.associate();
    MmsReadResult ln = client->read(kDomain, "SENV_1_1");
    ASSERT_TRUE(ln.value);
    ASSERT_EQ(ln.value->type(), MMS_STRUCTURE);
    MmsTypeNode type;
    ASSERT_TRUE(client->getVariableAccessAttributes(kDomain, "SENV_1_1", type));
    // The type description and the value come from different services and must agree on the number
    // of components, since a client pairs them by position.
    ASSERT_EQ(type.components.size(), ln.value->size());
    std::vector<std::string> fcs;
    for (const MmsTypeNode& c : type.components)
        fcs.push_back(c.name);
    // Only constraints that occur in the node appear, and in this order. The node has no ST, which
    // is why the AccessAttributes test expects SENV_1_1$ST to fail.
    EXPECT_EQ(fcs, (std::vector<std::string>{"MX", "DC"}));
}

TEST(Read, ManyVariablesAnswerInOrderWithFailuresInPlace)
{
    RunningServer srv;
    auto client = srv.associate();
    std::vector<MmsReadResult> results;
    // The unknown name in the middle must not fail the whole request: the call succeeds, and the
    // failure takes the second position so that the third result still belongs to the third name.
    ASSERT_TRUE(client->readMany(kDomain,
                                 {"SENV_1_1$MX$EnvTmp$mag$f", "SENV_1_1$MX$NoSuch",
                                  "lightGGIO_1_1$ST$Ind$stVal"},
                                 results));
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].value->type(), MMS_FLOAT);
    EXPECT_FALSE(results[1].value);
    EXPECT_EQ(results[1].failure, 10); // object-non-existent
    EXPECT_EQ(results[2].value->type(), MMS_BOOLEAN);
}

TEST(Read, ResponseLargerThanThePduSizeIsAnError)
{
    RunningServer srv;
    // A read has no continuation as a name list has, so an answer above 400 octets cannot be split
    // and has to become an error.
    auto client = srv.associate(400);
    MmsReply reply = client->request(mmsReadRequest(kDomain, {"LLN0"}));
    ASSERT_EQ(reply.kind, MmsReply::Kind::Error);
    EXPECT_EQ(reply.errorClass, 4u); // service
    EXPECT_EQ(reply.errorCode, 3);   // pdu-size
}

TEST(AccessAttributes, TypesAtEveryDepth)
{
    RunningServer srv;
    auto client = srv.associate();
    struct Case {
        const char* item;
        uint32_t tag;
        // The meaning depends on the tag: 32 is the width of the float in bits and 13 the number
        // of quality bits. The negative -255 marks a string of variable length with at most 255
        // characters. Types without a size expect 0.
        int64_t size;
    };
    const Case cases[] = {
        {"SENV_1_1", kStructureTag, 0},
        {"SENV_1_1$MX", kStructureTag, 0},
        {"SENV_1_1$MX$EnvTmp", kStructureTag, 0},
        {"SENV_1_1$MX$EnvTmp$mag", kStructureTag, 0},
        {"SENV_1_1$MX$EnvTmp$mag$f", kFloatTag, 32},
        {"SENV_1_1$MX$EnvTmp$t", kUtcTimeTag, 0},
        {"lightGGIO_1_1$ST$Ind$stVal", 3, 0},
        {"SENV_1_1$MX$EnvTmp$q", 4, 13},
        {"SENV_1_1$DC$EnvTmp$dU", 16, -255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        MmsTypeNode type;
        ASSERT_TRUE(client->getVariableAccessAttributes(kDomain, c.item, type))
            << client->lastError();
        EXPECT_EQ(type.tagNumber, c.tag);
        EXPECT_EQ(type.size, c.size);
    }
    MmsTypeNode mag;
    ASSERT_TRUE(client->getVariableAccessAttributes(kDomain, "SENV_1_1$MX$EnvTmp", mag));
    std::vector<std::string> names;
    for (const MmsTypeNode& c : mag.components)
        names.push_back(c.name);
    // The description of EnvTmp under MX lists only its MX attributes. The attribute dU belongs to
    // the same object but to DC, so it must not appear here.
    EXPECT_EQ(names, (std::vector<std::string>{"mag", "q", "t"}));

    MmsTypeNode none;
    EXPECT_FALSE(client->getVariableAccessAttributes(kDomain, "SENV_1_1$ST", none));
}

TEST(Write, AccessPolicyByFunctionalConstraint)
{
    RunningServer srv;
    auto client = srv.associate();
    struct Case {
        const char* item;
        MmsValuePtr value;
        int expected; // -1 success, else the DataAccessError
    };
    // The first two rows write the same setting: an integer fits its type, a float is refused with
    // 7, type-inconsistent. CF, DC, ST and MX are refused with 3, access denied, although the
    // names exist; an unknown name gives 10.
    Case cases[] = {
        {"airGGIO_1_1$SP$SetTmp$setMag$i", MmsValue::newInteger(26), -1},
        {"airGGIO_1_1$SP$SetTmp$setMag$i", MmsValue::newFloat(1.5f), 7},
        {"lightGGIO_1_1$CF$SPCSO$ctlModel", MmsValue::newInteger(0), 3},
        {"SENV_1_1$DC$EnvTmp$dU", MmsValue::newMmsString("x"), 3},
        {"lightGGIO_1_1$ST$Ind$stVal", MmsValue::newBoolean(true), 3},
        {"SENV_1_1$MX$EnvTmp$mag$f", MmsValue::newFloat(3.0f), 3},
        {"SENV_1_1$MX$NoSuch", MmsValue::newFloat(3.0f), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(client->write(kDomain, c.item, *c.value), c.expected);
    }
    // Read back after all the writes: 26 shows that the accepted value was stored and that the
    // refused float after it changed nothing. The status below must likewise still be false.
    MmsReadResult setting = client->read(kDomain, "airGGIO_1_1$SP$SetTmp$setMag$i");
    ASSERT_TRUE(setting.value);
    EXPECT_EQ(setting.value->getInteger(), 26);
    MmsReadResult status = client->read(kDomain, "lightGGIO_1_1$ST$Ind$stVal");
    ASSERT_TRUE(status.value);
    EXPECT_FALSE(status.value->getBoolean());
}

TEST(DataSets, ListAttributesAndReadByListName)
{
    RunningServer srv;
    auto client = srv.associate();
    std::vector<std::string> members;
    ASSERT_TRUE(client->getNamedVariableListAttributes(kDomain, "LLN0$dsMeasure", members));
    std::vector<std::string> expected;
    for (const auto& m : iec61850::dataSetMembers(srv.model().dsMeasure))
        expected.push_back(m.domainId + "/" + m.itemId);
    EXPECT_EQ(members, expected);
    // Without this, an empty list on both sides would satisfy the comparison above.
    EXPECT_FALSE(members.empty());

    std::vector<MmsReadResult> results;
    ASSERT_TRUE(client->readList(kDomain, "LLN0$dsMeasure", results));
    // Reading by list name gives one result per member, and each member is a structure rather than
    // a single attribute.
    ASSERT_EQ(results.size(), members.size());
    for (const MmsReadResult& r : results) {
        ASSERT_TRUE(r.value);
        EXPECT_EQ(r.value->type(), MMS_STRUCTURE);
    }

    // This name is not among the two data sets the server lists, so the query has to fail.
    EXPECT_FALSE(client->getNamedVariableListAttributes(kDomain, "LLN0$events", members));
    // A read that names no variables is still answered with a normal response, not with an error
    // or a reject.
    MmsReply reply = client->request(mmsReadRequest(kDomain, {}));
    EXPECT_EQ(reply.kind, MmsReply::Kind::Response);
}

TEST(Services, UnknownServiceIsRejectedAndTheAssociationGoesOn)
{
    RunningServer srv;
    auto client = srv.associate();
    // getCapabilityList [71]: a service this server does not offer.
    MmsReply reply = client->request({0xBF, 0x47, 0x00});
    ASSERT_EQ(reply.kind, MmsReply::Kind::Reject);
    EXPECT_EQ(reply.errorClass, 1u); // confirmed-requestPDU
    EXPECT_EQ(reply.errorCode, 1);   // unrecognized-service
    std::string vendor, model, revision;
    EXPECT_TRUE(client->identify(vendor, model, revision));
    // The order matters: conclude ends the MMS dialogue and release then ends the association, so
    // the identify has to come before both.
    EXPECT_TRUE(client->conclude());
    EXPECT_TRUE(client->release());
}
