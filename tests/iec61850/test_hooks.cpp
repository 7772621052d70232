// The hooks that the services on top (reports, controls, control blocks)
// build on: update and batch observers, write routing, the peer of an
// association with its unconfirmed sending and its end.
#include "server_fixture.h"

#include "iso/presentation.h"
#include "iso/session.h"
#include "server/ied_server_impl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>

using namespace vektest;
using namespace iec61850;
using namespace std::chrono_literals;

namespace {

// Registers callbacks on the device inside a running server, then triggers them from outside,
// either through the IedServer update functions or through writes of an associated MMS client.
// Update observers collect a changed flag per update and batch observers count the ends of
// batches. Write hooks return an access result that must come back to the client, whose write()
// yields -1 for success and the error code otherwise. The last test also takes raw TSDUs apart to
// see the order of PDUs on the wire.
mms::Device& deviceOf(const RunningServer& srv)
{
    return srv.server()->mms.device;
}

// The MMS PDU in a TSDU of session data transfer.
std::vector<uint8_t> mmsPduOf(const std::vector<uint8_t>& tsdu)
{
    session::Spdu spdu;
    presentation::Pdv pdv;
    // A failure in either layer gives an empty vector, so callers check for that before they index
    // the result.
    if (!session::parse(tsdu.data(), tsdu.size(), spdu) ||
        !presentation::parseUserData(spdu.userData, spdu.userDataLength, pdv))
        return {};
    return std::vector<uint8_t>(pdv.data, pdv.data + pdv.length);
}

} // namespace

TEST(Hooks, UpdatesInsideLockAndUnlockEndOneBatch)
{
    RunningServer srv;
    std::vector<bool> changes;
    int batches = 0;
    // The observer runs for each accepted update, including one that leaves the value as it was;
    // the flag carries the difference.
    deviceOf(srv).addUpdateObserver([&](DataAttribute*, bool changed) { changes.push_back(changed); });
    deviceOf(srv).addBatchEndObserver([&] { ++batches; });
    DataAttribute* tmp = srv.attribute("SENV_1_1", "EnvTmp.mag.f");

    IedServer_lockDataModel(srv.server());
    IedServer_updateFloatAttributeValue(srv.server(), tmp, 5.0f);
    IedServer_updateFloatAttributeValue(srv.server(), tmp, 5.0f);
    IedServer_lockDataModel(srv.server()); // nested: still the same batch
    IedServer_updateFloatAttributeValue(srv.server(), tmp, 6.0f);
    IedServer_unlockDataModel(srv.server());
    // Two locks were taken and only one released, so the batch is still open. Just the outermost
    // unlock ends it.
    EXPECT_EQ(batches, 0);
    IedServer_unlockDataModel(srv.server());
    EXPECT_EQ(batches, 1);
    // The writes were 5, 5 and 6: a new value, the same one again, then another.
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));

    IedServer_updateFloatAttributeValue(srv.server(), tmp, 7.0f); // outside a pass
    // Without a surrounding lock, a single update forms a batch of its own.
    EXPECT_EQ(batches, 2);
    // A value of another type changes nothing and tells nobody.
    IedServer_updateBooleanAttributeValue(srv.server(), tmp, true);
    // Three updates in the batch plus the 7.0 make four; the rejected boolean adds none.
    EXPECT_EQ(changes.size(), 4u);
}

TEST(Hooks, EveryUpdateTellsAChangeFromTheSameValueAgain)
{
    RunningServer srv;
    IedServer server = srv.server();
    DataAttribute* watched = nullptr;
    std::vector<bool> changes;
    // One observer serves all the cases. It captures watched by reference, so changing that
    // variable below moves the filter to the next attribute.
    deviceOf(srv).addUpdateObserver([&](DataAttribute* a, bool changed) {
        if (a == watched)
            changes.push_back(changed);
    });
    // Each case writes a value, the same one again, then another.
    const struct {
        const char* what;
        DataAttribute* attribute;
        std::function<void(DataAttribute*, int)> write;
    } cases[] = {
        {"float", srv.attribute("SENV_1_1", "EnvTmp.mag.f"),
         [&](DataAttribute* a, int step) {
             IedServer_updateFloatAttributeValue(server, a, step < 2 ? 5.0f : 5.5f);
         }},
        {"int32", srv.attribute("airGGIO_1_1", "Tmp.mag.i"),
         [&](DataAttribute* a, int step) {
             IedServer_updateInt32AttributeValue(server, a, step < 2 ? -20 : 21);
         }},
        {"boolean", srv.attribute("lightGGIO_1_1", "Ind.stVal"),
         [&](DataAttribute* a, int step) { IedServer_updateBooleanAttributeValue(server, a, step >= 2); }},
        {"time", srv.attribute("SENV_1_1", "EnvTmp.t"),
         [&](DataAttribute* a, int step) {
             // The times differ by one millisecond, which must still count as a change.
             IedServer_updateUTCTimeAttributeValue(server, a, step < 2 ? 1000 : 1001);
         }},
        // A double that the float attribute narrows: the second differs
        // from the first only past a float's precision.
        {"value narrowed", srv.attribute("SENV_1_1", "EnvHum.mag.f"),
         [&](DataAttribute* a, int step) {
             // Floats near 25 are about 2e-6 apart, so 25.3 and 25.3 + 1e-9 are stored as the same
             // float. The comparison has to be made on the narrowed value, or the second step
             // would be reported as a change.
             const double v[] = {25.3, 25.3 + 1e-9, 26.0};
             IedServer_updateAttributeValue(server, a, MmsValue::newDouble(v[step]).get());
         }},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.attribute, nullptr) << c.what;
        watched = c.attribute;
        changes.clear();
        for (int step = 0; step < 3; ++step)
            c.write(c.attribute, step);
        // Three notifications are required even though one write changed nothing. The first flag
        // goes unchecked because it depends on what the model held before.
        ASSERT_EQ(changes.size(), 3u) << c.what;
        EXPECT_FALSE(changes[1]) << c.what << ": the same value again";
        EXPECT_TRUE(changes[2]) << c.what << ": another value";
    }
}

