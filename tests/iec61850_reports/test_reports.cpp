// Unbuffered reporting on the gateway's model shape: enable, general
// interrogation, data-change reports, batches, write rules, reservation,
// integrity, segmentation, and a client that stops reading.
#include "report_test.h"
#include "tempdir.h"
#include "tshark_capture.h"

#include "model/mms_mapping.h"
#include "server/ied_server_port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>

using namespace vektest;

namespace {

// The block most tests use. Its name is also the report id it sends until a client writes RptID.
constexpr const char* kUrcb = "urcbMeasure01";

// dsMeasure of the small shape, in data-set order.
const std::vector<std::string> kSmallMeasure = {
    "ANIEDMONT/SENV_1_1$MX$EnvTmp", "ANIEDMONT/SENV_1_1$MX$EnvHum",
    "ANIEDMONT/airGGIO_1_1$MX$Pwr", "ANIEDMONT/airGGIO_1_1$MX$Mode",
    "ANIEDMONT/airGGIO_1_1$MX$Tmp", "ANIEDMONT/airGGIO_1_1$MX$Fan"};

// A failed ASSERT leaves this helper, not the test that called it; the test runs on with the
// failure recorded.
void enable(ReportClient& c, const char* rcb = kUrcb)
{
    ASSERT_EQ(c.write(rcbItem(rcb, "RptEna"), *MmsValue::newBoolean(true)), kOk);
}

// Called after enable(); the report it asks for is fetched separately with receive().
void interrogate(ReportClient& c, const char* rcb = kUrcb)
{
    ASSERT_EQ(c.write(rcbItem(rcb, "GI"), *MmsValue::newBoolean(true)), kOk);
}

// Callers pass values[0], which is EnvTmp as long as member 0 is in the report.
float envTmpOf(const MmsValue* envTmp)
{
    // MX EnvTmp {mag {f}, q, t}
    return envTmp->element(0)->element(0)->getFloat();
}

// The whole of one report, segments joined (the tests' data sets fit one).
ReceivedReport receive(ReportClient& c)
{
    // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value. When
    // no report comes, the failure is recorded and the caller goes on with a report that was never
    // filled.
    ReceivedReport r;
    EXPECT_TRUE(c.nextReport(r)) << "no report";
    return r;
}

bool contains(const std::string& text, const std::string& what)
{
    return text.find(what) != std::string::npos;
}

} // namespace

