/*
 * Builds an in-memory IEC 61850 server model whose size depends on how many nodes of each device
 * family the caller asks for. A static table describes each family once, and build turns it into
 * logical nodes by calling buildNode for each requested index. build creates LLN0 and its two data
 * sets first, because buildNode appends the members of each new node to them. The report and GOOSE
 * control blocks come last and refer to data sets by name.
 */
#include "gateway_model.h"

#include <cstdio>
#include <string>
#include <vector>

namespace gwmodel {

namespace {

// Selects the builder call in createObject. MvFloat and MvInt share one builder and differ in its
// last argument, which decides between mag.f and mag.i.
enum Cdc { MvFloat, MvInt, Sps, Spc, Ins, AsgInt };

struct ObjectSpec {
    const char* name;
    Cdc cdc;
    const char* description;
};

// One row of the family table. The measure and state lists repeat names from objects, and a name
// belongs there only if its object has attributes under MX or ST respectively; otherwise the data
// set member would not resolve.
struct FamilySpec {
    const char* prefix;
    std::vector<ObjectSpec> objects;
    std::vector<const char*> measure; // MX members
    std::vector<const char*> state;   // ST members
};

// Rows must stay in the order of the Family enum, since build indexes the table with the same
// number it uses for the shape. The lists also fix the member order of the data sets. SPCSO is a
// state member for lightGGIO, fanGGIO and humGGIO, but not for the other families that have it.
const std::vector<FamilySpec>& families()
{
    static const std::vector<FamilySpec> table = {
        {"SENV", {{"EnvTmp", MvFloat, u8"温度"}, {"EnvHum", MvFloat, u8"湿度"}},
         {"EnvTmp", "EnvHum"}, {}},
        {"SIMG", {{"SF6", MvFloat, u8"SF6含量"}, {"O2", MvFloat, u8"O2含量"}}, {"SF6", "O2"}, {}},
        {"SPTR",
         {{"TmpA", MvFloat, u8"A相温度"}, {"TmpB", MvFloat, u8"B相温度"},
          {"TmpC", MvFloat, u8"C相温度"}},
         {"TmpA", "TmpB", "TmpC"}, {}},
        {"SPDC", {{"O3", MvFloat, u8"O3含量"}}, {"O3"}, {}},
        {"bodyGGIO", {{"Alm", Sps, u8"人体感应告警状态"}, {"SPCSO", Spc, u8"人体感应告警复位"}},
         {}, {"Alm"}},
        {"smokeGGIO", {{"Alm", Sps, u8"烟感告警状态"}, {"SPCSO", Spc, u8"烟感告警复位"}}, {},
         {"Alm"}},
        {"lightGGIO",
         {{"Ind", Sps, u8"灯具开关状态"}, {"Alm", Sps, u8"灯具异常"},
          {"SPCSO", Spc, u8"灯具开关控制"}},
         {}, {"Ind", "Alm", "SPCSO"}},
        {"fanGGIO",
         {{"Ind", Sps, u8"风机开关状态"}, {"Alm", Sps, u8"风机异常"},
          {"SPCSO", Spc, u8"风机开关控制"}},
         {}, {"Ind", "Alm", "SPCSO"}},
        {"humGGIO",
         {{"Ind", Sps, u8"除湿机开关状态"}, {"Alm", Sps, u8"除湿机异常"},
          {"SPCSO", Spc, u8"除湿机开关控制"}},
         {}, {"Ind", "Alm", "SPCSO"}},
        {"pumpGGIO",
         {{"AnIn", MvFloat, u8"水位高度"}, {"Ind", Sps, u8"水泵开关状态"},
          {"Alm", Sps, u8"水泵异常"}, {"SPCSO", Spc, u8"水泵开关控制"}},
         {"AnIn"}, {"Ind", "Alm"}},
        {"airGGIO",
         {{"Pwr", MvInt, u8"当前空调开关"}, {"Mode", MvInt, u8"当前空调模式"},
          {"Tmp", MvInt, u8"当前设定温度"}, {"Fan", MvInt, u8"当前空调风速"},
          {"Power", AsgInt, u8"遥控开关机"}, {"SetTmp", AsgInt, u8"遥控设定温度"},
          {"SetMode", AsgInt, u8"遥控设定模式"}, {"SetFan", AsgInt, u8"遥控设定风速"}},
         {"Pwr", "Mode", "Tmp", "Fan"}, {}},
        {"doorGGIO",
         {{"Ind", Sps, u8"门开关状态"}, {"Event", Ins, u8"门禁事件"},
          {"GenID", MvInt, u8"通用ID叶"}, {"DoorID", MvInt, u8"门私有ID号"},
          {"SPCSO", Spc, u8"门开关控制"}, {"SetGenID", AsgInt, u8"遥调通用ID号"},
          {"SetDoorID", AsgInt, u8"遥调门私有ID号"}},
         {"GenID", "DoorID"}, {"Ind", "Event"}},
    };
    return table;
}

// Passed for each object built from the table, so that buildNode finds a dU attribute to fill; it
// dereferences that attribute without a check.
constexpr uint32_t kDescription = CDC_OPTION_DESC_UNICODE;

DataObject* createObject(const ObjectSpec& spec, ModelNode* parent)
{
    switch (spec.cdc) {
    case MvFloat:
        return CDC_MV_create(spec.name, parent, kDescription, false);
    case MvInt:
        return CDC_MV_create(spec.name, parent, kDescription, true);
    case Sps:
        return CDC_SPS_create(spec.name, parent, kDescription);
    case Spc:
        return CDC_SPC_create(spec.name, parent, kDescription, CDC_CTL_MODEL_DIRECT_NORMAL);
    case Ins:
        return CDC_INS_create(spec.name, parent, kDescription);
    case AsgInt:
        return CDC_ASG_create(spec.name, parent, kDescription, true);
    }
    return nullptr;
}

// Appends one member per object, named node$fc$object, such as SENV_1_1$MX$EnvTmp. Index -1 and
// the null component make the member the whole object rather than an array element or a single
// attribute.
void addMembers(DataSet* ds, const std::string& node, const char* fc,
                const std::vector<const char*>& objects)
{
    for (const char* object : objects)
        DataSetEntry_create(ds, (node + "$" + fc + "$" + object).c_str(), -1, nullptr);
}

void buildNode(const FamilySpec& family, int index, Model& m)
{
    char name[32];
    // Numbers nodes in groups of four, both parts from 1: index 0 gives _1_1, index 5 gives _2_2
    // and index 15 gives _4_4.
    snprintf(name, sizeof name, "%s_%d_%d", family.prefix, index / 4 + 1, index % 4 + 1);
    LogicalNode* ln = LogicalNode_create(name, m.device);
    for (const ObjectSpec& spec : family.objects) {
        DataObject* dobj = createObject(spec, reinterpret_cast<ModelNode*>(ln));
        auto* dU = reinterpret_cast<DataAttribute*>(
            ModelNode_getChild(reinterpret_cast<ModelNode*>(dobj), "dU"));
        // A fresh dU carries no value until the table's text is put in here.
        if (!dU->mmsValue)
            dU->mmsValue = MmsValue_newMmsString(spec.description);
    }
    addMembers(m.dsMeasure, name, "MX", family.measure);
    addMembers(m.dsState, name, "ST", family.state);
}

} // namespace

Shape smallShape()
{
    // The braces zero the families that are not set below, so they get no nodes.
    Shape shape{};
    shape[Env] = shape[Light] = shape[Air] = 1;
    return shape;
}

Shape largestShape()
{
    Shape shape;
    shape.fill(16);
    shape[Door] = 1;
    return shape;
}

// The returned pointers all lead into one model, so the caller releases everything with a single
// IedModel_destroy on the model member.
Model build(const Shape& shape)
{
    Model m;
    m.model = IedModel_create("ANIED");
    m.device = LogicalDevice_create("MONT", m.model);
    m.lln0 = LogicalNode_create("LLN0", m.device);
    auto* lln0 = reinterpret_cast<ModelNode*>(m.lln0);
    // Built without the description option, which leaves LLN0 with no DC branch.
    for (const char* name : {"Beh", "Health", "Mod"})
        CDC_ENS_create(name, lln0, 0);
    SettingGroupControlBlock_create(m.lln0, 1, 1);
    m.dsMeasure = DataSet_create("dsMeasure", m.lln0);
    m.dsState = DataSet_create("dsState", m.lln0);

    for (int f = 0; f < kFamilyCount; ++f)
        for (int i = 0; i < shape[f]; ++i)
            buildNode(families()[f], i, m);

    const uint8_t trgOps = TRG_OPT_DATA_CHANGED | TRG_OPT_DATA_UPDATE | TRG_OPT_GI;
    char name[32];
    for (int i = 1; i <= 8; ++i) {
        snprintf(name, sizeof name, "urcbMeasure%02d", i);
        ReportControlBlock_create(name, m.lln0, name, false, "dsMeasure", 1, trgOps, 0xFF, 50, 0);
    }
    // Created with the same false argument as the measurement blocks, so despite their brcb names
    // they are listed under RP, and LLN0 has no BR branch.
    for (int i = 1; i <= 6; ++i) {
        snprintf(name, sizeof name, "brcbState%02d", i);
        ReportControlBlock_create(name, m.lln0, name, false, "dsState", 1, trgOps, 0xFF, 50, 0);
    }
    GSEControlBlock_create("gse01", m.lln0, "urcbMeasure01", "events", 1, false, 200, 3000);
    return m;
}

} // namespace gwmodel
