// Direct control with normal security: Oper of lightGGIO_1_1's SPCSO runs
// the registered handler in the event worker; its answer decides the
// response, a refusal comes with LastApplError.
#include "report_test.h"

#include "model/mms_mapping.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace vektest;

namespace {

constexpr const char* kOper = "lightGGIO_1_1$CO$SPCSO$Oper";

// Oper {ctlVal, origin {orCat, orIdent}, ctlNum, T, Test, Check}
MmsValuePtr oper(bool ctlVal, uint64_t ctlNum = 7, bool test = false, int64_t orCat = 3,
                 const std::string& orIdent = "scada")
{
    // The components must be appended in the order of the Oper type. The defaults lie within their
    // ranges, so a test changes only the parameters it is about; numbers go in unchecked, which
    // lets a test send ctlNum 300.
    MmsValuePtr v = MmsValue::newStructure();
    v->append(MmsValue::newBoolean(ctlVal));
    MmsValuePtr origin = MmsValue::newStructure();
    origin->append(MmsValue::newInteger(orCat));
    origin->append(MmsValue::newOctetString(reinterpret_cast<const uint8_t*>(orIdent.data()),
                                            orIdent.size()));
    v->append(std::move(origin));
    v->append(MmsValue::newUnsigned(ctlNum));
    v->append(MmsValue::newUtcTime(1797595200000ULL));
    v->append(MmsValue::newBoolean(test));
    v->append(MmsValue::newBitString(2));
    return v;
}

// The handler fills the recorded fields on a server thread while holding lock. A test sets answer
// before it sends the write that runs the handler.
struct HandlerLog {
    IedServer server = nullptr;
    ControlHandlerResult answer = CONTROL_RESULT_OK;
    std::mutex lock;
    int calls = 0;
    void* parameter = nullptr;
    bool ctlVal = false;
    bool test = false;
    std::thread::id thread;
};

// The handler's parameter already carries the object to update, so the log reaches it through this
// pointer. The handler does not test it for null, so it may run only between SetUp and TearDown.
HandlerLog* g_log = nullptr;

// As the gateway's handler does: time stamp and stVal of the object itself.
ControlHandlerResult recordingHandler(void* parameter, MmsValue* value, bool test)
{
    std::lock_guard<std::mutex> hold(g_log->lock);
    g_log->calls++;
    g_log->parameter = parameter;
    g_log->ctlVal = MmsValue_getBoolean(value);
    g_log->test = test;
    g_log->thread = std::this_thread::get_id();
    // This cast relies on the handler being registered with the SPCSO object as its parameter; t
    // and stVal are looked up among that object's children.
    auto* node = static_cast<ModelNode*>(parameter);
    IedServer_updateUTCTimeAttributeValue(
        g_log->server, reinterpret_cast<DataAttribute*>(ModelNode_getChild(node, "t")), 1000);
    IedServer_updateAttributeValue(
        g_log->server, reinterpret_cast<DataAttribute*>(ModelNode_getChild(node, "stVal")), value);
    // The updates above run whatever the answer is, so a handler set to fail still makes both
    // update calls.
    return g_log->answer;
}

class Control : public ::testing::Test {
protected:
    void SetUp() override
    {
        log.server = srv.server();
        g_log = &log;
        // The reference found for the node's name gives the logical node itself, and its child
        // SPCSO is the object to control.
        spcso = reinterpret_cast<DataObject*>(
            ModelNode_getChild(reinterpret_cast<ModelNode*>(
                                   iec61850::findVariable(srv.model().device, "lightGGIO_1_1").ln),
                               "SPCSO"));
        ASSERT_TRUE(spcso);
        client = reportClient(srv);
    }
    void TearDown() override { g_log = nullptr; }

    // Members are destroyed in reverse order, so the client goes before the server it is
    // associated with.
    RunningServer srv;
    HandlerLog log;
    DataObject* spcso = nullptr;
    std::unique_ptr<ReportClient> client;
};

} // namespace

TEST_F(Control, OperateCallsTheHandlerOnceInAnotherThreadAndReadsBackItsUpdate)
{
    IedServer_setControlHandler(srv.server(), spcso, recordingHandler, spcso);
    EXPECT_EQ(client->write(kOper, *oper(true, 7, true)), kOk);
    {
        // The lock is the one the handler writes under, and the block releases it before the next
        // request.
        std::lock_guard<std::mutex> hold(log.lock);
        EXPECT_EQ(log.calls, 1);
        EXPECT_EQ(log.parameter, spcso);
        EXPECT_TRUE(log.ctlVal);
        EXPECT_TRUE(log.test);
        // Server and test share one process, so comparing thread ids shows that the handler did
        // not run on the caller's thread.
        EXPECT_NE(log.thread, std::this_thread::get_id());
    }
    auto stVal = client->read("lightGGIO_1_1$ST$SPCSO$stVal");
    ASSERT_TRUE(stVal);
    EXPECT_TRUE(stVal->getBoolean());
    EXPECT_TRUE(client->quietFor(100)) << "no LastApplError on success";
}

TEST_F(Control, AFailingHandlerGivesANegativeResponseWithLastApplError)
{
    log.answer = CONTROL_RESULT_FAILED;
    IedServer_setControlHandler(srv.server(), spcso, recordingHandler, spcso);
    EXPECT_EQ(client->write(kOper, *oper(true, 42)), kAccessDenied);
    ReceivedReport error;
    // The message is sent ahead of the response, so it arrives while write is still waiting; the
    // client keeps it for this call.
    ASSERT_TRUE(client->nextReport(error)) << "LastApplError ahead of the response";
    EXPECT_EQ(error.listName, "LastApplError");
    ASSERT_EQ(error.results.size(), 1u);
    const MmsValue& s = *error.results[0];
    // The five elements are the control object, the error, the origin, ctlNum and the additional
    // cause. The size is asserted first because the checks below index into them.
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s.element(0)->text(), std::string("ANIEDMONT/") + kOper);
    EXPECT_EQ(s.element(1)->getInteger(), 3); // operator test not ok
    EXPECT_EQ(s.element(2)->element(0)->getInteger(), 3); // orCat as sent
    EXPECT_EQ(s.element(3)->getUnsigned(), 42u);          // ctlNum as sent
    EXPECT_EQ(log.calls, 1);
}