// Checks the same two reports twice: as the test client parses them, and as tshark decodes them
// from the wire, so that an error shared by the server and the test's own parser would still show.
TEST(Reporting, GeneralInterrogationReportsEveryMemberThenAChangeReportsOne)
{
    RunningServer srv;
    TempDir dir;
    // Started before the client connects, so that the capture also holds the association set-up,
    // which tshark needs to recognise the MMS traffic.
    TsharkCapture capture(srv.port(), dir.file("reports.pcapng"));
    ASSERT_TRUE(capture.started());
    IedServer server = srv.server();
    DataAttribute* envTmp = srv.attribute("SENV_1_1", "EnvTmp.mag.f");
    // Done before any client has enabled the block, so this value is first seen in the general
    // interrogation and causes no change report.
    pass(server, [&] { IedServer_updateFloatAttributeValue(server, envTmp, 21.5f); });

    auto c = reportClient(srv);
    enable(*c);
    interrogate(*c);
    ReceivedReport gi = receive(*c);
    EXPECT_EQ(gi.rptId, kUrcb);
    EXPECT_EQ(gi.datSet, "ANIEDMONT/LLN0$dsMeasure");
    EXPECT_EQ(gi.confRev, 1u);
    EXPECT_EQ(gi.sqNum, 0u);
    // The inclusion field has one bit for each member of the data set; includedMembers() gives the
    // positions of those that are set.
    ASSERT_EQ(gi.inclusion.size(), kSmallMeasure.size());
    EXPECT_EQ(gi.includedMembers().size(), kSmallMeasure.size());
    EXPECT_EQ(gi.references, kSmallMeasure);
    ASSERT_EQ(gi.reasons.size(), kSmallMeasure.size());
    for (const auto& reason : gi.reasons) {
        // Positions in the reason bits, as these tests use them: 1 data change, 3 data update, 4
        // integrity, 5 general interrogation.
        EXPECT_TRUE(reason[5]) << "reason GI";
        EXPECT_FALSE(reason[1]);
    }
    EXPECT_FLOAT_EQ(envTmpOf(gi.values[0]), 21.5f);

    pass(server, [&] {
        // Time stamp and value belong to the same member and change in one pass, so they arrive as
        // one entry of one report.
        IedServer_updateUTCTimeAttributeValue(server, srv.attribute("SENV_1_1", "EnvTmp.t"),
                                              1797595200000ULL);
        IedServer_updateFloatAttributeValue(server, envTmp, 25.5f);
    });
    ReceivedReport change = receive(*c);
    EXPECT_EQ(change.sqNum, 1u);
    EXPECT_EQ(change.includedMembers(), std::vector<size_t>{0});
    // Reasons are sent for included members only, so index 0 here is the first included member,
    // not a position in the data set.
    ASSERT_EQ(change.reasons.size(), 1u);
    EXPECT_TRUE(change.reasons[0][1]) << "reason data change";
    EXPECT_FLOAT_EQ(envTmpOf(change.values[0]), 25.5f);
    // Released before the capture stops, so that the end of the association is recorded too.
    EXPECT_TRUE(c->mms().release());
    capture.stop();

    const std::string verbose = capture.decode({"-V"});
    EXPECT_FALSE(contains(verbose, "Malformed")) << verbose.substr(0, 4000);
    // Prints one row for each packet with an information report, and all occurrences of a field
    // within that row. The count of two rows therefore also shows that no other report was sent.
    const std::string reports = capture.decode(
        {"-Y", "mms.informationReport_element", "-T", "fields", "-E", "occurrence=a", "-e",
         "mms.vmd_specific", "-e", "mms.data.visible-string", "-e", "mms.data_bit-string", "-e",
         "mms.floating_point"});
    std::istringstream lines(reports);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            rows.push_back(line);
    ASSERT_EQ(rows.size(), 2u) << reports;
    for (const std::string& row : rows) {
        EXPECT_TRUE(contains(row, "RPT")) << row;
        EXPECT_TRUE(contains(row, "urcbMeasure01")) << row;
        EXPECT_TRUE(contains(row, "ANIEDMONT/SENV_1_1$MX$EnvTmp")) << row;
    }
    // Inclusion: all six members (fc), then only the first (80).
    EXPECT_TRUE(contains(rows[0], "fc")) << rows[0];
    // Member 0 is the highest bit of the byte: alone it gives 1000 0000, which is 80, while six
    // members give 1111 1100, which is fc, with the two low bits unused.
    EXPECT_TRUE(contains(rows[1], "80")) << rows[1];
    // 21.5 and 25.5 as IEEE single behind the exponent width 8.
    EXPECT_TRUE(contains(rows[0], "0841ac0000")) << rows[0];
    // 25.5 is 1.59375 times 2 to the 4th: the exponent 127 + 4 = 131 and the fraction 10011 give
    // 41cc0000. For 21.5, or 1.34375 times 16, the fraction is 01011, hence 41ac0000.
    EXPECT_TRUE(contains(rows[1], "0841cc0000")) << rows[1];
}

