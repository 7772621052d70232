// The logical nodes of the device families: names, data objects, kept
// attributes, data-set members and control objects, by configuration.
#include <gtest/gtest.h>

#include <cstring>

#include "wrapper_fixture.h"
#include "model/mms_value_type.h"

using vekfam::Attr;

namespace {

// Builds the data model in the test process from two configuration tables and compares the result
// with expected names, types and addresses. m_aCfgM holds 16 flag bytes for each of seven device
// kinds, and m_aCfgC holds four counts for each of four groups; both must be filled before
// BuildModel, which reads them. BuildModel leaves the node tree, the two data sets, the control
// objects and the tables of attribute handles. Node and Attr look up the same objects by name, so
// a handle can be checked against the node it should belong to.
class Families : public vekfam::WrapperTest {
protected:
    ModelNode* Node(const std::string& name) const
    {
        // The cast works because the library's C structures for devices, nodes and objects share
        // their leading fields. A missing child gives null, which the tests rely on.
        return ModelNode_getChild(reinterpret_cast<ModelNode*>(w.m_lDevice), name.c_str());
    }
    // Every device of every kind present, four of each kind in every group.
    void Largest()
    {
        // Bit 0 of 0x07 is what creates the node; the other two bits have no influence on the
        // model's shape.
        for (int kind = 0; kind < 7; kind++)
            for (int i = 0; i < 16; i++) w.m_aCfgM[16 * kind + i] = 0x07;
        std::memset(w.m_aCfgC, 4, sizeof w.m_aCfgC);
    }
};

}  // namespace

TEST_F(Families, DefaultConfigurationHasOneNodeOfEachFamily)
{
    BuildModel();
    // The comparison includes the order: LLN0 first, then the families, and the door last.
    EXPECT_EQ((std::vector<std::string>{"LLN0", "SENV_1_1", "SIMG_1_1", "SPTR_1_1", "SPDC_1_1", "bodyGGIO_1_1",
                                        "smokeGGIO_1_1", "lightGGIO_1_1", "fanGGIO_1_1", "humGGIO_1_1",
                                        "pumpGGIO_1_1", "airGGIO_1_1", "doorGGIO_1_1"}),
              NodeNames());
    EXPECT_EQ((std::vector<std::string>{
                  "SENV_1_1$MX$EnvTmp", "SENV_1_1$MX$EnvHum", "SIMG_1_1$MX$SF6", "SIMG_1_1$MX$O2",
                  "SPTR_1_1$MX$TmpA", "SPTR_1_1$MX$TmpB", "SPTR_1_1$MX$TmpC", "SPDC_1_1$MX$O3",
                  "pumpGGIO_1_1$MX$AnIn", "airGGIO_1_1$MX$Pwr", "airGGIO_1_1$MX$Mode", "airGGIO_1_1$MX$Tmp",
                  "airGGIO_1_1$MX$Fan", "doorGGIO_1_1$MX$GenID", "doorGGIO_1_1$MX$DoorID"}),
              Members(w.m_dsMeasure));
    EXPECT_EQ((std::vector<std::string>{
                  "bodyGGIO_1_1$ST$Alm", "smokeGGIO_1_1$ST$Alm", "lightGGIO_1_1$ST$Ind", "lightGGIO_1_1$ST$Alm",
                  "lightGGIO_1_1$ST$SPCSO", "fanGGIO_1_1$ST$Ind", "fanGGIO_1_1$ST$Alm", "fanGGIO_1_1$ST$SPCSO",
                  "humGGIO_1_1$ST$Ind", "humGGIO_1_1$ST$Alm", "humGGIO_1_1$ST$SPCSO", "pumpGGIO_1_1$ST$Ind",
                  "pumpGGIO_1_1$ST$Alm", "doorGGIO_1_1$ST$Ind", "doorGGIO_1_1$ST$Event"}),
              Members(w.m_dsState));
    // Pointers are compared, not names, so the control handle must be the very object that belongs
    // to the node.
    EXPECT_EQ(ModelNode_getChild(Node("lightGGIO_1_1"), "SPCSO"), reinterpret_cast<ModelNode*>(_ctrlLight));
    EXPECT_EQ(ModelNode_getChild(Node("fanGGIO_1_1"), "SPCSO"), reinterpret_cast<ModelNode*>(_ctrlFan));
    EXPECT_EQ(ModelNode_getChild(Node("humGGIO_1_1"), "SPCSO"), reinterpret_cast<ModelNode*>(_ctrlHum));
}

