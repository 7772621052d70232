// Server life cycle and threads: the connection limit, stop/start on one
// port, nothing left behind by many associations, the data-model lock, and
// a client that stops reading.
#include "server_fixture.h"

#include "iso/presentation.h"
#include "iso/session.h"
#include "server/ied_server_port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace vektest;
using namespace std::chrono_literals;

namespace {

bool identifies(MmsTestClient& client)
{
    std::string vendor, model, revision;
    return client.identify(vendor, model, revision) && vendor == kVendor;
}

// Waits until fn() holds, up to a generous limit.
template <typename Fn> bool eventually(Fn fn, std::chrono::seconds limit = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fn())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return fn();
}

} // namespace

TEST(Lifecycle, SixthConnectionIsClosedAtOnce)
{
    RunningServer srv;
    std::vector<std::unique_ptr<MmsTestClient>> clients;
    for (int i = 0; i < 5; ++i)
        clients.push_back(srv.associate());
    auto sixth = srv.connect();
    EXPECT_TRUE(sixth->waitClosed(2000));
    for (auto& c : clients)
        EXPECT_TRUE(identifies(*c));

    // A place freed by a release is free for the next client.
    EXPECT_TRUE(clients.back()->release());
    clients.pop_back();
    EXPECT_TRUE(eventually([&] {
        MmsTestClient next;
        return next.connect("127.0.0.1", srv.port()) && next.associate() && next.release();
    }));
}

TEST(Lifecycle, ManyAssociationsLeaveNoThreadOrDescriptorBehind)
{
    RunningServer srv;
    // Before the first connection: the server's own threads and sockets.
    const int threads = threadCount();
    const int fds = openDescriptors();
    {
        auto warm = srv.associate(); // resolver and the like open what they keep
        warm->release();
    }
    ASSERT_TRUE(eventually([&] { return threadCount() == threads; }));
    ASSERT_TRUE(eventually([&] { return openDescriptors() == fds; })) << openDescriptors();
    for (int i = 0; i < 200; ++i) {
        MmsTestClient client;
        ASSERT_TRUE(client.connect("127.0.0.1", srv.port()));
        ASSERT_TRUE(client.associate()) << "cycle " << i << ": " << client.lastError();
        ASSERT_TRUE(client.release()) << "cycle " << i;
    }
    EXPECT_TRUE(eventually([&] { return threadCount() == threads; })) << threadCount();
    EXPECT_TRUE(eventually([&] { return openDescriptors() == fds; })) << openDescriptors();
}

TEST(Lifecycle, PortInUseLeavesTheServerStopped)
{
    RunningServer srv;
    gwmodel::Model other = gwmodel::build(gwmodel::smallShape());
    IedServer second = IedServer_create(other.model);
    IedServer_start(second, srv.port());
    EXPECT_FALSE(IedServer_isRunning(second));
    EXPECT_EQ(iec61850::IedServer_localPort(second), -1);
    IedServer_destroy(second);
    IedModel_destroy(other.model);
}

TEST(Lifecycle, StopClosesAssociationsAndStartWorksAgainOnTheSamePort)
{
    gwmodel::Model gw = gwmodel::build(gwmodel::smallShape());
    IedServer server = IedServer_create(gw.model);
    // A sanitizer runtime starts a helper thread with the process's first
    // thread; let it exist before the baseline.
    std::thread([] {}).join();
    const int threads = threadCount();
    const int port = freeFixedPort();
    ASSERT_GT(port, 0);
    IedServer_start(server, port);
    ASSERT_TRUE(IedServer_isRunning(server));

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        MmsTestClient client;
        ASSERT_TRUE(client.connect("127.0.0.1", port));
        ASSERT_TRUE(client.associate());
        IedServer_stop(server);
        EXPECT_FALSE(IedServer_isRunning(server));
        EXPECT_TRUE(client.waitClosed(2000));
        // A joined thread may linger in /proc for a moment.
        EXPECT_TRUE(eventually([&] { return threadCount() == threads; })) << threadCount();
        IedServer_start(server, port);
        ASSERT_TRUE(IedServer_isRunning(server));
    }
    IedServer_stop(server);
    IedServer_stop(server); // a second stop does nothing
    IedServer_destroy(server);
    IedModel_destroy(gw.model);
}

TEST(Lifecycle, RequestsWaitForTheDataModelLockAndSeeTheWholePass)
{
    RunningServer srv;
    DataAttribute* tmp = srv.attribute("SENV_1_1", "EnvTmp.mag.f");
    DataAttribute* hum = srv.attribute("SENV_1_1", "EnvHum.mag.f");
    auto client = srv.associate();

    IedServer_lockDataModel(srv.server());
    IedServer_updateFloatAttributeValue(srv.server(), tmp, 1.0f);
    std::atomic<bool> answered{false};
    auto reading = std::async(std::launch::async, [&] {
        std::vector<MmsReadResult> results;
        client->readMany(kDomain, {"SENV_1_1$MX$EnvTmp$mag$f", "SENV_1_1$MX$EnvHum$mag$f"},
                         results);
        answered = true;
        return results;
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(answered);
    IedServer_updateFloatAttributeValue(srv.server(), tmp, 2.0f);
    IedServer_updateFloatAttributeValue(srv.server(), hum, 2.0f);
    IedServer_unlockDataModel(srv.server());

    auto results = reading.get();
    ASSERT_EQ(results.size(), 2u);
    ASSERT_TRUE(results[0].value && results[1].value);
    EXPECT_FLOAT_EQ(results[0].value->getFloat(), 2.0f);
    EXPECT_FLOAT_EQ(results[1].value->getFloat(), 2.0f);
}

TEST(Lifecycle, ClientThatStopsReadingCostsOnlyItsOwnConnection)
{
    RunningServer srv;
    const int threads = threadCount();
    auto stuck = srv.associate();
    // Whole-LLN0 reads answer with far more than they ask; never read them.
    const std::vector<uint8_t> request = mmsReadRequest(kDomain, {"LLN0", "LLN0", "LLN0"});
    auto flooding = std::async(std::launch::async, [&] {
        for (uint32_t i = 0; i < 20000; ++i) {
            if (!stuck->sendTsdu(iec61850::session::dataTransfer(
                    iec61850::presentation::userData(3, mmsConfirmedRequest(i, request)))))
                return i;
        }
        return 0u;
    });
    std::this_thread::sleep_for(300ms);
    auto other = srv.associate();
    EXPECT_TRUE(identifies(*other));
    flooding.wait();
    // The stuck connection's thread gives up sending and ends; the other
    // association is served all along.
    EXPECT_TRUE(eventually([&] { return threadCount() == threads + 1; }, 30s)) << threadCount();
    EXPECT_TRUE(identifies(*other));
}