// Updates within a pass are gathered: two writes to one member leave a single entry, and a second
// member joins the same report. Separate passes behave differently, as the next test shows.
TEST(Reporting, OnePassGivesAtMostOneReportPerMember)
{
    RunningServer srv;
    IedServer server = srv.server();
    DataAttribute* envTmp = srv.attribute("SENV_1_1", "EnvTmp.mag.f");
    DataAttribute* envHum = srv.attribute("SENV_1_1", "EnvHum.mag.f");
    auto c = reportClient(srv);
    enable(*c);

    pass(server, [&] {
        IedServer_updateFloatAttributeValue(server, envTmp, 1.0f);
        IedServer_updateFloatAttributeValue(server, envTmp, 2.0f);
        IedServer_updateFloatAttributeValue(server, envHum, 3.0f);
    });
    ReceivedReport r = receive(*c);
    EXPECT_EQ(r.includedMembers(), (std::vector<size_t>{0, 1}));
    EXPECT_FLOAT_EQ(envTmpOf(r.values[0]), 2.0f) << "the value at the end of the pass";
    // A report for the overwritten 1.0 would turn up here.
    EXPECT_TRUE(c->quietFor(300));
}

TEST(Reporting, AMemberTriggeredAgainWithinTheBufferTimeSendsTheFirstAtOnce)
{
    RunningServer srv;
    IedServer server = srv.server();
    DataAttribute* envTmp = srv.attribute("SENV_1_1", "EnvTmp.mag.f");
    auto c = reportClient(srv);
    // Written before enable(), as an enabled block refuses changes to BufTm.
    ASSERT_EQ(c->write(rcbItem(kUrcb, "BufTm"), *MmsValue::newUnsigned(2000)), kOk);
    enable(*c);

    pass(server, [&] { IedServer_updateFloatAttributeValue(server, envTmp, 1.0f); });
    pass(server, [&] { IedServer_updateFloatAttributeValue(server, envTmp, 2.0f); });
    // The first pass's report leaves as the second pass begins, long before
    // the 2 s buffer time; the second waits for its buffer time.
    ReceivedReport first;
    // The shorter wait is what proves the point: a first report held for its full 2000 would miss
    // this limit of 1000.
    ASSERT_TRUE(c->nextReport(first, 1000));
    EXPECT_FLOAT_EQ(envTmpOf(first.values[0]), 1.0f);
    ReceivedReport second = receive(*c);
    EXPECT_FLOAT_EQ(envTmpOf(second.values[0]), 2.0f);
    // Consecutive numbers show that the two values were sent as two reports with none between
    // them.
    EXPECT_EQ(second.sqNum, first.sqNum + 1);
}

TEST(Reporting, TriggerOptionsDecideWhatAnUpdateReports)
{
    RunningServer srv;
    IedServer server = srv.server();
    DataAttribute* envTmp = srv.attribute("SENV_1_1", "EnvTmp.mag.f");
    // Gives the attribute its value before the block is enabled, so that writing 5.0 again later
    // is an update without a change.
    pass(server, [&] { IedServer_updateFloatAttributeValue(server, envTmp, 5.0f); });
    auto c = reportClient(srv);
    enable(*c);

    // Same value again: a data update, not a change.
    pass(server, [&] { IedServer_updateFloatAttributeValue(server, envTmp, 5.0f); });
    ReceivedReport update = receive(*c);
    ASSERT_EQ(update.reasons.size(), 1u);
    // Bit 3 is data update. It is set although nobody wrote TrgOps, so the block's initial options
    // include that trigger.
    EXPECT_TRUE(update.reasons[0][3]);
    EXPECT_FALSE(update.reasons[0][1]);

    // The time stamp alone triggers nothing.
    pass(server, [&] {
        IedServer_updateUTCTimeAttributeValue(server, srv.attribute("SENV_1_1", "EnvTmp.t"), 1000);
    });
    EXPECT_TRUE(c->quietFor(300));

    // Without data update in TrgOps an unchanged value is silent.
    ASSERT_EQ(c->write(rcbItem(kUrcb, "RptEna"), *MmsValue::newBoolean(false)), kOk);
    // Six option bits with data change (1) and general interrogation (5) set. The block was
    // disabled first because TrgOps can't be written while it is enabled.
    ASSERT_EQ(c->write(rcbItem(kUrcb, "TrgOps"), *bits(6, {1, 5})), kOk);
    enable(*c);
    pass(server, [&] { IedServer_updateFloatAttributeValue(server, envTmp, 5.0f); });
    EXPECT_TRUE(c->quietFor(300));
}

