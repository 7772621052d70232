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
#include <future>

using namespace vektest;
using namespace iec61850;
using namespace std::chrono_literals;

namespace {

mms::Device& deviceOf(const RunningServer& srv)
{
    return srv.server()->mms.device;
}

// The MMS PDU in a TSDU of session data transfer.
std::vector<uint8_t> mmsPduOf(const std::vector<uint8_t>& tsdu)
{
    session::Spdu spdu;
    presentation::Pdv pdv;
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
    deviceOf(srv).addUpdateObserver([&](DataAttribute*, bool changed) { changes.push_back(changed); });
    deviceOf(srv).addBatchEndObserver([&] { ++batches; });
    DataAttribute* tmp = srv.attribute("SENV_1_1", "EnvTmp.mag.f");

    IedServer_lockDataModel(srv.server());
    IedServer_updateFloatAttributeValue(srv.server(), tmp, 5.0f);
    IedServer_updateFloatAttributeValue(srv.server(), tmp, 5.0f);
    IedServer_lockDataModel(srv.server()); // nested: still the same batch
    IedServer_updateFloatAttributeValue(srv.server(), tmp, 6.0f);
    IedServer_unlockDataModel(srv.server());
    EXPECT_EQ(batches, 0);
    IedServer_unlockDataModel(srv.server());
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));

    IedServer_updateFloatAttributeValue(srv.server(), tmp, 7.0f); // outside a pass
    EXPECT_EQ(batches, 2);
    // A value of another type changes nothing and tells nobody.
    IedServer_updateBooleanAttributeValue(srv.server(), tmp, true);
    EXPECT_EQ(changes.size(), 4u);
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
    EXPECT_EQ(client->write(kDomain, "lightGGIO_1_1$CO$SPCSO$Oper$ctlVal", *ctlVal), -1);
    EXPECT_EQ(calls, 1);
}

TEST(Hooks, ControlBlockWritesGoToTheirWriterAndSettingsAskTheCheck)
{
    RunningServer srv;
    std::vector<FunctionalConstraint> seen;
    deviceOf(srv).setBlockWriter(IEC61850_FC_RP, [&](const VariableRef& ref, const MmsValue&,
                                                     mms::Peer&) {
        seen.push_back(ref.fc);
        return DataAccessError::TemporarilyUnavailable;
    });
    deviceOf(srv).setSettingCheck(
        [](const VariableRef&, mms::Peer&) { return DataAccessError::ObjectAccessDenied; });
    auto client = srv.associate();
    auto on = MmsValue::newBoolean(true);
    EXPECT_EQ(client->write(kDomain, "LLN0$RP$urcbMeasure01$RptEna", *on), 2);
    EXPECT_EQ(seen, std::vector<FunctionalConstraint>{IEC61850_FC_RP});
    auto setting = MmsValue::newInteger(20);
    EXPECT_EQ(client->write(kDomain, "airGGIO_1_1$SP$SetTmp$setMag$i", *setting), 3);
}

TEST(Hooks, PeerSendsUnconfirmedPdusAndIsClosedOnceWhenTheAssociationEnds)
{
    RunningServer srv;
    const std::vector<uint8_t> report{0xA3, 0x03, 0xA0, 0x01, 0x00};
    std::atomic<int> closed{0};
    deviceOf(srv).setBlockWriter(IEC61850_FC_RP,
                                 [&](const VariableRef&, const MmsValue&, mms::Peer& peer) {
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
    EXPECT_TRUE([&] {
        for (int i = 0; i < 500 && closed < 2; ++i)
            std::this_thread::sleep_for(10ms);
        return closed == 2;
    }());
}
