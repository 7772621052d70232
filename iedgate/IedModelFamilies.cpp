// Logical nodes of the room's device families: one node per configured
// device, its data objects with their descriptions, the attributes the update
// pass writes, and the node's members of "dsMeasure" and "dsState".
#include <cstdio>

#include "CfgImage.h"
#include "FamilyHandles.h"
#include "PanelMap.h"
#include "SvrWrapper.h"

namespace {

// Turns constant tables into logical nodes. A FamilySpec says which devices a family has and
// points to its ObjectSpec list; BuildFamily picks the configured devices and BuildNode creates
// each node, its data objects and its data set members. The attributes to be updated later are
// kept in handle tables of CSvrWrapper under the device's entry number, 0 to 15, the same index
// the update pass uses. The logical device and both data sets must exist first.
enum Cdc { MV_FLOAT, MV_INT, SPS, SPC, INS, ASG_INT };

// Lists of these end with an empty element, whose null name stops the loops in BuildNode and
// ClearHandles; without it they would run past the array.
struct ObjectSpec {
    const char* name;
    Cdc cdc;
    const char* desc;   // UTF-8, the value of "dU"
    HandleTable value;  // the kept value attribute, null when none is kept
    HandleTable time;   // the kept "t"
};

// Which devices a family has: by present flag of a device kind, by count
// per group, or exactly one node.
enum Instances { BY_FLAG, BY_GROUP, SINGLE };

struct FamilySpec {
    const char* pattern;  // node name from two instance numbers
    const char* tag;      // printed "tag[n]=name", null for no line
    Instances instances;
    int kindOrCount;      // device kind (BY_FLAG) or count index j (BY_GROUP)
    const ObjectSpec* objects;  // ends with a null name
    const char* const* measure; // data objects in "dsMeasure", null-terminated
    const char* const* state;   // data objects in "dsState"
    bool updateTrigger;   // kept attributes also report data updates
    // Points to a global that BuildNode fills only while it is null, so IedFree has to reset it
    // before another model is built.
    DataObject** control; // SPCSO of the first node, for remote control
    bool printPosition;   // the printed number is the position in the group
};

// Makes the library add the "dU" attribute that Describe fills; without it the descriptions would
// be dropped silently.
const uint32_t DO_OPTIONS = CDC_OPTION_DESC_UNICODE;
// With the update trigger, writing an unchanged value can also cause a report; the report blocks
// enable both triggers.
const uint8_t TRG_CHANGE_AND_UPDATE = TRG_OPT_DATA_CHANGED | TRG_OPT_DATA_UPDATE;

// Shortens the pointers to members in the tables below; it is undefined after the last of them.
#define W &CSvrWrapper::

const ObjectSpec ENV_OBJECTS[] = {
    {"EnvTmp", MV_FLOAT, u8"温度", W asenv_tmpv, W asenv_tmpt},
    {"EnvHum", MV_FLOAT, u8"湿度", W asenv_humv, W asenv_humt},
    {},
};
const ObjectSpec IMG_OBJECTS[] = {
    {"SF6", MV_FLOAT, u8"SF6含量", W asimg_sf6v, W asimg_sf6t},
    {"O2", MV_FLOAT, u8"O2含量", W asimg_o2v, W asimg_o2t},
    {},
};
const ObjectSpec PTR_OBJECTS[] = {
    {"TmpA", MV_FLOAT, u8"A相温度", W asptr_tmpav, W asptr_tmpat},
    {"TmpB", MV_FLOAT, u8"B相温度", W asptr_tmpbv, W asptr_tmpbt},
    {"TmpC", MV_FLOAT, u8"C相温度", W asptr_tmpcv, W asptr_tmpct},
    {},
};
const ObjectSpec PDC_OBJECTS[] = {
    {"O3", MV_FLOAT, u8"O3含量", W aspdc_o3v, W aspdc_o3t},
    {},
};
const ObjectSpec BODY_OBJECTS[] = {
    {"Alm", SPS, u8"人体感应告警状态", W abody_s, W abody_t},
    {"SPCSO", SPC, u8"人体感应告警复位", W abody_sps, W abody_spt},
    {},
};
const ObjectSpec SMOKE_OBJECTS[] = {
    {"Alm", SPS, u8"烟感告警状态", W asmoke_s, W asmoke_t},
    {"SPCSO", SPC, u8"烟感告警复位", W asmoke_sps, W asmoke_spt},
    {},
};
const ObjectSpec LIGHT_OBJECTS[] = {
    {"Ind", SPS, u8"灯具开关状态", W alight_s, W alight_t},
    {"Alm", SPS, u8"灯具异常", W alight_sA, W alight_tA},
    {"SPCSO", SPC, u8"灯具开关控制", W alight_sC, W alight_tC},
    {},
};
const ObjectSpec FAN_OBJECTS[] = {
    {"Ind", SPS, u8"风机开关状态", W afan_s, W afan_t},
    {"Alm", SPS, u8"风机异常", W afan_sA, W afan_tA},
    {"SPCSO", SPC, u8"风机开关控制", W afan_sC, W afan_tC},
    {},
};
const ObjectSpec HUM_OBJECTS[] = {
    {"Ind", SPS, u8"除湿机开关状态", W ahum_s, W ahum_t},
    {"Alm", SPS, u8"除湿机异常", W ahum_sA, W ahum_tA},
    {"SPCSO", SPC, u8"除湿机开关控制", W ahum_sC, W ahum_tC},
    {},
};
// SPCSO has no handles here, so its value is not kept for updating, unlike that of lights, fans
// and dehumidifiers.
const ObjectSpec PUMP_OBJECTS[] = {
    {"AnIn", MV_FLOAT, u8"水位高度", W apump_av, W apump_at},
    {"Ind", SPS, u8"水泵开关状态", W apump_s, W apump_t},
    {"Alm", SPS, u8"水泵异常", W apump_sA, W apump_tA},
    {"SPCSO", SPC, u8"水泵开关控制", nullptr, nullptr},
    {},
};
// The first four are readings with kept handles; the last four are settings, created as ASG and
// without handles.
const ObjectSpec AIR_OBJECTS[] = {
    {"Pwr", MV_INT, u8"当前空调开关", W aair_pwrv, W aair_pwrt},
    {"Mode", MV_INT, u8"当前空调模式", W aair_modev, W aair_modet},
    {"Tmp", MV_INT, u8"当前设定温度", W aair_tmpv, W aair_tmpt},
    {"Fan", MV_INT, u8"当前空调风速", W aair_fanv, W aair_fant},
    {"Power", ASG_INT, u8"遥控开关机", nullptr, nullptr},
    {"SetTmp", ASG_INT, u8"遥控设定温度", nullptr, nullptr},
    {"SetMode", ASG_INT, u8"遥控设定模式", nullptr, nullptr},
    {"SetFan", ASG_INT, u8"遥控设定风速", nullptr, nullptr},
    {},
};
// "通用ID叶" is the stored text of the door's GenID description.
const ObjectSpec DOOR_OBJECTS[] = {
    {"Ind", SPS, u8"门开关状态", nullptr, nullptr},
    {"Event", INS, u8"门禁事件", nullptr, nullptr},
    {"GenID", MV_INT, u8"通用ID叶", nullptr, nullptr},
    {"DoorID", MV_INT, u8"门私有ID号", nullptr, nullptr},
    {"SPCSO", SPC, u8"门开关控制", nullptr, nullptr},
    {"SetGenID", ASG_INT, u8"遥调通用ID号", nullptr, nullptr},
    {"SetDoorID", ASG_INT, u8"遥调门私有ID号", nullptr, nullptr},
    {},
};

#undef W

// A list holding just the terminator lets AddMembers run without a null check for families that
// have no members in a data set.
const char* const NONE[] = {nullptr};
const char* const ENV_MX[] = {"EnvTmp", "EnvHum", nullptr};
const char* const IMG_MX[] = {"SF6", "O2", nullptr};
const char* const PTR_MX[] = {"TmpA", "TmpB", "TmpC", nullptr};
const char* const PDC_MX[] = {"O3", nullptr};
const char* const ALM_ST[] = {"Alm", nullptr};
const char* const SWITCH_ST[] = {"Ind", "Alm", "SPCSO", nullptr};
const char* const PUMP_MX[] = {"AnIn", nullptr};
// Leaves out SPCSO, which SWITCH_ST reports for the switched devices.
const char* const PUMP_ST[] = {"Ind", "Alm", nullptr};
const char* const AIR_MX[] = {"Pwr", "Mode", "Tmp", "Fan", nullptr};
const char* const DOOR_MX[] = {"GenID", "DoorID", nullptr};
const char* const DOOR_ST[] = {"Ind", "Event", nullptr};

const FamilySpec ENV = {"SENV_%d_%d", nullptr, BY_FLAG, KIND_ENVIR, ENV_OBJECTS, ENV_MX, NONE, false, nullptr, false};
const FamilySpec IMG = {"SIMG_%d_%d", nullptr, BY_FLAG, KIND_GAS, IMG_OBJECTS, IMG_MX, NONE, false, nullptr, false};
const FamilySpec PTR = {"SPTR_%d_%d", nullptr, BY_FLAG, KIND_XFMR, PTR_OBJECTS, PTR_MX, NONE, false, nullptr, false};
const FamilySpec PDC = {"SPDC_%d_%d", nullptr, BY_FLAG, KIND_O3, PDC_OBJECTS, PDC_MX, NONE, false, nullptr, false};
const FamilySpec BODY = {"bodyGGIO_%d_%d", "body", BY_FLAG, KIND_BODY, BODY_OBJECTS, NONE, ALM_ST, true, nullptr, false};
const FamilySpec SMOKE = {"smokeGGIO_%d_%d", "smoke", BY_FLAG, KIND_SMOKE, SMOKE_OBJECTS, NONE, ALM_ST, true, nullptr, false};
const FamilySpec LIGHT = {"lightGGIO_%d_%d", "light", BY_GROUP, 0, LIGHT_OBJECTS, NONE, SWITCH_ST, true, &_ctrlLight, false};
const FamilySpec FAN = {"fanGGIO_%d_%d", "fan", BY_GROUP, 1, FAN_OBJECTS, NONE, SWITCH_ST, true, &_ctrlFan, false};
const FamilySpec HUM = {"humGGIO_%d_%d", nullptr, BY_GROUP, 2, HUM_OBJECTS, NONE, SWITCH_ST, true, &_ctrlHum, false};
const FamilySpec PUMP = {"pumpGGIO_%d_%d", "pump", BY_FLAG, KIND_LEVEL, PUMP_OBJECTS, PUMP_MX, PUMP_ST, true, nullptr, false};
// Printed numbers restart in each group: the second unit of group 2 has entry 5 but prints as
// air[1].
const FamilySpec AIR = {"airGGIO_%d_%d", "air", BY_GROUP, 3, AIR_OBJECTS, AIR_MX, NONE, false, nullptr, true};
// SINGLE does not read kindOrCount, so its 0 has no meaning here.
const FamilySpec DOOR = {"doorGGIO_%d_%d", "door", SINGLE, 0, DOOR_OBJECTS, DOOR_MX, DOOR_ST, false, nullptr, false};

// The last argument of the MV and ASG calls selects integer instead of float, which decides
// whether the value lies under "mag.i" or "mag.f". ValuePath has to agree with this choice.
DataObject* CreateObject(const ObjectSpec& o, LogicalNode* ln)
{
    ModelNode* parent = reinterpret_cast<ModelNode*>(ln);
    switch (o.cdc) {
    case MV_FLOAT: return CDC_MV_create(o.name, parent, DO_OPTIONS, false);
    case MV_INT: return CDC_MV_create(o.name, parent, DO_OPTIONS, true);
    case SPS: return CDC_SPS_create(o.name, parent, DO_OPTIONS);
    // Direct control with normal security: a client operates the object without selecting it
    // first.
    case SPC: return CDC_SPC_create(o.name, parent, DO_OPTIONS, CDC_CTL_MODEL_DIRECT_NORMAL);
    case INS: return CDC_INS_create(o.name, parent, DO_OPTIONS);
    case ASG_INT: return CDC_ASG_create(o.name, parent, DO_OPTIONS, true);
    }
    return nullptr;
}

// A path that doesn't match the created object yields a null handle, and the update pass then
// skips that value without a message. INS and ASG objects keep no value in these tables, so they
// need no path of their own.
const char* ValuePath(Cdc cdc)
{
    switch (cdc) {
    case MV_FLOAT: return "mag.f";
    case MV_INT: return "mag.i";
    default: return "stVal";  // the kept value of SPS and SPC
    }
}

// The casts work because the library's model structs share the leading fields of ModelNode. The
// path may have several levels, such as "mag.f"; the result is null when nothing matches.
DataAttribute* Attribute(DataObject* dobj, const char* path)
{
    return reinterpret_cast<DataAttribute*>(ModelNode_getChild(reinterpret_cast<ModelNode*>(dobj), path));
}

void Describe(DataObject* dobj, const char* text)
{
    DataAttribute* dU = Attribute(dobj, "dU");
    // A value already present is left alone, since replacing the pointer would leak it.
    if (dU && !dU->mmsValue) dU->mmsValue = MmsValue_newMmsString(text);
}

DataAttribute* Keep(DataObject* dobj, const char* path, bool updateTrigger)
{
    DataAttribute* da = Attribute(dobj, path);
    // Adds to the triggers the library set instead of replacing them. As "t" is kept this way too,
    // a new time stamp alone can trigger a report.
    if (da && updateTrigger) da->triggerOptions |= TRG_CHANGE_AND_UPDATE;
    return da;
}

// References have the MMS form node$constraint$object, for example "SENV_1_1$MX$EnvTmp". Each
// names a whole data object, so value, quality and time stamp travel together as one member.
void AddMembers(DataSet* ds, const char* node, const char* fc, const char* const* objects)
{
    for (; *objects; objects++) {
        char ref[128];
        std::snprintf(ref, sizeof ref, "%s$%s$%s", node, fc, *objects);
        // -1 and null mean no array index and no component. The library copies the reference, so
        // the local buffer may be reused.
        DataSetEntry_create(ds, ref, -1, nullptr);
    }
}

// The entry selects the slot in the handle tables, a and b go into the node name, and printed only
// affects the console line.
void BuildNode(CSvrWrapper& w, const FamilySpec& f, int entry, int a, int b, int printed)
{
    char name[32];
    std::snprintf(name, sizeof name, f.pattern, a, b);
    if (f.tag) std::printf("%s[%d]=%s\n", f.tag, printed, name);
    LogicalNode* ln = LogicalNode_create(name, w.m_lDevice);
    for (const ObjectSpec* o = f.objects; o->name; o++) {
        DataObject* dobj = CreateObject(*o, ln);
        // The first node built wins. If group 1 has no lights and group 2 has two, remote control
        // belongs to lightGGIO_2_1.
        if (o->cdc == SPC && f.control && !*f.control) *f.control = dobj;
        Describe(dobj, o->desc);
        // The member pointer picks one table of w, and entry the slot in it. Objects without a
        // table are still created and served, but not kept.
        if (o->value) (w.*(o->value))[entry] = Keep(dobj, ValuePath(o->cdc), f.updateTrigger);
        if (o->time) (w.*(o->time))[entry] = Keep(dobj, "t", f.updateTrigger);
    }
    // The constraint must fit the object class: measured values live under MX, status values under
    // ST.
    AddMembers(w.m_dsMeasure, name, "MX", f.measure);
    AddMembers(w.m_dsState, name, "ST", f.state);
}

// Entries of devices not in this model would point into a freed one.
void ClearHandles(CSvrWrapper& w, const FamilySpec& f)
{
    for (const ObjectSpec* o = f.objects; o->name; o++)
        for (int i = 0; i < 16; i++) {
            if (o->value) (w.*(o->value))[i] = nullptr;
            if (o->time) (w.*(o->time))[i] = nullptr;
        }
}

void BuildFamily(CSvrWrapper& w, const FamilySpec& f)
{
    // Has to come before the building, which fills the same tables.
    ClearHandles(w, f);
    switch (f.instances) {
    case BY_FLAG:
        // Bit 0 of the flags byte marks a device as present. Slots map to four groups of four: i =
        // 6 gives group 2, position 3, so an environment sensor becomes SENV_2_3 and keeps entry
        // 6.
        for (int i = 0; i < 16; i++)
            if (w.m_aCfgM[16 * f.kindOrCount + i] & 1) BuildNode(w, f, i, i / 4 + 1, i % 4 + 1, i);
        break;
    case BY_GROUP:
        for (int g = 0; g < 4; g++) {
            int count = w.m_aCfgC[4 * g + f.kindOrCount];
            // A larger count would run into the next group's entries, or past the table in the
            // last group. With g = 2 and k = 1 the entry is 9 and a light is named lightGGIO_3_2.
            if (count > CFG_GROUP_MAX) count = CFG_GROUP_MAX;  // 16 entries, 4 per group
            for (int k = 0; k < count; k++)
                BuildNode(w, f, 4 * g + k, g + 1, k + 1, f.printPosition ? k : 4 * g + k);
        }
        break;
    case SINGLE:
        // The one node has fixed numbers, giving doorGGIO_1_1.
        BuildNode(w, f, 0, 1, 1, 0);
        break;
    }
}

}  // namespace