// No value is updated in this test, so the reports can come only from the timer. Two are awaited
// to show that it repeats.
TEST(Reporting, IntegrityPeriodSendsEveryMember)
{
    RunningServer srv;
    auto c = reportClient(srv);
    ASSERT_EQ(c->write(rcbItem(kUrcb, "IntgPd"), *MmsValue::newUnsigned(100)), kOk);
    // Bit 4 turns on integrity reports; IntgPd gives their period. Bit 5 is left out, so general
    // interrogation plays no part.
    ASSERT_EQ(c->write(rcbItem(kUrcb, "TrgOps"), *bits(6, {1, 4})), kOk);
    enable(*c);
    for (int i = 0; i < 2; ++i) {
        ReceivedReport r = receive(*c);
        EXPECT_EQ(r.includedMembers().size(), kSmallMeasure.size());
        ASSERT_FALSE(r.reasons.empty());
        EXPECT_TRUE(r.reasons[0][4]) << "reason integrity";
    }
}

TEST(Reporting, OptFldsSelectTheOptionalFields)
{
    RunningServer srv;
    IedServer server = srv.server();
    auto c = reportClient(srv);
    // Sequence number and data set name only.
    ASSERT_EQ(c->write(rcbItem(kUrcb, "OptFlds"), *bits(10, {1, 4})), kOk);
    enable(*c);
    pass(server, [&] {
        IedServer_updateFloatAttributeValue(server, srv.attribute("SENV_1_1", "EnvHum.mag.f"), 7.0f);
    });
    ReceivedReport r = receive(*c);
    EXPECT_EQ(r.datSet, "ANIEDMONT/LLN0$dsMeasure");
    EXPECT_TRUE(r.references.empty());
    EXPECT_TRUE(r.reasons.empty());
    // Zero is what the parsed report holds when the field was not sent; the block's real revision
    // starts at 1.
    EXPECT_EQ(r.confRev, 0u);
    // RptID, OptFlds, SqNum, DatSet, inclusion, one value.
    EXPECT_EQ(r.results.size(), 6u);
    EXPECT_EQ(r.includedMembers(), std::vector<size_t>{1});
}

// Goes through the block's states in order, each building on the last: rejected and accepted
// writes while disabled, a change of data set, then writes while enabled.
TEST(Reporting, WriteRulesOfTheControlBlock)
{
    RunningServer srv;
    auto c = reportClient(srv);
    const auto dsState = MmsValue::newVisibleString("ANIEDMONT/LLN0$dsState");

    struct Case {
        const char* attribute;
        MmsValuePtr value;
        int expected;
    };
    // Disabled block.
    std::vector<Case> disabled;
    // ConfRev and SqNum are the server's to set, so a client may read them but not write them,
    // even on a disabled block.
    disabled.push_back({"ConfRev", MmsValue::newUnsigned(5), kAccessDenied});
    disabled.push_back({"SqNum", MmsValue::newUnsigned(5), kAccessDenied});
    disabled.push_back({"DatSet", MmsValue::newVisibleString("ANIEDMONT/LLN0$none"), kValueInvalid});
    // A reference needs a domain before the slash; without one it is refused with the same code as
    // an unknown list.
    disabled.push_back({"DatSet", MmsValue::newVisibleString("nodomain"), kValueInvalid});
    disabled.push_back({"BufTm", MmsValue::newBoolean(true), kTypeInconsistent});
    // One character over the limit: 129 are accepted, as WrittenValuesStayWithinTheirTypes shows.
    disabled.push_back({"RptID", MmsValue::newVisibleString(std::string(130, 'x')), kValueInvalid});
    // Kept last on purpose: it leaves 10 in BufTm, and the test checks near its end that the
    // refused 100 didn't replace it.
    disabled.push_back({"BufTm", MmsValue::newUnsigned(10), kOk});
    for (const Case& k : disabled)
        EXPECT_EQ(c->write(rcbItem(kUrcb, k.attribute), *k.value), k.expected) << k.attribute;

    // A new data set counts as a new configuration.
    ASSERT_EQ(c->write(rcbItem(kUrcb, "DatSet"), *dsState), kOk);
    auto confRev = c->read(rcbItem(kUrcb, "ConfRev"));
    ASSERT_TRUE(confRev);
    // Went from 1 to 2 with the one accepted change; the two refused DatSet writes before it
    // didn't count.
    EXPECT_EQ(confRev->getUnsigned(), 2u);

    enable(*c);
    std::vector<Case> enabled;
    enabled.push_back({"BufTm", MmsValue::newUnsigned(100), kTemporarilyUnavailable});
    enabled.push_back({"DatSet", MmsValue::newVisibleString("ANIEDMONT/LLN0$dsMeasure"),
                       kTemporarilyUnavailable});
    enabled.push_back({"TrgOps", bits(6, {1}), kTemporarilyUnavailable});
    enabled.push_back({"Resv", MmsValue::newBoolean(false), kTemporarilyUnavailable});
    // GI is a request rather than a setting, so it is the one write here that an enabled block
    // accepts. It also produces the report read below.
    enabled.push_back({"GI", MmsValue::newBoolean(true), kOk});
    for (const Case& k : enabled)
        EXPECT_EQ(c->write(rcbItem(kUrcb, k.attribute), *k.value), k.expected) << k.attribute;
    auto bufTm = c->read(rcbItem(kUrcb, "BufTm"));
    ASSERT_TRUE(bufTm);
    EXPECT_EQ(bufTm->getUnsigned(), 10u);
    ReceivedReport gi = receive(*c);
    // Shows that the new data set and revision reach the reports and not just the attributes.
    EXPECT_EQ(gi.datSet, "ANIEDMONT/LLN0$dsState");
    EXPECT_EQ(gi.confRev, 2u);
}