TEST_F(Families, LargestConfigurationBuilds178NodesAndTwoSetsOf210)
{
    Largest();
    BuildModel();
    std::vector<std::string> names = NodeNames();
    EXPECT_EQ(178u, names.size());
    // Each measuring set of devices gives 2 + 2 + 3 + 1 + 1 + 4 = 13 members (SENV, SIMG, SPTR,
    // SPDC, pump, air conditioner). Sixteen sets make 208, and the door's two make 210.
    EXPECT_EQ(210, w.m_dsMeasure->elementCount);
    // Here a set gives 1 + 1 + 3 + 3 + 3 + 2 = 13 members (body, smoke, light, fan, dehumidifier,
    // pump), so the sum is again 16 * 13 + 2.
    EXPECT_EQ(210, w.m_dsState->elementCount);
    EXPECT_EQ(210u, Members(w.m_dsMeasure).size());
    EXPECT_EQ(210u, Members(w.m_dsState).size());
    // Every kept entry of every table is set and belongs to its own node.
    const char* families[] = {"SENV", "SIMG", "SPTR", "SPDC", "bodyGGIO", "smokeGGIO",
                              "lightGGIO", "fanGGIO", "humGGIO", "pumpGGIO", "airGGIO"};
    for (const char* f : families)
        for (int i = 0; i < 16; i++) {
            // Entry i becomes group i / 4 + 1 and position i % 4 + 1, so 0 is _1_1, 6 is _2_3 and
            // 15 is _4_4.
            std::string name = std::string(f) + "_" + std::to_string(i / 4 + 1) + "_" + std::to_string(i % 4 + 1);
            EXPECT_NE(nullptr, Node(name)) << name;
        }
    for (int i = 0; i < 16; i++) {
        std::string sfx = "_" + std::to_string(i / 4 + 1) + "_" + std::to_string(i % 4 + 1);
        // The handle at index i must lie in the node numbered after i. A shifted table would put
        // one device's values under another device's name.
        EXPECT_EQ(Attr(Node("SENV" + sfx), "EnvHum.mag.f"), w.asenv_humv[i]);
        EXPECT_EQ(Attr(Node("SPTR" + sfx), "TmpC.t"), w.asptr_tmpct[i]);
        EXPECT_EQ(Attr(Node("fanGGIO" + sfx), "SPCSO.stVal"), w.afan_sC[i]);
        EXPECT_EQ(Attr(Node("airGGIO" + sfx), "Tmp.mag.i"), w.aair_tmpv[i]);
        EXPECT_EQ(Attr(Node("pumpGGIO" + sfx), "Alm.t"), w.apump_tA[i]);
    }
}

TEST_F(Families, PresentFlagAndGroupCountsChooseTheNodes)
{
    // The default configuration already has one device of every family, so it is cleared before
    // single entries are set.
    ClearConfig();
    w.m_aCfgM[5] = 0x01;        // temperature sensor 5: SENV_2_2
    w.m_aCfgM[16 + 2] = 0x06;   // presence detector 2: flags without bit 0, no node
    w.m_aCfgM[96 + 15] = 0x01;  // water level 15: pumpGGIO_4_4
    // The index is 4 * group + kind, with lights 0, fans 1, dehumidifiers 2 and air conditioners
    // 3.
    w.m_aCfgC[4 * 1 + 0] = 1;   // lights only in the second group
    w.m_aCfgC[4 * 1 + 1] = 2;   // two fans in the second group
    w.m_aCfgC[4 * 2 + 3] = 1;   // an air conditioner in the third group
    BuildModel();
    EXPECT_EQ((std::vector<std::string>{"LLN0", "SENV_2_2", "lightGGIO_2_1", "fanGGIO_2_1", "fanGGIO_2_2",
                                        "pumpGGIO_4_4", "airGGIO_3_1", "doorGGIO_1_1"}),
              NodeNames());
    EXPECT_EQ(Attr(Node("SENV_2_2"), "EnvTmp.mag.f"), w.asenv_tmpv[5]);
    // An absent device leaves its handle null, even though a later entry of the same table is
    // filled.
    EXPECT_EQ(nullptr, w.asenv_tmpv[0]);
    // Group members use entry 4 * group + position: the second group's fans are 4 and 5, and the
    // third group's first air conditioner is 8.
    EXPECT_EQ(Attr(Node("fanGGIO_2_1"), "Ind.stVal"), w.afan_s[4]);
    EXPECT_EQ(Attr(Node("fanGGIO_2_2"), "Ind.stVal"), w.afan_s[5]);
    EXPECT_EQ(Attr(Node("airGGIO_3_1"), "Tmp.t"), w.aair_tmpt[8]);
    EXPECT_EQ(Attr(Node("pumpGGIO_4_4"), "AnIn.mag.f"), w.apump_av[15]);
    for (int i = 0; i < 16; i++) EXPECT_EQ(nullptr, w.abody_s[i]) << i;
    // The control handle follows the first light that exists, here in the second group, and is not
    // tied to lightGGIO_1_1. With two fans the first one is taken.
    EXPECT_EQ(ModelNode_getChild(Node("lightGGIO_2_1"), "SPCSO"), reinterpret_cast<ModelNode*>(_ctrlLight));
    EXPECT_EQ(ModelNode_getChild(Node("fanGGIO_2_1"), "SPCSO"), reinterpret_cast<ModelNode*>(_ctrlFan));
    // Without a dehumidifier there is nothing to control, and the handle is null.
    EXPECT_EQ(nullptr, _ctrlHum);
}

