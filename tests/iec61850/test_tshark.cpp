// The exchanges of a client session, captured on loopback and decoded by
// tshark: every layer well-formed, and the values as they were sent.
#include "server_fixture.h"
#include "tempdir.h"
#include "tshark_capture.h"

#include "model/mms_mapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>

using namespace vektest;

namespace {

std::vector<std::string> lines(const std::string& text)
{
    // Empty lines are dropped, so the size of the result counts the lines that carry a value.
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

bool contains(const std::string& text, const std::string& what)
{
    return text.find(what) != std::string::npos;
}

} // namespace

TEST(WireDecode, ClientSessionDecodesInTsharkWithTheValuesSent)
{
    RunningServer srv;
    TempDir dir;
    // The capture has to run before the client connects, otherwise the association set-up would be
    // absent from the decode.
    TsharkCapture capture(srv.port(), dir.file("session.pcapng"));
    ASSERT_TRUE(capture.started());

    // The values set here are looked up again in the decoded capture below: 25.5, true and noon on
    // 18 December 2026.
    IedServer_updateFloatAttributeValue(srv.server(), srv.attribute("SENV_1_1", "EnvTmp.mag.f"),
                                        25.5f);
    IedServer_updateBooleanAttributeValue(srv.server(),
                                          srv.attribute("lightGGIO_1_1", "Ind.stVal"), true);
    // 2026-12-18 12:00:00 UTC
    IedServer_updateUTCTimeAttributeValue(srv.server(), srv.attribute("SENV_1_1", "EnvTmp.t"),
                                          1797595200000ULL);
    {
        // A PDU size small enough that browsing takes several pages.
        auto client = srv.associate(1000);
        std::string vendor, model, revision;
        ASSERT_TRUE(client->identify(vendor, model, revision));
        std::vector<std::string> names, lists;
        ASSERT_TRUE(client->getNameList(MmsTestClient::NameClass::Domains, "", names));
        ASSERT_TRUE(client->getNameList(MmsTestClient::NameClass::VariableLists, kDomain, lists));
        int pages = 0;
        ASSERT_TRUE(client->getNameList(MmsTestClient::NameClass::Variables, kDomain, names,
                                        &pages));
        // More than one page proves that moreFollows and the continuation requests really went
        // over the wire, which the check on mms.moreFollows further down depends on.
        ASSERT_GT(pages, 1);
        for (const std::string& name : names) {
            // Every leaf; structures come whole with their node below.
            const auto ref = iec61850::findVariable(srv.model().device, name);
            // Names of structures are skipped here; one whole node is read by readMany below, so a
            // structured value is still decoded.
            if (iec61850::typeOf(ref).type != MMS_STRUCTURE) {
                ASSERT_TRUE(client->read(kDomain, name).value) << name;
            }
        }
        MmsTypeNode type;
        ASSERT_TRUE(client->getVariableAccessAttributes(kDomain, "SENV_1_1", type));
        std::vector<MmsReadResult> results;
        ASSERT_TRUE(client->readMany(kDomain,
                                     {"SENV_1_1", "SENV_1_1$MX$EnvTmp$mag$f",
                                      "lightGGIO_1_1$ST$Ind$stVal", "SENV_1_1$MX$EnvTmp$t"},
                                     results));
        std::vector<std::string> members;
        ASSERT_TRUE(client->getNamedVariableListAttributes(kDomain, lists.front(), members));
        // The setting is writable, so this write returns -1 for success, and its item name must
        // turn up in the capture.
        auto setting = MmsValue::newInteger(21);
        EXPECT_EQ(client->write(kDomain, "airGGIO_1_1$SP$SetTmp$setMag$i", *setting), -1);
        auto zero = MmsValue::newInteger(0);
        auto text = MmsValue::newMmsString("x");
        auto on = MmsValue::newBoolean(true);
        auto number = MmsValue::newFloat(1.0f);
        // 3 is the MMS data access error object-access-denied. The four writes cover the
        // constraints CF, DC, ST and MX, so the capture holds refusals for an integer, a string, a
        // boolean and a float.
        EXPECT_EQ(client->write(kDomain, "lightGGIO_1_1$CF$SPCSO$ctlModel", *zero), 3);
        EXPECT_EQ(client->write(kDomain, "SENV_1_1$DC$EnvTmp$dU", *text), 3);
        EXPECT_EQ(client->write(kDomain, "lightGGIO_1_1$ST$Ind$stVal", *on), 3);
        EXPECT_EQ(client->write(kDomain, "SENV_1_1$MX$EnvTmp$mag$f", *number), 3);
        // Releasing before the capture stops puts the orderly end of the association into the file
        // as well.
        ASSERT_TRUE(client->release());
    }
    // stop waits for tshark to exit, so the file is finished before decode reads it.
    capture.stop();

    const std::string verbose = capture.decode({"-V"});
    // This comes first because the two checks below look for text that must be absent, and empty
    // output would pass them.
    ASSERT_TRUE(contains(verbose, "MMS")) << verbose.substr(0, 2000);
    EXPECT_FALSE(contains(verbose, "Malformed")) << verbose;
    // The closing bracket is left out on purpose: tshark prints the severity followed by a group,
    // as in (Error/Malformed).
    EXPECT_FALSE(contains(verbose, "Expert Info (Error")) << verbose;

    // The -Y filter keeps the packets that have the field and each -e adds a column, separated by
    // tabs. The client identifies once, so one line is expected.
    const auto vendors = lines(capture.decode({"-Y", "mms.vendorName", "-T", "fields", "-e",
                                               "mms.vendorName", "-e", "mms.modelName", "-e",
                                               "mms.revision"}));
    ASSERT_EQ(vendors.size(), 1u);
    EXPECT_EQ(vendors[0], "QuarixTech\tQX-VRT8\t1.1.0");

    const std::string items =
        capture.decode({"-Y", "mms.itemId", "-T", "fields", "-e", "mms.itemId"});
    EXPECT_TRUE(contains(items, "SENV_1_1$MX$EnvTmp$mag$f")) << items;
    EXPECT_TRUE(contains(items, "lightGGIO_1_1$ST$Ind$stVal")) << items;
    EXPECT_TRUE(contains(items, "airGGIO_1_1$SP$SetTmp$setMag$i")) << items;

    const std::string follows =
        capture.decode({"-Y", "mms.moreFollows", "-T", "fields", "-e", "mms.moreFollows"});
    // How a boolean field is printed depends on the tshark in use, so both spellings are accepted;
    // the same holds for mms.boolean below.
    EXPECT_TRUE(contains(follows, "True") || contains(follows, "1")) << follows;

    // These identifiers come from the name lists, so finding them shows that the browsing pages
    // were decoded down to the single names.
    const std::string identifiers =
        capture.decode({"-Y", "mms.Identifier", "-T", "fields", "-e", "mms.Identifier"});
    EXPECT_TRUE(contains(identifiers, "ANIEDMONT")) << identifiers;
    EXPECT_TRUE(contains(identifiers, "LLN0$ST$Mod$stVal")) << identifiers;

    // 25.5 as IEEE single behind the exponent width 8.
    const std::string floats = capture.decode(
        {"-Y", "mms.floating_point", "-T", "fields", "-e", "mms.floating_point"});
    // 25.5 is 1.59375 times 2 to the 4th, so the stored exponent is 127 + 4 = 131 and the four
    // octets are 41 cc 00 00. The 08 before them is the exponent width MMS puts in front.
    EXPECT_TRUE(contains(floats, "0841cc0000")) << floats;
    const std::string booleans =
        capture.decode({"-Y", "mms.boolean", "-T", "fields", "-e", "mms.boolean"});
    EXPECT_TRUE(contains(booleans, "True") || contains(booleans, "1")) << booleans;
    const std::string times =
        capture.decode({"-Y", "mms.utc_time", "-T", "fields", "-e", "mms.utc_time"});
    EXPECT_TRUE(contains(times, "Dec 18, 2026 12:00:00")) << times;
}

TEST(WireDecode, RefusalsRejectsAndErrorsDecodeWellFormed)
{
    RunningServer srv;
    TempDir dir;
    TsharkCapture capture(srv.port(), dir.file("errors.pcapng"));
    ASSERT_TRUE(capture.started());
    {
        MmsTestClient refused;
        ASSERT_TRUE(refused.connect("127.0.0.1", srv.port()));
        // The refused client has a connection of its own, so the association opened next starts
        // afresh.
        EXPECT_FALSE(refused.associate(10)); // initiate with a PDU size below any use
        auto client = srv.associate();
        // 0xBF announces a constructed context tag whose number follows, 0x47 is that number, 71,
        // and 0x00 an empty body. The server does not know this service and answers with a Reject.
        EXPECT_EQ(client->request({0xBF, 0x47, 0x00}).kind, MmsReply::Kind::Reject);
        const std::string domain = "NOSUCHLD";
        // Here the service is known but the domain does not exist, so the reply is a confirmed
        // Error instead of a Reject.
        EXPECT_EQ(client->request(mmsNameListRequest(0, &domain, nullptr)).kind,
                  MmsReply::Kind::Error);
        auto value = MmsValue::newBoolean(true);
        // A refused write is reported inside an ordinary write response, which gives the capture a
        // third form of failure next to Reject and Error.
        EXPECT_EQ(client->write(kDomain, "lightGGIO_1_1$ST$Ind$stVal", *value), 3);
        ASSERT_TRUE(client->release());
    }
    capture.stop();
    const std::string verbose = capture.decode({"-V"});
    EXPECT_FALSE(contains(verbose, "Malformed")) << verbose;
    // Each text below stands for one exchange above: the first two for the refused association,
    // then the unknown service, the missing domain and the denied write. Together they also prove
    // that the capture was not empty.
    EXPECT_TRUE(contains(verbose, "REFUSE")) << verbose;
    EXPECT_TRUE(contains(verbose, "rejected-permanent")) << verbose;
    EXPECT_TRUE(contains(verbose, "unrecognized-service")) << verbose;
    EXPECT_TRUE(contains(verbose, "object-undefined")) << verbose;
    EXPECT_TRUE(contains(verbose, "object-access-denied")) << verbose;
}