// This and the builders below append to the current model, so a second call on the same model
// would add the nodes and members again.
void CSvrWrapper::IedModelEnv() { BuildFamily(*this, ENV); }
void CSvrWrapper::IedModelImg() { BuildFamily(*this, IMG); }
void CSvrWrapper::IedModelPtr() { BuildFamily(*this, PTR); }
void CSvrWrapper::IedModelPdc() { BuildFamily(*this, PDC); }
void CSvrWrapper::IedModelBody() { BuildFamily(*this, BODY); }
void CSvrWrapper::IedModelSmoke() { BuildFamily(*this, SMOKE); }
// Together with the fan and dehumidifier builders, this sets the control objects, so it must run
// before IedInit registers the handlers.
void CSvrWrapper::IedModelLight() { BuildFamily(*this, LIGHT); }
void CSvrWrapper::IedModelFan() { BuildFamily(*this, FAN); }
void CSvrWrapper::IedModelHum() { BuildFamily(*this, HUM); }
void CSvrWrapper::IedModelPump() { BuildFamily(*this, PUMP); }
void CSvrWrapper::IedModelAir() { BuildFamily(*this, AIR); }
// No door object has a handle table, so nothing is cleared or kept for it.
void CSvrWrapper::IedModelDoor() { BuildFamily(*this, DOOR); }