TEST_F(Families, NothingConfiguredLeavesTheDoorAlone)
{
    ClearConfig();
    BuildModel();
    EXPECT_EQ((std::vector<std::string>{"LLN0", "doorGGIO_1_1"}), NodeNames());
    EXPECT_EQ((std::vector<std::string>{"doorGGIO_1_1$MX$GenID", "doorGGIO_1_1$MX$DoorID"}), Members(w.m_dsMeasure));
    EXPECT_EQ((std::vector<std::string>{"doorGGIO_1_1$ST$Ind", "doorGGIO_1_1$ST$Event"}), Members(w.m_dsState));
    EXPECT_EQ(nullptr, _ctrlLight);
    EXPECT_EQ(nullptr, _ctrlFan);
    EXPECT_EQ(nullptr, _ctrlHum);
}

TEST_F(Families, GroupCountsAboveFourStayWithinTheTables)
{
    ClearConfig();
    // A count is cut to 4. Taken literally, 200 would run far beyond the 16 entries of a table,
    // and a fifth member of group 3 would be entry 4 * 3 + 4 = 16, one past the end.
    w.m_aCfgC[0] = 200;  // lights of group 0
    w.m_aCfgC[4 * 3 + 3] = 5;  // air conditioners of group 3
    BuildModel();
    std::vector<std::string> names = NodeNames();
    EXPECT_EQ((std::vector<std::string>{"LLN0", "lightGGIO_1_1", "lightGGIO_1_2", "lightGGIO_1_3", "lightGGIO_1_4",
                                        "airGGIO_4_1", "airGGIO_4_2", "airGGIO_4_3", "airGGIO_4_4", "doorGGIO_1_1"}),
              names);
    // Entry 15 is the last one, used by airGGIO_4_4.
    EXPECT_NE(nullptr, w.aair_tmpv[15]);
}

