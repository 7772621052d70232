// Association set-up and release over real TCP, Identify and Status.
#include "server_fixture.h"

#include <gtest/gtest.h>

using namespace vektest;

// Walks one association through its whole life over real TCP: associate, identify, status,
// release, in that order on a single client.
TEST(Association, AssociatesIdentifiesAndReleases)
{
    RunningServer srv;
    ASSERT_GT(srv.port(), 0);
    auto client = srv.associate();
    EXPECT_EQ(client->negotiated().maxPduSize, 65000u);
    // Outstanding-request limits are checked as upper bounds, so lower negotiated values pass,
    // while the PDU size must equal the 65000 that associate() proposes by default.
    EXPECT_LE(client->negotiated().maxOutstandingCalling, 5);
    EXPECT_LE(client->negotiated().maxOutstandingCalled, 5);

    std::string vendor, model, revision;
    ASSERT_TRUE(client->identify(vendor, model, revision)) << client->lastError();
    EXPECT_EQ(vendor, kVendor);
    EXPECT_EQ(model, kModel);
    EXPECT_EQ(revision, kRevision);

    int64_t logical = -1, physical = -1;
    ASSERT_TRUE(client->status(logical, physical));
    EXPECT_EQ(logical, 0);
    EXPECT_EQ(physical, 0);

    EXPECT_TRUE(client->release()) << client->lastError();
}
