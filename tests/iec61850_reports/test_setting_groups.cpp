// The setting-group control block: read, SelectActiveSG, SelectEditSG with
// its reservation, SE values only while edited, ConfirmEditSGValues.
#include "report_test.h"

#include "model/mms_mapping.h"
#include "model/model_nodes.h"
#include "server/ied_server_impl.h"
#include "server/ied_server_port.h"

#include <gtest/gtest.h>

using namespace vektest;

namespace {

// The prefix ends in the dollar sign because sgcb() appends the attribute name to it directly, so
// ActSG becomes LLN0$SP$SGCB$ActSG.
constexpr const char* kSgcb = "LLN0$SP$SGCB$";
constexpr const char* kSe = "airGGIO_1_1$SE$Offs$setVal";
constexpr const char* kSg = "airGGIO_1_1$SG$Offs$setVal";

std::string sgcb(const char* attribute) { return std::string(kSgcb) + attribute; }

// The gateway's small shape with one group setting, "Offs", under SG and SE.
class SettingGroups : public ::testing::Test {
protected:
    void SetUp() override
    {
        gw = gwmodel::build(gwmodel::smallShape());
        auto* air = reinterpret_cast<ModelNode*>(
            iec61850::findVariable(gw.device, "airGGIO_1_1").ln);
        ModelNode* offs = reinterpret_cast<ModelNode*>(iec61850::newDataObject("Offs", air));
        for (FunctionalConstraint fc : {IEC61850_FC_SG, IEC61850_FC_SE})
            iec61850::newDataAttribute({"setVal", IEC61850_INT32, fc, 0, nullptr, 0}, offs);
        // Only the first child of Offs is given the 5. The tests expect that same 5 through SG
        // and, once a group is being edited, through SE.
        iec61850::leafValue(reinterpret_cast<DataAttribute*>(offs->firstChild))->setInteger(5);
        SettingGroupControlBlock* sgcb = gw.model->sgcbs;
        // The group count is kept in two places, the control block and the NumOfSG attribute that
        // clients read. Both are set from groups(), and before the server is created on the model.
        sgcb->numOfSGs = groups();
        iec61850::leafValue(reinterpret_cast<DataAttribute*>(ModelNode_getChild(
                                reinterpret_cast<ModelNode*>(sgcb->attributes), "NumOfSG")))
            ->setUnsigned(groups());
        server = IedServer_create(gw.model);
        // Port 0 leaves the choice of port to the system, so the real one can only be asked for
        // after the start.
        IedServer_start(server, 0);
        port = iec61850::IedServer_localPort(server);
    }
    void TearDown() override
    {
        // The server was created on the model, so it is stopped and destroyed before the model
        // goes.
        IedServer_stop(server);
        IedServer_destroy(server);
        IedModel_destroy(gw.model);
    }

    // SetUp() calls this on the finished object, so an override in a derived fixture takes effect;
    // a call from the constructor would still give 1.
    virtual uint8_t groups() const { return 1; }

    std::unique_ptr<ReportClient> client()
    {
        auto mms = std::make_unique<MmsTestClient>();
        EXPECT_TRUE(mms->connect("127.0.0.1", port));
        EXPECT_TRUE(mms->associate());
        return std::make_unique<ReportClient>(std::move(mms));
    }

    // A failed read gives -1000, a value none of the tests expects, so it shows up as a failed
    // comparison. Control block numbers may arrive as unsigned and the INT32 setting as signed;
    // both are widened to one type here.
    int64_t readInt(ReportClient& c, const std::string& item)
    {
        auto v = c.read(item);
        if (!v)
            return -1000;
        return v->type() == MMS_UNSIGNED ? int64_t(v->getUnsigned()) : v->getInteger();
    }