TEST(Hooks, ControlWritesGoToTheOperatorWithoutTheModelLock)
{
    RunningServer srv;
    std::atomic<int> calls{0};
    deviceOf(srv).setControlOperator([&](const VariableRef&, const MmsValue&, mms::Peer&) {
        ++calls;
        // Another thread can take the model lock while the operation runs.
        auto other = std::async(std::launch::async, [&] {
            IedServer_lockDataModel(srv.server());
            IedServer_unlockDataModel(srv.server());
        });
        return other.wait_for(5s) == std::future_status::ready ? DataAccessError::Success
                                                                : DataAccessError::HardwareFault;
    });
    auto client = srv.associate();
    auto ctlVal = MmsValue::newBoolean(true);
    // -1 means the operator returned Success, and so that the other thread got the lock within
    // five seconds.
    EXPECT_EQ(client->write(kDomain, "lightGGIO_1_1$CO$SPCSO$Oper$ctlVal", *ctlVal), -1);
    EXPECT_EQ(calls, 1);
}

TEST(Hooks, ControlBlockWritesGoToTheirWriterAndSettingsAskTheCheck)
{
    RunningServer srv;
    std::vector<FunctionalConstraint> seen;
    // The writer is registered for one functional constraint, RP, and its result becomes the
    // answer to the client instead of the value simply being stored.
    deviceOf(srv).setBlockWriter(IEC61850_FC_RP, [&](const VariableRef& ref, const MmsValue&,
                                                     mms::Peer&) {
        seen.push_back(ref.fc);
        return DataAccessError::TemporarilyUnavailable;
    });
    deviceOf(srv).setSettingCheck(
        [](const VariableRef&, mms::Peer&) { return DataAccessError::ObjectAccessDenied; });
    auto client = srv.associate();
    auto on = MmsValue::newBoolean(true);
    // 2 is the MMS code for temporarily-unavailable, which is what the block writer returned.
    EXPECT_EQ(client->write(kDomain, "LLN0$RP$urcbMeasure01$RptEna", *on), 2);
    EXPECT_EQ(seen, std::vector<FunctionalConstraint>{IEC61850_FC_RP});
    auto setting = MmsValue::newInteger(20);
    // A setting is written under SP and goes through the check instead. Its refusal arrives as 3,
    // object-access-denied.
    EXPECT_EQ(client->write(kDomain, "airGGIO_1_1$SP$SetTmp$setMag$i", *setting), 3);
}

TEST(Hooks, PeerSendsUnconfirmedPdusAndIsClosedOnceWhenTheAssociationEnds)
{
    RunningServer srv;
    // A complete unconfirmed PDU in its smallest shape: outer tag A3 with three octets, holding an
    // A0 element of one octet. It is sent as it stands, so the test can compare it byte for byte.
    const std::vector<uint8_t> report{0xA3, 0x03, 0xA0, 0x01, 0x00};
    std::atomic<int> closed{0};
    deviceOf(srv).setBlockWriter(IEC61850_FC_RP,
                                 [&](const VariableRef&, const MmsValue&, mms::Peer& peer) {
                                     // Sending from within the handler puts the report on the wire
                                     // before the write is answered. Success needs both a sender
                                     // that is set and a send that worked.
                                     return peer.sendUnconfirmed && peer.sendUnconfirmed(report)
                                                ? DataAccessError::Success
                                                : DataAccessError::HardwareFault;
                                 });
    deviceOf(srv).addPeerClosedHandler([&](mms::Peer& peer) {
        EXPECT_TRUE(peer.sendUnconfirmed); // still usable by the handlers
        ++closed;
    });
    {
        auto client = srv.associate();
        // The request is built by hand because the client's own write() sets reports aside and
        // would hide which PDU came first.
        iec61850::ber::Writer data;
        data.boolean(iec61850::ber::context(3), true);
        const auto request = mmsConfirmedRequest(
            7, mmsWriteRequest(kDomain, "LLN0$RP$urcbMeasure01$RptEna", data.bytes(), false));
        ASSERT_TRUE(client->sendTsdu(session::dataTransfer(presentation::userData(3, request))));
        std::vector<uint8_t> first, second;
        ASSERT_TRUE(client->receiveTsdu(first));
        ASSERT_TRUE(client->receiveTsdu(second));
        EXPECT_EQ(mmsPduOf(first), report); // ahead of the response
        const auto response = mmsPduOf(second);
        ASSERT_FALSE(response.empty());
        // 0xA1 is the tag of a confirmed response.
        EXPECT_EQ(response[0], 0xA1);
        // Through the client's own path: the report is set aside, the
        // response answers the write.
        auto on = MmsValue::newBoolean(true);
        EXPECT_EQ(client->write(kDomain, "LLN0$RP$urcbMeasure01$RptEna", *on), -1);
        std::vector<uint8_t> kept;
        ASSERT_TRUE(client->receiveUnconfirmed(kept, 2000));
        EXPECT_EQ(kept, report);
        EXPECT_TRUE(client->release());
    }
    {
        auto vanishing = srv.associate();
    } // closed without release
    // The server notices the end of a connection in its own time, so the count is polled for up to
    // 500 * 10 ms = 5 s. One released and one dropped association must give exactly two calls.
    EXPECT_TRUE([&] {
        for (int i = 0; i < 500 && closed < 2; ++i)
            std::this_thread::sleep_for(10ms);
        return closed == 2;
    }());
}
