// GOOSE on the wire: a server inside a network namespace of the test's own
// publishes on its "eth0" (one end of a veth pair); the frames are taken
// at the other end and decoded by tshark.
#include "ether_tap.h"
#include "goose_decode.h"
#include "net_namespace.h"
#include "gateway_model.h"
#include "mms_client.h"
#include "server/ied_server_port.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace vektest;

namespace {

constexpr const char* kDomain = "ANIEDMONT";
constexpr int kSuccess = -1;
constexpr int kHardwareFault = 1;
constexpr int kTemporarilyUnavailable = 2;
// Doubling from 50 to 400 gives gaps of 50, 100, 200, 400 and 400 ms, short enough to watch the
// whole climb in about a second.
constexpr uint32_t kMinTime = 50;
constexpr uint32_t kMaxTime = 400;

// The gateway's shape with one more block whose data set exists.
class PublishingServer {
public:
    // The extra block has to be in the model before the server is created from it. Port 0 lets the
    // system pick a free port, which is then read back for the clients.
    PublishingServer() : gw_(gwmodel::build(gwmodel::smallShape()))
    {
        GSEControlBlock_create("gsePub", gw_.lln0, "pubGoId", "dsState", 7, false, kMinTime,
                               kMaxTime);
        server_ = IedServer_create(gw_.model);
        IedServer_start(server_, 0);
        port_ = iec61850::IedServer_localPort(server_);
    }
    // The model goes last because the server was built on it.
    ~PublishingServer()
    {
        IedServer_stop(server_);
        IedServer_destroy(server_);
        IedModel_destroy(gw_.model);
    }