    gwmodel::Model gw;
    IedServer server = nullptr;
    int port = -1;
};

// The same with NumOfSG 2, group 1 active.
class TwoSettingGroups : public SettingGroups {
protected:
    uint8_t groups() const override { return 2; }
};

const auto kOne = MmsValue::newUnsigned(1);
const auto kTwo = MmsValue::newUnsigned(2);
const auto kZero = MmsValue::newUnsigned(0);
const auto kTrue = MmsValue::newBoolean(true);

} // namespace

TEST_F(SettingGroups, ReadsOneActiveGroup)
{
    auto c = client();
    EXPECT_EQ(readInt(*c, sgcb("NumOfSG")), 1);
    EXPECT_EQ(readInt(*c, sgcb("ActSG")), 1);
    EXPECT_EQ(readInt(*c, sgcb("EditSG")), 0);
}

TEST_F(SettingGroups, SelectActiveAcceptsOnlyExistingGroups)
{
    auto c = client();
    // With one group the valid range is just 1, so 2 and 0 test the values on either side of it.
    EXPECT_EQ(c->write(sgcb("ActSG"), *MmsValue::newUnsigned(2)), kValueInvalid);
    EXPECT_EQ(c->write(sgcb("ActSG"), *kZero), kValueInvalid);
    // Selecting the group that is already active is accepted too, and LActTm must hold a time
    // afterwards.
    EXPECT_EQ(c->write(sgcb("ActSG"), *kOne), kOk);
    auto lActTm = c->read(sgcb("LActTm"));
    ASSERT_TRUE(lActTm);
    EXPECT_GT(lActTm->getUtcTimeMs(), 0u);
    EXPECT_EQ(c->write(sgcb("NumOfSG"), *kOne), kAccessDenied);
    EXPECT_EQ(c->write(sgcb("ActSG"), *MmsValue::newBoolean(true)), kTypeInconsistent);
}

TEST_F(SettingGroups, EditValuesOnlyWhileEditingAndConfirmThem)
{
    // Two associations are needed, because the edit reservation belongs to the client that wrote
    // EditSG and must shut out the other one.
    auto editor = client();
    auto other = client();
    const auto seven = MmsValue::newInteger(7);
    EXPECT_EQ(editor->write(kSe, *seven), kAccessDenied) << "no group being edited";

    ASSERT_EQ(editor->write(sgcb("EditSG"), *kOne), kOk);
    EXPECT_EQ(readInt(*editor, sgcb("EditSG")), 1);
    EXPECT_EQ(readInt(*editor, sgcb("ResvTms")), 300);
    EXPECT_EQ(readInt(*editor, kSe), 5) << "editing starts from the group's values";
    EXPECT_EQ(other->write(sgcb("EditSG"), *kOne), kTemporarilyUnavailable);
    EXPECT_EQ(other->write(kSe, *seven), kTemporarilyUnavailable);
    EXPECT_EQ(other->write(sgcb("CnfEdit"), *kTrue), kTemporarilyUnavailable);

    ASSERT_EQ(editor->write(kSe, *seven), kOk);
    EXPECT_EQ(readInt(*editor, kSg), 5) << "not before confirmation";
    ASSERT_EQ(editor->write(sgcb("CnfEdit"), *kTrue), kOk);
    EXPECT_EQ(readInt(*editor, kSg), 7);

    // Writing 0 to EditSG gives the reservation back: the former editor loses write access to SE,
    // and the other client can now select the group it was refused above.
    ASSERT_EQ(editor->write(sgcb("EditSG"), *kZero), kOk);
    EXPECT_EQ(editor->write(kSe, *seven), kAccessDenied);
    EXPECT_EQ(other->write(sgcb("EditSG"), *kOne), kOk);
}