TEST_F(Families, DataObjectsCarryTheirDescriptionsAndKinds)
{
    BuildModel();
    // The u8 literals make the expected descriptions UTF-8 whatever character set the compiler
    // uses for ordinary strings.
    struct {
        const char* path;
        const char* desc;
    } cases[] = {
        {"SENV_1_1.EnvTmp", u8"温度"},           {"SIMG_1_1.SF6", u8"SF6含量"},
        {"SPTR_1_1.TmpB", u8"B相温度"},          {"SPDC_1_1.O3", u8"O3含量"},
        {"bodyGGIO_1_1.SPCSO", u8"人体感应告警复位"}, {"smokeGGIO_1_1.Alm", u8"烟感告警状态"},
        {"lightGGIO_1_1.Alm", u8"灯具异常"},      {"humGGIO_1_1.Ind", u8"除湿机开关状态"},
        {"pumpGGIO_1_1.SPCSO", u8"水泵开关控制"},  {"airGGIO_1_1.SetFan", u8"遥控设定风速"},
        {"doorGGIO_1_1.GenID", u8"通用ID叶"},     {"doorGGIO_1_1.SetDoorID", u8"遥调门私有ID号"},
    };
    ModelNode* ld = reinterpret_cast<ModelNode*>(w.m_lDevice);
    for (const auto& c : cases) {
        DataAttribute* dU = Attr(ld, (std::string(c.path) + ".dU").c_str());
        ASSERT_NE(nullptr, dU) << c.path;
        ASSERT_NE(nullptr, dU->mmsValue) << c.path;
        EXPECT_EQ(c.desc, dU->mmsValue->text()) << c.path;
    }
    // Kinds of value: float, integer, setting, control with direct control.
    EXPECT_EQ(IEC61850_FLOAT32, Attr(ld, "SENV_1_1.EnvTmp.mag.f")->type);
    EXPECT_EQ(IEC61850_INT32, Attr(ld, "airGGIO_1_1.Pwr.mag.i")->type);
    EXPECT_EQ(IEC61850_INT32, Attr(ld, "airGGIO_1_1.SetTmp.setMag.i")->type);
    // Event is an integer although it is a status object, unlike the Boolean states of the
    // switches.
    EXPECT_EQ(IEC61850_INT32, Attr(ld, "doorGGIO_1_1.Event.stVal")->type);
    EXPECT_EQ(IEC61850_INT32, Attr(ld, "doorGGIO_1_1.DoorID.mag.i")->type);
    for (const char* spc : {"lightGGIO_1_1.SPCSO", "pumpGGIO_1_1.SPCSO", "doorGGIO_1_1.SPCSO", "bodyGGIO_1_1.SPCSO"}) {
        DataAttribute* model = Attr(ld, (std::string(spc) + ".ctlModel").c_str());
        ASSERT_NE(nullptr, model) << spc;
        // Control model 1 means direct control with normal security: the client operates without
        // selecting first, so an Oper structure must exist.
        EXPECT_EQ(1, model->mmsValue->getInteger()) << spc;
        EXPECT_NE(nullptr, Attr(ld, (std::string(spc) + ".Oper").c_str())) << spc;
    }
}

TEST_F(Families, SwitchAndDetectorAttributesReportDataUpdates)
{
    BuildModel();
    // The data-update trigger reports every write, including one that repeats the old value;
    // data-changed alone would stay silent then.
    const uint8_t update = TRG_OPT_DATA_UPDATE;
    for (DataAttribute* da : {w.abody_s[0], w.abody_spt[0], w.asmoke_sps[0], w.alight_tA[0], w.afan_sC[0],
                              w.ahum_t[0], w.apump_av[0], w.apump_tA[0]}) {
        ASSERT_NE(nullptr, da);
        // The mask leaves room for other trigger options on the same attribute.
        EXPECT_EQ(update, da->triggerOptions & update) << da->name;
        EXPECT_TRUE(da->triggerOptions & TRG_OPT_DATA_CHANGED) << da->name;
    }
    // Measured values keep the options of their class: "t" reports nothing.
    EXPECT_EQ(0, w.asenv_tmpt[0]->triggerOptions);
    EXPECT_EQ(0, w.aair_tmpt[0]->triggerOptions);
}

TEST_F(Families, RebuildGivesTheSameShapeAndFreshHandles)
{
    BuildModel();
    std::vector<std::string> names = NodeNames();
    std::vector<std::string> measure = Members(w.m_dsMeasure);
    std::vector<std::string> state = Members(w.m_dsState);
    // The model in between is nearly empty on purpose. Handles that the new build does not fill
    // must be reset, because the nodes they pointed to were freed with the old model.
    ClearConfig();
    BuildModel();
    ASSERT_EQ(2u, NodeNames().size());
    EXPECT_EQ(nullptr, w.asenv_tmpv[0]) << "a handle into the freed model";
    EXPECT_EQ(nullptr, w.alight_s[0]);
    // Sets the first device of each kind and one member of each kind in group 0 by hand, which is
    // the default shape again.
    for (int k = 0; k < 16; k++) w.m_aCfgM[16 * k] = 1;
    for (int j = 0; j < 4; j++) w.m_aCfgC[j] = 1;
    BuildModel();
    EXPECT_EQ(names, NodeNames());
    EXPECT_EQ(measure, Members(w.m_dsMeasure));
    EXPECT_EQ(state, Members(w.m_dsState));
}
