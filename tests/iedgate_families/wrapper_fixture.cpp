/*
 * Wires a CSvrWrapper to simulated channels and a hand-moved alarm clock. A test writes
 * configuration records, builds the model, drives the wrapper, then reads the outcome from model
 * attributes or from the frames logged by the panel simulator. The wrapper is also published
 * through the global _svrMain, so only one fixture may be alive at a time.
 */
#include "wrapper_fixture.h"

#include <algorithm>
#include <cstring>

#include "Alarm.h"
#include "model/mms_value_type.h"

namespace vekfam {

// Neither constructor nor destructor resets this, so a test that depends on a certain time must
// set it first.
time_t g_now = 1000000;
time_t TestClock() { return g_now; }

WrapperTest::WrapperTest()
{
    w.m_aSer = &panelSer;
    w.m_aDio = &dio;
    w.m_aAirc = &airc;
    _svrMain = &w;
    AlmSetClock(TestClock);
}

WrapperTest::~WrapperTest()
{
    FreeModel();
    AlmSetClock(nullptr);
    _svrMain = nullptr;
}

void WrapperTest::SetAlarm(int kind, int group, const AlarmRecord& r)
{
    // Records are 16 bytes, four groups to a kind: kind 1, group 2 starts at 16 * 6 = 96. A group
    // above 3 would land in the next kind.
    BYTE* rec = w.m_aCfg + 16 * (4 * kind + group);
    std::memset(rec, 0, 16);
    rec[0] = r.linkLow;
    rec[1] = r.almLow;
    rec[2] = r.linkHigh;
    rec[3] = r.almHigh;
    rec[4] = r.linkLow2;
    rec[5] = r.almLow2;
    rec[6] = r.linkHigh2;
    rec[7] = r.almHigh2;
    // A level takes the first two bytes, high byte first: 300 (0x012C) is stored as 01 2C. Level 0
    // keeps the byte limits.
    if (r.level) {
        rec[0] = static_cast<BYTE>(r.level >> 8);
        rec[1] = static_cast<BYTE>(r.level);
    }
    rec[8] = static_cast<BYTE>(r.delay >> 8);
    rec[9] = static_cast<BYTE>(r.delay);
    rec[10] = static_cast<BYTE>(r.outA >> 8);
    rec[11] = static_cast<BYTE>(r.outA);
    rec[12] = static_cast<BYTE>(r.outB >> 8);
    rec[13] = static_cast<BYTE>(r.outB);
}

void WrapperTest::SetDevice(int slot, const std::string& utf8Name, BYTE flags)
{
    BYTE* rec = w.m_aCfg + 0x200 + 16 * slot;
    std::memset(rec, 0, 16);
    std::string name = vektest::Gbk(utf8Name);
    // Cutting at 14 bytes leaves byte 14 zero, so even a full-length name ends before the flags.
    std::memcpy(rec, name.data(), std::min<size_t>(name.size(), 14));
    rec[15] = flags;
    w.m_aCfgM[slot] = flags;
}

void WrapperTest::ClearConfig()
{
    // m_aCfg is left alone: names and alarm records written earlier stay in the image.
    std::memset(w.m_aCfgM, 0, sizeof w.m_aCfgM);
    std::memset(w.m_aCfgC, 0, sizeof w.m_aCfgC);
}

void WrapperTest::BuildModel()
{
    // Makes a second call within one test start from an empty model.
    FreeModel();
    w.m_iedModel = IedModel_create("ANIED");
    w.m_lDevice = LogicalDevice_create("MONT", w.m_iedModel);
    LogicalNode* lln0 = LogicalNode_create("LLN0", w.m_lDevice);
    w.m_dsMeasure = DataSet_create("dsMeasure", lln0);
    w.m_dsState = DataSet_create("dsState", lln0);
    w.IedModelEnv();
    w.IedModelImg();
    w.IedModelPtr();
    w.IedModelPdc();
    w.IedModelBody();
    w.IedModelSmoke();
    w.IedModelLight();
    w.IedModelFan();
    w.IedModelHum();
    w.IedModelPump();
    w.IedModelAir();
    w.IedModelDoor();
}

void WrapperTest::FreeModel()
{
    // The server works on the model, so it goes first. Clearing the pointers lets FreeModel run
    // again from BuildModel or the destructor.
    if (w.iedServer) IedServer_destroy(w.iedServer);
    w.iedServer = nullptr;
    if (w.m_iedModel) IedModel_destroy(w.m_iedModel);
    w.m_iedModel = nullptr;
    w.m_lDevice = nullptr;
    w.m_dsMeasure = w.m_dsState = nullptr;
    _ctrlLight = _ctrlFan = _ctrlHum = nullptr;
}

std::vector<std::string> WrapperTest::NodeNames() const
{
    std::vector<std::string> names;
    for (ModelNode* n = w.m_lDevice ? w.m_lDevice->firstChild : nullptr; n; n = n->sibling) names.push_back(n->name);
    return names;
}

std::vector<std::string> WrapperTest::Members(const DataSet* ds)
{
    std::vector<std::string> out;
    for (const DataSetEntry* e = ds ? ds->fcdas : nullptr; e; e = e->sibling) out.push_back(e->variableName);
    return out;
}

std::vector<std::string> WrapperTest::LogTexts(int list) const
{
    static const WORD lineAddr[3] = {0x3100, 0x3500, 0x3900};
    std::vector<std::string> out;
    for (const vekpanel::Frame& f : panel.Log()) {
        // The text field fills bytes 12 to 31 and may lack a terminator, hence strnlen. The list
        // must be 0 to 2.
        if (f.cmd != 0x82 || f.addr != lineAddr[list] || f.data.size() != 32) continue;
        const char* text = reinterpret_cast<const char*>(f.data.data() + 12);
        out.push_back(std::string(text, strnlen(text, 20)));
    }
    return out;
}

// -9999 marks a missing attribute or value; BoolOf cannot tell missing from false.
float FloatOf(const DataAttribute* da) { return da && da->mmsValue ? da->mmsValue->getFloat() : -9999.0f; }
long long IntOf(const DataAttribute* da) { return da && da->mmsValue ? da->mmsValue->getInteger() : -9999; }
bool BoolOf(const DataAttribute* da) { return da && da->mmsValue && da->mmsValue->getBoolean(); }
uint64_t TimeOf(const DataAttribute* da) { return da && da->mmsValue ? da->mmsValue->getUtcTimeMs() : 0; }

uint16_t QualityOf(const DataAttribute* t)
{
    const DataAttribute* q = t ? Attr(t->parent, "q") : nullptr;
    if (!q || !q->mmsValue || q->mmsValue->type() != MMS_BIT_STRING) return 0xFFFF;
    uint16_t bits = 0;
    // String bit n becomes number bit n: bits 1 and 6 set give 0x42.
    for (int bit = 0; bit < q->mmsValue->bitCount() && bit < 16; bit++)
        if (q->mmsValue->getBit(bit)) bits = static_cast<uint16_t>(bits | 1u << bit);
    return bits;
}

DataAttribute* Attr(ModelNode* parent, const char* path)
{
    return reinterpret_cast<DataAttribute*>(ModelNode_getChild(parent, path));
}

}  // namespace vekfam