TEST(Reporting, AReservedBlockIsFreeAgainAfterItsClientDisconnects)
{
    RunningServer srv;
    auto first = reportClient(srv);
    auto second = reportClient(srv);
    // Enabling also reserves the block for this client, without a write to Resv.
    enable(*first);

    const auto on = MmsValue::newBoolean(true);
    EXPECT_EQ(second->write(rcbItem(kUrcb, "RptEna"), *on), kTemporarilyUnavailable);
    EXPECT_EQ(second->write(rcbItem(kUrcb, "Resv"), *on), kTemporarilyUnavailable);
    // The reservation covers the settings too, not just enabling.
    EXPECT_EQ(second->write(rcbItem(kUrcb, "BufTm"), *MmsValue::newUnsigned(1)),
              kTemporarilyUnavailable);
    auto resv = second->read(rcbItem(kUrcb, "Resv"));
    ASSERT_TRUE(resv);
    // Read by the client that doesn't hold the block: reading stays open to it.
    EXPECT_TRUE(resv->getBoolean());
    // Another block is free for the second client.
    EXPECT_EQ(second->write(rcbItem("urcbMeasure02", "RptEna"), *on), kOk);

    first->mms().close();
    // Polled until the server has dealt with the closed connection. The result is checked for null
    // first, as a read may give no value.
    EXPECT_TRUE(eventually([&] {
        auto ena = second->read(rcbItem(kUrcb, "RptEna"));
        return ena && !ena->getBoolean();
    }));
    EXPECT_EQ(second->write(rcbItem(kUrcb, "RptEna"), *on), kOk);
    // An accepted RptEna alone wouldn't show that reports now go to the new client; the
    // interrogation does.
    interrogate(*second, kUrcb);
    ReceivedReport r = receive(*second);
    EXPECT_EQ(r.rptId, kUrcb);
}