    IedServer server() const { return server_; }
    // Connects over the loopback of whatever namespace the calling thread is in, which is why
    // NetNamespace brings lo up. A failed connection is recorded, but the client is returned all
    // the same.
    std::unique_ptr<MmsTestClient> associate() const
    {
        auto c = std::make_unique<MmsTestClient>();
        EXPECT_TRUE(c->connect("127.0.0.1", port_) && c->associate()) << c->lastError();
        return c;
    }
    // Gives null when the logical node is not found, before the path below it is looked up.
    DataAttribute* attribute(const char* ln, const char* path) const
    {
        ModelNode* n = ModelNode_getChild(reinterpret_cast<ModelNode*>(gw_.device), ln);
        return n ? reinterpret_cast<DataAttribute*>(ModelNode_getChild(n, path)) : nullptr;
    }

private:
    gwmodel::Model gw_;
    IedServer server_ = nullptr;
    int port_ = -1;
};

int setEnable(MmsTestClient& c, const char* block, bool on)
{
    return c.write(kDomain, std::string("LLN0$GO$") + block + "$GoEna", *MmsValue::newBoolean(on));
}

// at() throws for a field that was not asked of tshark, while an empty cell reads as 0.
double number(const GooseRow& r, const char* field)
{
    return std::atof(r.at(field).c_str());
}

// Rows of one state, in order.
std::vector<GooseRow> ofState(const std::vector<GooseRow>& rows, const char* stNum)
{
    std::vector<GooseRow> out;
    for (const GooseRow& r : rows)
        if (r.at("goose.stNum") == stNum)
            out.push_back(r);
    return out;
}

// Differences between neighbouring arrival times, turned from seconds into milliseconds. Fewer
// than two rows give an empty list, so callers check the row count before they use front() or
// back().
std::vector<double> intervalsMs(const std::vector<GooseRow>& rows)
{
    std::vector<double> out;
    for (size_t i = 1; i < rows.size(); ++i)
        out.push_back(1000 * (number(rows[i], "frame.time_epoch") -
                              number(rows[i - 1], "frame.time_epoch")));
    return out;
}

std::string joined(const std::vector<double>& v)
{
    std::string s;
    for (double d : v)
        s += std::to_string(static_cast<int>(d)) + " ";
    return s;
}

// The tap is opened outside the namespace and before the server exists, so the first frame is not
// missed. A socket stays in the namespace it was created in, so collect() can be called from the
// inner thread and still read the outer end. Decoding waits until the server is gone.
TEST(GoosePublish, FramesOnEth0DecodeAndRepeatFromMinTimeToMaxTime)
{
    NetNamespace ns(true);
    if (!ns.unavailable().empty())
        GTEST_SKIP() << ns.unavailable();
    EtherTap tap;
    ASSERT_TRUE(tap.open(ns.outerInterface())) << "no capture on " << ns.outerInterface();

    std::vector<CapturedFrame> frames;
    std::vector<CapturedFrame> afterDisable;
    // A failed ASSERT in this lambda leaves only the lambda; run() still returns true, and the
    // checks after it go on with the frames gathered so far.
    ASSERT_TRUE(ns.run([&] {
        PublishingServer s;
        auto client = s.associate();
        ASSERT_EQ(setEnable(*client, "gsePub", true), kSuccess);
        EXPECT_TRUE(client->read(kDomain, "LLN0$GO$gsePub$GoEna").value->getBoolean());
        // Other attributes wait until the block is disabled again.
        EXPECT_EQ(client->write(kDomain, "LLN0$GO$gsePub$GoID", *MmsValue::newVisibleString("x")),
                  kTemporarilyUnavailable);

        // With the gaps above, frames are due at 0, 50, 150, 350, 750 and 1150 ms, so 1300 ms
        // reaches the steady interval with some room for delay.
        tap.collect(0x88B8, 1300, frames);
        // Both values change under one lock, so they should go out together as a single new state.
        IedServer_lockDataModel(s.server());
        IedServer_updateBooleanAttributeValue(s.server(), s.attribute("lightGGIO_1_1", "Ind.stVal"),
                                              true);
        IedServer_updateBooleanAttributeValue(s.server(), s.attribute("lightGGIO_1_1", "Alm.stVal"),
                                              true);
        IedServer_unlockDataModel(s.server());
        // 600 ms is enough for the new state's first frame and its early repeats at 50, 150 and
        // 350 ms.
        tap.collect(0x88B8, 600, frames);

        ASSERT_EQ(setEnable(*client, "gsePub", false), kSuccess);
        tap.collect(0x88B8, 100, frames); // one already on its way
        // Twice the longest interval, so a repeat timer that was still running would show itself.
        tap.collect(0x88B8, 2 * kMaxTime, afterDisable);
        client->release();
    }));

    EXPECT_TRUE(afterDisable.empty()) << afterDisable.size() << " frames after GoEna false";
    const std::string path = ::testing::TempDir() + "goose-" + std::to_string(getpid()) + ".pcap";
    const std::vector<GooseRow> rows = decodeGoose(path, frames);
    // The tap took only GOOSE frames, so a lower count means that tshark did not recognise one.
    ASSERT_EQ(rows.size(), frames.size()) << "tshark decoded fewer GOOSE frames than arrived";
    ASSERT_GE(rows.size(), 6u);
    for (const GooseRow& r : rows) {
        EXPECT_EQ(r.at("eth.dst"), "01:0c:cd:01:00:01");
        EXPECT_EQ(r.at("vlan.priority"), "4");
        EXPECT_EQ(r.at("vlan.id"), "0");
        EXPECT_EQ(r.at("vlan.etype"), "0x88b8");
        EXPECT_EQ(r.at("goose.appid"), "0x1000");
        EXPECT_EQ(r.at("goose.gocbRef"), "ANIEDMONT/LLN0$GO$gsePub");
        EXPECT_EQ(r.at("goose.datSet"), "ANIEDMONT/LLN0$dsState");
        EXPECT_EQ(r.at("goose.goID"), "pubGoId");
        EXPECT_EQ(r.at("goose.confRev"), "7");
        EXPECT_EQ(r.at("goose.ndsCom"), "0");
        EXPECT_EQ(r.at("goose.simulation"), "0");
        EXPECT_EQ(r.at("goose.numDatSetEntries"), "3"); // Ind, Alm, SPCSO of the one light
    }
    EXPECT_EQ(dissect(path).find("Malformed"), std::string::npos);
    unlink(path.c_str());

    // First state: sequence numbers from 0, intervals growing to MaxTime.
    const std::vector<GooseRow> first = ofState(rows, "1");
    ASSERT_GE(first.size(), 5u);
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i].at("goose.sqNum"), std::to_string(i));
    const std::vector<double> gaps = intervalsMs(first);
    // The limits are wide to allow for scheduling: the first gap must be under 100 ms, the last
    // between 240 and 800 ms.
    EXPECT_LT(gaps.front(), 2.0 * kMinTime) << joined(gaps);
    EXPECT_GT(gaps.back(), 0.6 * kMaxTime) << joined(gaps);
    EXPECT_LT(gaps.back(), 2.0 * kMaxTime) << joined(gaps);
    // Each gap may fall to 0.6 of the one before, which passes equal gaps at MaxTime with jitter
    // but not a fall back to MinTime.
    for (size_t i = 1; i < gaps.size(); ++i)
        EXPECT_GT(gaps[i], 0.6 * gaps[i - 1]) << joined(gaps);
    // The time to live is twice the wait until the next frame, here 100 ms at first and 800 ms at
    // the steady interval.
    EXPECT_EQ(first.front().at("goose.timeAllowedtoLive"), std::to_string(2 * kMinTime));
    EXPECT_EQ(first.back().at("goose.timeAllowedtoLive"), std::to_string(2 * kMaxTime));
    // The cell joins the booleans with commas, so its first character is the data set's first
    // boolean.
    EXPECT_EQ(first.front().at("goose.boolean").substr(0, 1), "0") << first.front().at("goose.boolean");

    // The locked update pass is one new state, sent at once and again after MinTime.
    const std::vector<GooseRow> second = ofState(rows, "2");
    ASSERT_GE(second.size(), 2u);
    EXPECT_TRUE(ofState(rows, "3").empty()) << "one update pass made more than one state";
    // The sequence starts again at 0 with each new state.
    EXPECT_EQ(second[0].at("goose.sqNum"), "0");
    EXPECT_EQ(second[1].at("goose.sqNum"), "1");
    EXPECT_LT(intervalsMs(second).front(), 2.0 * kMinTime);
    EXPECT_EQ(second[0].at("goose.boolean").substr(0, 1), "1") << second[0].at("goose.boolean");
    // The time in the message belongs to the state change, so the second state must carry another
    // one.
    EXPECT_NE(second[0].at("goose.t"), first[0].at("goose.t"));
}

