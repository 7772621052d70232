// Reports of the real gateway: general interrogation of dsMeasure, then the
// data-update reports that every update pass raises.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "family_tables.h"
#include "gateway_room.h"
#include "mms_client.h"
#include "panel_image.h"
#include "report_client.h"
#include "vektest.h"

namespace {

const char DOMAIN_NAME[] = "ANIEDMONT";
const char URCB[] = "urcbMeasure01";
// Bits of the reason for inclusion.
const int REASON_DATA_CHANGE = 1;
const int REASON_DATA_UPDATE = 3;
const int REASON_GI = 5;

// Gives names such as LLN0$RP$urcbMeasure01$GI; RP is the functional constraint of unbuffered
// report control blocks.
std::string RcbItem(const char* attribute) { return std::string("LLN0$RP$") + URCB + "$" + attribute; }

// A report without reasons, or with a bit string too short to hold the bit, counts as not having
// it. Reports with mixed reasons therefore match neither bit.
bool EveryReasonHas(const vektest::ReceivedReport& r, int bit)
{
    if (r.reasons.empty()) return false;
    for (const auto& reason : r.reasons)
        if (reason.size() <= static_cast<size_t>(bit) || !reason[bit]) return false;
    return true;
}

class RoomReports : public ::testing::Test {
protected:
    // The Env sensor and one device of every kind in group 0, with the rows
    // of the family tests.
    void SetUp() override
    {
        vekroom::PanelImage img;
        // Sixteen numbers per kind, so these are 0x00, 0x10 and so on up to 0x60, the first device
        // of each kind.
        for (int kind = 0; kind < 7; kind++) img.Device(16 * kind, "D" + std::to_string(kind), 0x01);
        img.Group(0, 1, 1, 1, 1);
        room.panel().SetBytes(0x2000, img.b);
        {
            // The inner block ends the plug-in's life before the gateway is started on the same
            // directory.
            vektest::DbPlugin plugin;
            IDbBase* db = plugin.open(room.dir() + "/tmp/dbDat0.db3");
            ASSERT_NE(nullptr, db);
            ASSERT_TRUE(vekfam::CreateFamilyTables(db));
            ASSERT_TRUE(vekfam::InsertSampleRows(db, 1));
        }
        // Two bytes, inputs then outputs, active-low: input 0 and output 0 are on.
        std::ofstream(room.dir() + "/dio", std::ios::binary).write("\xFE\x0E", 2);
        int port = vekroom::FreePort();
        room.Start({std::to_string(port)});
        // Panel image, database and I/O file are all in place before Start, and the client
        // connects only after this line appears, when the server is up.
        ASSERT_TRUE(room.WaitFor("IedStart ok!")) << room.Output();
        auto mms = std::make_unique<vektest::MmsTestClient>();
        ASSERT_TRUE(mms->connect("127.0.0.1", port)) << mms->lastError();
        ASSERT_TRUE(mms->associate()) << mms->lastError();
        // The report client takes over the connection; from here on it is reached through
        // client->mms().
        client = std::make_unique<vektest::ReportClient>(std::move(mms));
    }

    vekroom::GatewayRoom room;
    // Declared after room, so it is destroyed first and the client is gone before the gateway is.
    std::unique_ptr<vektest::ReportClient> client;
};

}  // namespace