TEST(Reporting, ResvReservesWithoutEnablingAndReleases)
{
    RunningServer srv;
    auto first = reportClient(srv);
    auto second = reportClient(srv);
    ASSERT_EQ(first->write(rcbItem(kUrcb, "Resv"), *MmsValue::newBoolean(true)), kOk);
    EXPECT_EQ(second->write(rcbItem(kUrcb, "RptEna"), *MmsValue::newBoolean(true)),
              kTemporarilyUnavailable);
    // Resv can be withdrawn here because the block was never enabled; on an enabled block the same
    // write is refused.
    ASSERT_EQ(first->write(rcbItem(kUrcb, "Resv"), *MmsValue::newBoolean(false)), kOk);
    EXPECT_EQ(second->write(rcbItem(kUrcb, "RptEna"), *MmsValue::newBoolean(true)), kOk);
}

TEST(Reporting, BufferedBlocksAreReadableButNotServed)
{
    // Builds its own model instead of using RunningServer, as the buffered block has to be added
    // before the server is created from the model.
    gwmodel::Model gw = gwmodel::build(gwmodel::smallShape());
    ReportControlBlock_create("brcbTest", gw.lln0, "brcbTest", true, "dsState", 1, 0x15, 0xFF,
                              50, 0);
    IedServer server = IedServer_create(gw.model);
    // Port 0 lets the system pick a free port, which is then asked for when connecting.
    IedServer_start(server, 0);
    MmsTestClient client;
    ASSERT_TRUE(client.connect("127.0.0.1", iec61850::IedServer_localPort(server)));
    ASSERT_TRUE(client.associate());
    // The item is spelled out because the block lies under BR, where buffered blocks are, and not
    // under RP.
    EXPECT_TRUE(client.read(kDomain, "LLN0$BR$brcbTest$RptID").value);
    EXPECT_EQ(client.write(kDomain, "LLN0$BR$brcbTest$RptEna", *MmsValue::newBoolean(true)),
              kAccessUnsupported);
    // Taken down in the reverse order of creation: the client, the server, and last the model that
    // the server was created from.
    client.close();
    IedServer_stop(server);
    IedServer_destroy(server);
    IedModel_destroy(gw.model);
}

TEST(Reporting, LargeDataSetsAreSegmentedToTheClientsPduSize)
{
    RunningServer srv(gwmodel::largestShape());
    // Offers a PDU size of 2000, too small for a report of all 210 members, so the server has to
    // split it.
    auto c = reportClient(srv, 2000);
    enable(*c);
    interrogate(*c);
    // One flag for each member, kept across segments to find members that are missing or sent
    // twice.
    std::vector<bool> seen;
    uint64_t expectedSub = 0;
    for (bool more = true; more;) {
        ReceivedReport r;
        ASSERT_TRUE(c->nextReport(r)) << "segment " << expectedSub;
        ASSERT_TRUE(r.segmented);
        // Counts segments from 0 while sqNum stays the same, since all of them belong to one
        // report.
        EXPECT_EQ(r.subSeqNum, expectedSub++);
        EXPECT_EQ(r.sqNum, 0u);
        // Each segment's inclusion field covers the whole data set, so the size is set by the
        // first and the flags gathered so far are kept.
        seen.resize(r.inclusion.size());
        for (size_t m : r.includedMembers()) {
            EXPECT_FALSE(seen[m]) << "member " << m << " twice";
            seen[m] = true;
        }
        more = r.moreSegments;
    }
    // Guards the test itself: with a single segment, the checks in the loop would prove nothing
    // about splitting.
    EXPECT_GT(expectedSub, 1u);
    EXPECT_EQ(seen.size(), 210u);
    // Together with the check against repeats, this means that each member was sent exactly once.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 210);
}