TEST_F(Control, AnObjectWithoutHandlerIsRefusedAsNotSupported)
{
    // No handler is registered here. The error code is the same as for a failing handler, so only
    // the additional cause tells the two apart.
    EXPECT_EQ(client->write(kOper, *oper(true)), kAccessDenied);
    ReceivedReport error;
    ASSERT_TRUE(client->nextReport(error));
    ASSERT_EQ(error.results.size(), 1u);
    EXPECT_EQ(error.results[0]->element(4)->getInteger(), 1); // AddCause not-supported
}

TEST_F(Control, MalformedOperAndOtherControlWritesAreRefusedWithoutCallingTheHandler)
{
    IedServer_setControlHandler(srv.server(), spcso, recordingHandler, spcso);
    MmsValuePtr shortOper = MmsValue::newStructure();
    shortOper->append(MmsValue::newBoolean(true));
    // This one has the right number of components, six, but all are integers, so it can be refused
    // only for their types. shortOper fails already on the count.
    MmsValuePtr wrongType = MmsValue::newStructure();
    for (int i = 0; i < 6; ++i)
        wrongType->append(MmsValue::newInteger(1));

    struct Case {
        const char* item;
        const MmsValue* value;
        int expected;
    };
    // The table holds bare pointers, so the values need owners that outlive the loop.
    const auto on = MmsValue::newBoolean(true);
    const auto zero = MmsValue::newInteger(0);
    // A malformed Oper is a type error. Writing ctlVal alone is denied because only the whole Oper
    // operates, and ctlModel because its constraint, CF, is not writable.
    const Case cases[] = {
        {kOper, shortOper.get(), kTypeInconsistent},
        {kOper, wrongType.get(), kTypeInconsistent},
        {"lightGGIO_1_1$CO$SPCSO$Oper$ctlVal", on.get(), kAccessDenied},
        {"lightGGIO_1_1$CF$SPCSO$ctlModel", zero.get(), kAccessDenied},
    };
    for (const Case& c : cases)
        EXPECT_EQ(client->write(c.item, *c.value), c.expected) << c.item;
    EXPECT_EQ(log.calls, 0);
}

TEST_F(Control, TheHandlersUpdateReachesAnEnabledReport)
{
    IedServer_setControlHandler(srv.server(), spcso, recordingHandler, spcso);
    // The report must be enabled before the operate, so that the handler's update finds it active.
    ASSERT_EQ(client->write(rcbItem("brcbState01", "RptEna"), *MmsValue::newBoolean(true)), kOk);
    ASSERT_EQ(client->write(kOper, *oper(true)), kOk);
    ReceivedReport r;
    ASSERT_TRUE(client->nextReport(r));
    ASSERT_FALSE(r.references.empty());
    // The reference names the whole SPCSO object under ST, not the single attribute that the
    // handler changed.
    EXPECT_EQ(r.references[0], "ANIEDMONT/lightGGIO_1_1$ST$SPCSO");
}

TEST_F(Control, ParametersOutsideTheirTypesAreRefusedAsInconsistent)
{
    IedServer_setControlHandler(srv.server(), spcso, recordingHandler, spcso);
    struct Case {
        const char* what;
        MmsValuePtr value;
    };
    // Each value has the right structure and component kinds, with just one parameter out of
    // range. Unlike a malformed Oper, it is therefore answered with access denied and a
    // LastApplError. 9 would fit an INT8 but lies past the last origin category, 8.
    std::vector<Case> bad;
    bad.push_back({"ctlNum 300 in an INT8U", oper(true, 300)});
    bad.push_back({"orIdent of 100 octets", oper(true, 7, false, 3, std::string(100, 'o'))});
    bad.push_back({"orCat 1000", oper(true, 7, false, 1000)});
    bad.push_back({"orCat 9, past process", oper(true, 7, false, 9)});
    bad.push_back({"orCat -1", oper(true, 7, false, -1)});
    for (const Case& k : bad) {
        EXPECT_EQ(client->write(kOper, *k.value), kAccessDenied) << k.what;
        ReceivedReport error;
        // Taking the message in each round keeps it from being mistaken for the answer to the next
        // case.
        ASSERT_TRUE(client->nextReport(error)) << k.what;
        EXPECT_EQ(error.listName, "LastApplError");
        ASSERT_EQ(error.results.size(), 1u);
        ASSERT_EQ(error.results[0]->size(), 5u);
        EXPECT_EQ(error.results[0]->element(1)->getInteger(), 1) << k.what; // Error unknown
        EXPECT_EQ(error.results[0]->element(4)->getInteger(), 26) << k.what; // inconsistent parameters
    }
    EXPECT_EQ(log.calls, 0) << "the handler never ran";

    // The edges of each type operate.
    EXPECT_EQ(client->write(kOper, *oper(true, 255, false, 8, std::string(64, 'o'))), kOk);
    // The accepted write used the upper limits: 255 for an INT8U, origin category 8 and 64 octets
    // of orIdent. The count was 0 before it, so this one call is its own.
    EXPECT_EQ(log.calls, 1);
}