// Enabling where nothing can be sent: refused with a clear line, and the
// server goes on serving.
void expectRefusedWithLine(const std::string& line)
{
    PublishingServer s;
    auto client = s.associate();
    ::testing::internal::CaptureStdout();
    // Output is captured around this one call and fetched before the checks, so that the text
    // searched comes from the attempt to enable.
    const int answer = setEnable(*client, "gsePub", true);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(answer, kHardwareFault);
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_NE(out.find("ANIEDMONT/LLN0$GO$gsePub not published"), std::string::npos) << out;
    EXPECT_FALSE(client->read(kDomain, "LLN0$GO$gsePub$GoEna").value->getBoolean());
    EXPECT_TRUE(IedServer_isRunning(s.server()));
    std::string vendor, model, revision;
    EXPECT_TRUE(client->identify(vendor, model, revision));
    // A new association shows that the server still accepts clients, beyond serving the one
    // already connected.
    auto second = s.associate();
    EXPECT_TRUE(second->read(kDomain, "LLN0$GO$gsePub$MinTime").value);
}

// Runs body on a thread without CAP_NET_RAW; the threads it starts
// inherit that. False when the capability could not be dropped.
bool runWithoutRawSockets(const std::function<void()>& body)
{
    bool dropped = false;
    // Linux keeps capabilities per thread and the raw system call changes only the caller, so the
    // rest of the test program keeps its rights. The server's threads are started from this one
    // and inherit the loss.
    std::thread t([&] {
        // A pid of 0 means the calling thread. This version of the call splits the capabilities
        // over two 32-bit words, hence the array of two.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2] = {};
        if (syscall(SYS_capget, &header, caps) != 0)
            return;
        // CAP_NET_RAW is 13, so this is bit 13 of the first word.
        const uint32_t bit = 1u << (CAP_NET_RAW % 32);
        caps[CAP_NET_RAW / 32].effective &= ~bit;
        // With the permitted bit gone too, the thread cannot raise the capability again.
        caps[CAP_NET_RAW / 32].permitted &= ~bit;
        if (syscall(SYS_capset, &header, caps) != 0)
            return;
        dropped = true;
        body();
    });
    t.join();
    return dropped;
}

TEST(GoosePublish, NoInterfaceGivesAClearLineAndTheServerKeepsRunning)
{
    NetNamespace ns(false); // no eth0 in there
    if (!ns.unavailable().empty())
        GTEST_SKIP() << ns.unavailable();
    // Server and client both run inside, where loopback is the only interface set up, so the MMS
    // connection works while publishing cannot.
    ASSERT_TRUE(ns.run([] { expectRefusedWithLine("GOOSE: no interface eth0"); }));
}

TEST(GoosePublish, NoPermissionGivesAClearLineAndTheServerKeepsRunning)
{
    // This runs in the test's ordinary namespace. Where that has no eth0, the expected line also
    // requires the missing permission to be reported ahead of the missing interface.
    ASSERT_TRUE(runWithoutRawSockets(
        [] { expectRefusedWithLine("GOOSE: no permission for raw Ethernet"); }));
}

} // namespace