TEST(Reporting, AClientThatStopsReadingNeverHoldsUpTheUpdates)
{
    RunningServer srv(gwmodel::largestShape());
    IedServer server = srv.server();
    auto stalled = reportClient(srv);
    auto reader = reportClient(srv);
    // With no buffer time, the reports of a pass don't wait to be merged with later ones, which
    // fills the stalled connection faster.
    ASSERT_EQ(stalled->write(rcbItem(kUrcb, "BufTm"), *MmsValue::newUnsigned(0)), kOk);
    enable(*stalled);
    enable(*reader, "urcbMeasure02");

    // The stalled client reads nothing from here on. Every Env value
    // changes in each pass: far more reports than the socket buffers on
    // both sides hold.
    std::vector<DataAttribute*> values;
    // Four by four nodes with two values each make 32 changes a pass.
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            const std::string ln = "SENV_" + std::to_string(i) + "_" + std::to_string(j);
            for (const char* path : {"EnvTmp.mag.f", "EnvHum.mag.f"})
                values.push_back(srv.attribute(ln.c_str(), path));
        }
    constexpr int kPasses = 10000;
    std::atomic<bool> sawLast{false};
    std::thread reading([&] {
        ReceivedReport r;
        // Looks for -1, which the numbered passes never write as they count up from 0. The loop
        // also ends when no report comes for 30000, so the thread can be joined either way.
        while (!sawLast && reader->nextReport(r, 30000))
            sawLast = !r.values.empty() && envTmpOf(r.values[0]) == -1.0f;
    });
    std::atomic<bool> done{false};
    std::thread updater([&] {
        for (int i = 0; i < kPasses; ++i)
            pass(server, [&] {
                // The value differs from one pass to the next, so each write is a change and
                // triggers a report.
                for (DataAttribute* da : values)
                    IedServer_updateFloatAttributeValue(server, da, float(i));
            });
        // Marks the end: a single update after all the numbered passes, for the reading thread to
        // recognise.
        pass(server, [&] { IedServer_updateFloatAttributeValue(server, values[0], -1.0f); });
        done = true;
    });
    EXPECT_TRUE(eventually([&] { return done.load(); }, 60000)) << "the update passes stalled";
    updater.join();
    // Joined before sawLast is checked, so the answer is final.
    reading.join();
    EXPECT_TRUE(sawLast) << "the reading client missed the last pass";
    // The stalled client lost reports of its own: one per pass was due.
    int got = 0;
    ReceivedReport r;
    // Now reads what had piled up for the stalled client, until nothing more comes for 1000.
    while (stalled->nextReport(r, 1000))
        ++got;
    // Fewer reports than passes means that some were dropped for this client instead of making the
    // updates wait.
    EXPECT_LT(got, kPasses);
}

TEST(Reporting, AnEmptyRptIdSendsTheBlocksOwnReference)
{
    RunningServer srv;
    auto c = reportClient(srv);
    ASSERT_EQ(c->write(rcbItem(kUrcb, "RptID"), *MmsValue::newVisibleString("")), kOk);
    enable(*c);
    interrogate(*c);
    // The fallback is the full reference: domain, logical node, RP and the block's name.
    EXPECT_EQ(receive(*c).rptId, "ANIEDMONT/LLN0$RP$urcbMeasure01");
    auto rptId = c->read(rcbItem(kUrcb, "RptID"));
    ASSERT_TRUE(rptId);
    EXPECT_EQ(rptId->text(), "") << "the attribute itself stays empty";
}

TEST(Reporting, AnUnbufferedBlockDropsTheBufferOverflowAndEntryIdOptions)
{
    RunningServer srv;
    auto c = reportClient(srv);
    // Sets bits 1 to 8 of ten. The write is accepted as a whole even though two of the options
    // don't apply to this kind of block.
    ASSERT_EQ(c->write(rcbItem(kUrcb, "OptFlds"), *bits(10, {1, 2, 3, 4, 5, 6, 7, 8})), kOk);
    auto optFlds = c->read(rcbItem(kUrcb, "OptFlds"));
    ASSERT_TRUE(optFlds);
    // Bits 6 and 7 read back as cleared, so a client can tell from the attribute what it will get;
    // the other six stay as written.
    for (int bit = 1; bit <= 8; ++bit)
        EXPECT_EQ(optFlds->getBit(bit), bit != 6 && bit != 7) << "bit " << bit;
    enable(*c);
    interrogate(*c);
    const ReceivedReport r = receive(*c);
    // The report's own copy of the options must agree with the attribute, since a receiver uses it
    // to work out which fields follow.
    ASSERT_EQ(r.optFlds.size(), 10u);
    EXPECT_FALSE(r.optFlds[6]) << "buffer overflow";
    EXPECT_FALSE(r.optFlds[7]) << "entry id";
    EXPECT_TRUE(r.optFlds[8]) << "conf rev";
    EXPECT_EQ(r.confRev, 1u);
}

