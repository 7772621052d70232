// The server's five places: peers that never associate, or trickle their
// frames, lose theirs; an associated client may stay silent as long as it
// likes; a released place is free for the very next connection, and the
// released connection itself closes in a bounded time.
#include "server_fixture.h"

#include "iso/acse.h"
#include "iso/presentation.h"
#include "iso/session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace vektest;
using namespace std::chrono_literals;

namespace {

constexpr const char* kItem = "SENV_1_1$MX$EnvTmp$mag$f";

bool reads(MmsTestClient& client)
{
    return client.read(kDomain, kItem).value != nullptr;
}

// Sends one byte a second on each connection, from a thread of its own,
// until stopped or a bounded number of rounds has passed. The bytes start a
// TPKT that announces far more than will ever come.
class Trickler {
public:
    explicit Trickler(std::vector<std::unique_ptr<MmsTestClient>>& peers)
        : thread_([this, &peers] {
              static const uint8_t kStream[] = {0x03, 0x00, 0x10, 0x00};
              for (int round = 0; round < 60 && !stop_; ++round) {
                  for (auto& p : peers)
                      p->sendRaw({kStream[round % sizeof kStream]}); // refused ones fail
                  std::this_thread::sleep_for(1s);
              }
          })
    {
    }
    ~Trickler()
    {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace

TEST(Places, SilentAndTricklingPeersCannotKeepAClientOut)
{
    RunningServer srv;
    // Associated before the crowd and silent all through: keeps its place.
    auto quiet = srv.associate();

    std::vector<std::unique_ptr<MmsTestClient>> idle, trickling;
    for (int i = 0; i < 5; ++i) {
        idle.push_back(srv.connect());
        trickling.push_back(srv.connect());
    }
    Trickler trickler(trickling);

    // Each attempt either meets a full server, which closes at once, or
    // associates.
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<MmsTestClient> client;
    for (int attempt = 0; attempt < 200 && !client; ++attempt) {
        auto c = std::make_unique<MmsTestClient>();
        if (c->connect("127.0.0.1", srv.port()) && c->associate())
            client = std::move(c);
        else
            std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(client) << "no association";
    // A generous bound on "a few seconds".
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_TRUE(reads(*client));
    EXPECT_TRUE(reads(*quiet));

    // None of the crowd kept a place.
    for (auto& p : idle)
        EXPECT_TRUE(p->waitClosed(10000));
    for (auto& p : trickling)
        EXPECT_TRUE(p->waitClosed(10000));
}

TEST(Places, AnAssociatedPeerMustSendAFrameWhole)
{
    RunningServer srv;
    auto quiet = srv.associate();
    auto slow = srv.associate();
    // A whole read request, one byte every half second: far longer than any
    // frame may take, though no single byte is late.
    const std::vector<uint8_t> tsdu = iec61850::session::dataTransfer(iec61850::presentation::userData(
        3, mmsConfirmedRequest(slow->nextInvokeId(), mmsReadRequest(kDomain, {kItem}))));
    std::vector<uint8_t> frame = {0x03, 0x00, 0x00, 0x00, 0x02, 0xF0, 0x80};
    frame.insert(frame.end(), tsdu.begin(), tsdu.end());
    frame[2] = static_cast<uint8_t>(frame.size() >> 8);
    frame[3] = static_cast<uint8_t>(frame.size());
    ASSERT_GT(frame.size(), 40u);

    bool closed = false;
    for (size_t i = 0; i + 1 < frame.size() && !closed; ++i) {
        slow->sendRaw({frame[i]});
        closed = slow->waitClosed(500);
    }
    EXPECT_TRUE(closed) << "the server waited for the whole frame";
    EXPECT_TRUE(reads(*quiet));
}

TEST(Places, AReleasedPlaceIsFreeForTheNextConnectionAtOnce)
{
    RunningServer srv;
    std::vector<std::unique_ptr<MmsTestClient>> held;
    for (int i = 0; i < 4; ++i)
        held.push_back(srv.associate());
    for (int cycle = 0; cycle < 100; ++cycle) {
        MmsTestClient client;
        ASSERT_TRUE(client.connect("127.0.0.1", srv.port()));
        ASSERT_TRUE(client.associate()) << "cycle " << cycle << ": " << client.lastError();
        ASSERT_TRUE(client.release()) << "cycle " << cycle;
    }
    for (auto& c : held)
        EXPECT_TRUE(reads(*c));
}

TEST(Places, AReleasedPeerCannotKeepItsConnectionOpen)
{
    RunningServer srv;
    auto client = srv.associate();
    // The release by hand, so that the socket stays open on this side.
    ASSERT_TRUE(client->sendTsdu(iec61850::session::finish(
        iec61850::presentation::userData(1, iec61850::acse::rlrq()))));
    std::vector<uint8_t> disconnect;
    ASSERT_TRUE(client->receiveTsdu(disconnect));
    // Still sending after the release, a byte every 300 ms: once the
    // server has closed, a send fails.
    bool closed = false;
    for (int i = 0; i < 40 && !closed; ++i) {
        closed = !client->sendRaw({0x00});
        std::this_thread::sleep_for(300ms);
    }
    EXPECT_TRUE(closed) << "the connection lingers as long as the peer sends";
}