TEST_F(SettingGroups, AnEditEndsWithItsAssociationAndUnconfirmedValuesAreDropped)
{
    auto editor = client();
    ASSERT_EQ(editor->write(sgcb("EditSG"), *kOne), kOk);
    ASSERT_EQ(editor->write(kSe, *MmsValue::newInteger(9)), kOk);
    editor->mms().close();
    auto next = client();
    // The server may notice the closed connection a little later and refuse until then, hence the
    // polling. The write that finally succeeds also makes next the editor, so the SE read below
    // shows a fresh edit, with 5 and not the unconfirmed 9.
    EXPECT_TRUE(eventually([&] { return next->write(sgcb("EditSG"), *kOne) == kOk; }));
    EXPECT_EQ(readInt(*next, kSe), 5);
    EXPECT_EQ(readInt(*next, kSg), 5);
}

TEST_F(SettingGroups, TheEditReservationRunsOut)
{
    // The reservation is shortened to 300 ms so that it runs out within the test; it has to be set
    // before EditSG is written.
    server->settingGroups.setEditReservationMs(300);
    auto editor = client();
    ASSERT_EQ(editor->write(sgcb("EditSG"), *kOne), kOk);
    ASSERT_EQ(editor->write(kSe, *MmsValue::newInteger(9)), kOk);
    // The polling reads come from the editor itself, so the test also requires that reading EditSG
    // does not keep the reservation alive.
    EXPECT_TRUE(eventually([&] { return readInt(*editor, sgcb("EditSG")) == 0; }));
    EXPECT_EQ(editor->write(kSe, *MmsValue::newInteger(8)), kAccessDenied);
    EXPECT_EQ(readInt(*editor, kSe), 5);
}

// Both groups start at 5. The first edit makes group 2 hold 7 and the second makes group 1 hold 9;
// after each step SG must follow the active group and SE the edited one.
TEST_F(TwoSettingGroups, EachGroupKeepsItsOwnValues)
{
    auto c = client();
    ASSERT_EQ(readInt(*c, sgcb("NumOfSG")), 2);
    ASSERT_EQ(readInt(*c, sgcb("ActSG")), 1);

    ASSERT_EQ(c->write(sgcb("EditSG"), *kTwo), kOk);
    EXPECT_EQ(readInt(*c, kSe), 5) << "group 2 starts with the values of the model";
    ASSERT_EQ(c->write(kSe, *MmsValue::newInteger(7)), kOk);
    ASSERT_EQ(c->write(sgcb("CnfEdit"), *kTrue), kOk);
    EXPECT_EQ(readInt(*c, kSg), 5) << "the active group 1 keeps its value";
    EXPECT_EQ(readInt(*c, kSe), 7) << "SE shows the group being edited";

    ASSERT_EQ(c->write(sgcb("ActSG"), *kTwo), kOk);
    EXPECT_EQ(readInt(*c, kSg), 7) << "group 2 active";
    // The edit moves from group 2 straight to group 1, without a 0 written to EditSG in between.
    ASSERT_EQ(c->write(sgcb("EditSG"), *kOne), kOk);
    EXPECT_EQ(readInt(*c, kSe), 5) << "group 1 kept its value while inactive";
    ASSERT_EQ(c->write(kSe, *MmsValue::newInteger(9)), kOk);
    ASSERT_EQ(c->write(sgcb("CnfEdit"), *kTrue), kOk);
    EXPECT_EQ(readInt(*c, kSg), 7) << "group 1 is not the active one";

    ASSERT_EQ(c->write(sgcb("ActSG"), *kOne), kOk);
    EXPECT_EQ(readInt(*c, kSg), 9);
    ASSERT_EQ(c->write(sgcb("ActSG"), *kTwo), kOk);
    EXPECT_EQ(readInt(*c, kSg), 7);
    EXPECT_EQ(c->write(sgcb("ActSG"), *MmsValue::newUnsigned(3)), kValueInvalid);
    // 258 is 0x102, whose low byte is 2. Cut to eight bits before the range check, it would pass
    // as the existing group 2.
    EXPECT_EQ(c->write(sgcb("ActSG"), *MmsValue::newUnsigned(258)), kValueInvalid)
        << "ActSG is an INT8U";
    EXPECT_EQ(readInt(*c, sgcb("ActSG")), 2);
}