TEST(Reporting, WrittenValuesStayWithinTheirTypes)
{
    RunningServer srv;
    auto c = reportClient(srv);
    struct Case {
        const char* attribute;
        MmsValuePtr value;
        int expected;
    };
    std::vector<Case> cases;
    // Cut to 32 bits this would be 5, a valid period, so it has to be refused before it is
    // narrowed. The next case would become 0 in the same way.
    cases.push_back({"IntgPd", MmsValue::newUnsigned((1ull << 32) + 5), kValueInvalid});
    cases.push_back({"BufTm", MmsValue::newUnsigned(1ull << 32), kValueInvalid});
    cases.push_back({"RptID", MmsValue::newVisibleString("line\nbreak"), kValueInvalid});
    // The last letter is two bytes outside ASCII. Like the line break above, they are not allowed
    // in a visible string.
    cases.push_back({"RptID", MmsValue::newVisibleString("caf\xc3\xa9"), kValueInvalid});
    cases.push_back({"DatSet", MmsValue::newVisibleString(std::string(130, 'x')), kValueInvalid});
    // The value would fit, but it is encoded as a signed integer where the attribute is unsigned.
    cases.push_back({"IntgPd", MmsValue::newInteger(5), kTypeInconsistent});
    // Eight bits where the attribute has ten; a bit string of another length is not padded.
    cases.push_back({"OptFlds", bits(8, {1}), kTypeInconsistent});
    for (const Case& k : cases) {
        // Read before and after, so that a refused write which still altered the attribute is
        // caught.
        const MmsValuePtr before = c->read(rcbItem(kUrcb, k.attribute));
        ASSERT_TRUE(before);
        EXPECT_EQ(c->write(rcbItem(kUrcb, k.attribute), *k.value), k.expected) << k.attribute;
        const MmsValuePtr after = c->read(rcbItem(kUrcb, k.attribute));
        ASSERT_TRUE(after);
        EXPECT_TRUE(after->equals(*before)) << k.attribute << " changed";
    }
    // The other side of the limits: the largest 32-bit number, and below it 129 characters of '~',
    // the last printable one in ASCII.
    EXPECT_EQ(c->write(rcbItem(kUrcb, "IntgPd"), *MmsValue::newUnsigned(0xFFFFFFFFull)), kOk);
    EXPECT_EQ(c->write(rcbItem(kUrcb, "RptID"), *MmsValue::newVisibleString(std::string(129, '~'))),
              kOk);
}

TEST(Reporting, ABlockIsNotEnabledWhenNoReportFitsThePduSize)
{
    RunningServer srv;
    // With a PDU of 64 bytes, the report id, the optional fields and a value don't fit together,
    // and the block can tell so when it is enabled.
    auto small = reportClient(srv, 64);
    EXPECT_EQ(small->write(rcbItem(kUrcb, "RptEna"), *MmsValue::newBoolean(true)),
              kAttributeInconsistent);
    auto ena = small->read(rcbItem(kUrcb, "RptEna"));
    ASSERT_TRUE(ena);
    // The refused write must leave the block disabled, or the settings written next would be
    // rejected.
    EXPECT_FALSE(ena->getBoolean());
    // Once the options leave room for the smallest report, it is.
    ASSERT_EQ(small->write(rcbItem(kUrcb, "OptFlds"), *bits(10, {})), kOk);
    // Shortens the id from the 13 characters of urcbMeasure01 to one. With all optional fields off
    // as well, the same client can now enable the block.
    ASSERT_EQ(small->write(rcbItem(kUrcb, "RptID"), *MmsValue::newVisibleString("r")), kOk);
    EXPECT_EQ(small->write(rcbItem(kUrcb, "RptEna"), *MmsValue::newBoolean(true)), kOk);
}