TEST_F(RoomReports, InterrogationHoldsAllOfDsMeasureThenUpdatesFlowEveryPass)
{
    std::vector<std::string> members;
    ASSERT_TRUE(client->mms().getNamedVariableListAttributes(DOMAIN_NAME, "LLN0$dsMeasure", members))
        << client->mms().lastError();
    ASSERT_FALSE(members.empty());
    // Interrogate only once the pass has written the row, so the values are the room's.
    ASSERT_TRUE(vekroom::WaitUntil([&] {
        MmsValuePtr t = client->read("SENV_1_1$MX$EnvTmp$t");
        return t && t->getUtcTimeMs() != 0;
    })) << "the update pass never stamped EnvTmp";

    MmsValuePtr optFlds = client->read(RcbItem("OptFlds"));
    ASSERT_TRUE(optFlds);
    // write gives -1 on success. The block's own options are written back unchanged, so the
    // reports keep the fields it was configured with.
    ASSERT_EQ(-1, client->write(RcbItem("OptFlds"), *optFlds));  // as the block has them
    // Reporting must be enabled before GI is set, since an interrogation works only on an enabled
    // block.
    ASSERT_EQ(-1, client->write(RcbItem("RptEna"), *MmsValue::newBoolean(true)));
    ASSERT_EQ(-1, client->write(RcbItem("GI"), *MmsValue::newBoolean(true)));

    // Everything within three seconds of the interrogation.
    std::vector<vektest::ReceivedReport> reports;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
        vektest::ReceivedReport r;
        // Only the time left is waited for, so the last wait cannot run past the three seconds.
        // Less than a millisecond rounds to 0 and ends the loop.
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
        if (left <= 0 || !client->nextReport(r, left)) break;
        ASSERT_EQ("RPT", r.listName);
        ASSERT_EQ(URCB, r.rptId);
        ASSERT_FALSE(r.segmented) << "the small room's data set fits one report";
        reports.push_back(std::move(r));
    }

    const vektest::ReceivedReport* gi = nullptr;
    int giReports = 0, updateReports = 0;
    for (const auto& r : reports) {
        if (EveryReasonHas(r, REASON_GI)) {
            giReports++;
            // Points into reports, which must not grow from here on.
            gi = &r;
        } else if (EveryReasonHas(r, REASON_DATA_UPDATE)) {
            updateReports++;
        }
    }
    // Exactly one: the interrogation is answered once, and the passes that follow must not repeat
    // its reason.
    ASSERT_EQ(1, giReports) << reports.size() << " reports in 3 s";
    EXPECT_GE(updateReports, 5) << "data-update reports in 3 s, of " << reports.size();

    EXPECT_EQ(std::string(DOMAIN_NAME) + "/LLN0$dsMeasure", gi->datSet);
    // The inclusion bit string has one bit per data set member whether it is set or not; the next
    // check makes sure that all of them are set.
    ASSERT_EQ(members.size(), gi->inclusion.size());
    EXPECT_EQ(members.size(), gi->includedMembers().size()) << "the interrogation left members out";
    ASSERT_EQ(members.size(), gi->values.size());
    ASSERT_EQ(members.size(), gi->references.size());
    // Indexing is within bounds, because EveryReasonHas already found bit 5 in each of these
    // strings.
    for (const auto& reason : gi->reasons) EXPECT_FALSE(reason[REASON_DATA_CHANGE]);

    // The member count serves as "not found", since no valid index reaches it.
    size_t envTmp = members.size();
    for (size_t i = 0; i < gi->references.size(); i++)
        if (gi->references[i] == std::string(DOMAIN_NAME) + "/SENV_1_1$MX$EnvTmp") envTmp = i;
    ASSERT_LT(envTmp, members.size()) << "EnvTmp is not in the interrogation";
    // MX EnvTmp {mag {f}, q, t}: Tem 253 of the row.
    const MmsValue* v = gi->values[envTmp];
    ASSERT_GE(v->size(), 3u);
    // The row holds tenths, so 253 arrives as 25.3; element 0 is mag and its element 0 is f.
    EXPECT_FLOAT_EQ(25.3f, v->element(0)->element(0)->getFloat());
    EXPECT_NE(0u, v->element(2)->getUtcTimeMs());

    // Update reports carry the members the pass touched, among them EnvTmp.
    bool envTmpUpdated = false;
    // Taken by reference, because the interrogation is told apart by its address.
    for (const auto& r : reports)
        if (&r != gi && EveryReasonHas(r, REASON_DATA_UPDATE))
            for (const std::string& ref : r.references)
                if (ref == std::string(DOMAIN_NAME) + "/SENV_1_1$MX$EnvTmp") envTmpUpdated = true;
    EXPECT_TRUE(envTmpUpdated);
    EXPECT_TRUE(client->mms().release()) << client->mms().lastError();
}
