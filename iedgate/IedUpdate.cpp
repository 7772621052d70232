// The update pass: newest rows and input levels of every configured device,
// judged by the alarm engine and written into the model under the data-model
// lock, so that clients never see half a pass; the panel words, log lines
// and linkage outputs the pass makes go out after the lock is released.
#include <cstdio>

#include "Alarm.h"
#include "CfgImage.h"
#include "FamilyHandles.h"
#include "PanelMap.h"
#include "SMTables.h"
#include "SerHelper.h"
#include "SvrWrapper.h"
#include "hal_time.h"

namespace {

const WORD STATE_NO_DATA = 2;
const WORD STATE_NORMAL = 0;
const WORD STATE_ALARM = 1;

const Quality QUALITY_GOOD = QUALITY_VALIDITY_GOOD;
// A device without data, or a table that cannot be read: the values served
// are not measurements.
const Quality QUALITY_FAILED = QUALITY_VALIDITY_INVALID | QUALITY_DETAIL_FAILURE;

const int LOG_ALARMS = 0, LOG_LINKAGE = 2;

#define W &CSvrWrapper::

struct ValueColumn {
    const char* name;
    HandleTable value;
    HandleTable time;
    double scale;
};

struct DbFamily {
    int kind;
    const char* sql;
    ValueColumn columns[4];  // ends with a null name
    bool engineState;        // the engine's verdict replaces the row's State
    HandleTable indValue, indTime, almValue, almTime;  // pump switch and alarm
};

#define SELECT_ALL "select * from "
const DbFamily ENV = {KIND_ENVIR, SELECT_ALL SM_TB_ENVIR " where Type<>" SM_TYPE_AIRC_SENSOR_TEXT,
                      {{SM_COL_TEM, W asenv_tmpv, W asenv_tmpt, SM_SCALE_TENTHS},
                       {SM_COL_HUM, W asenv_humv, W asenv_humt, SM_SCALE_TENTHS}},
                      false, nullptr, nullptr, nullptr, nullptr};
const DbFamily IMG = {KIND_GAS, SELECT_ALL SM_TB_ENVIR_SF6,
                      {{SM_COL_SF6, W asimg_sf6v, W asimg_sf6t, SM_SCALE_HUNDREDTHS},
                       {SM_COL_O2, W asimg_o2v, W asimg_o2t, SM_SCALE_TENTHS}},
                      false, nullptr, nullptr, nullptr, nullptr};
const DbFamily PTR = {KIND_XFMR, SELECT_ALL SM_TB_ENVIR_BWDK,
                      {{SM_COL_TEMA, W asptr_tmpav, W asptr_tmpat, SM_SCALE_TENTHS},
                       {SM_COL_TEMB, W asptr_tmpbv, W asptr_tmpbt, SM_SCALE_TENTHS},
                       {SM_COL_TEMC, W asptr_tmpcv, W asptr_tmpct, SM_SCALE_TENTHS}},
                      false, nullptr, nullptr, nullptr, nullptr};
const DbFamily PDC = {KIND_O3, SELECT_ALL SM_TB_ENVIR_O3, {{SM_COL_O3, W aspdc_o3v, W aspdc_o3t, SM_SCALE_HUNDREDTHS}},
                      false, nullptr, nullptr, nullptr, nullptr};
const DbFamily PUMP = {KIND_LEVEL, SELECT_ALL SM_TB_LEAK_PV, {{SM_COL_PV, W apump_av, W apump_at, SM_SCALE_TENTHS}},
                       true, W apump_s, W apump_t, W apump_sA, W apump_tA};

// Presence and smoke detectors follow four digital inputs each.
struct InputFamily {
    int kind;
    int firstInput;
    HandleTable almValue, almTime, ctlValue, ctlTime;
};
const InputFamily BODY = {KIND_BODY, 0, W abody_s, W abody_t, W abody_sps, W abody_spt};
const InputFamily SMOKE = {KIND_SMOKE, 4, W asmoke_s, W asmoke_t, W asmoke_sps, W asmoke_spt};

// Every light, fan or dehumidifier shows the one output of its kind.
struct OutputFamily {
    int output;  // also the count index within a group
    HandleTable indValue, indTime, almValue, almTime, ctlValue, ctlTime;
};
const OutputFamily LIGHT = {0, W alight_s, W alight_t, W alight_sA, W alight_tA, W alight_sC, W alight_tC};
const OutputFamily FAN = {1, W afan_s, W afan_t, W afan_sA, W afan_tA, W afan_sC, W afan_tC};
const OutputFamily HUM = {2, W ahum_s, W ahum_t, W ahum_sA, W ahum_tA, W ahum_sC, W ahum_tC};
const int AIRC_COUNT = 3;  // count index of the air conditioners
const char AIRC_SQL[] = SELECT_ALL SM_TB_ENVIR " where Type=" SM_TYPE_AIRC_SENSOR_TEXT;

#undef SELECT_ALL
#undef W

// A row set that is closed however the family's update ends.
class RowSet {
public:
    RowSet(IDbBase* db, const char* sql) : m_db(db), m_h(db ? db->Query(sql, -1) : -1) {}
    ~RowSet()
    {
        if (m_h >= 0) m_db->Close(m_h);
    }
    RowSet(const RowSet&) = delete;
    RowSet& operator=(const RowSet&) = delete;

    bool Ok() const { return m_h >= 0; }
    int Int(const char* column) { return m_db->GetInt(m_h, column); }
    // State of the current row; no data when the rows ran out.
    WORD State()
    {
        WORD ist = static_cast<WORD>(Int(SM_COL_STATE));
        return m_db->IsEOF(m_h) ? STATE_NO_DATA : ist;
    }
    void Next() { m_db->MoveNext(m_h); }

private:
    IDbBase* m_db;
    int m_h;
};

// Model writes; an entry without a node of the current model is left alone.
// The quality of a data object is written with its time stamp, by devices
// that have a state; a failed query changes the qualities only.
struct ModelWriter {
    CSvrWrapper& w;
    bool values;      // values and time stamps
    bool hasQuality;  // the objects' qualities
    Quality quality;
    uint64_t now;

    void Time(HandleTable t, int entry) const
    {
        DataAttribute* da = (w.*t)[entry];
        if (!da) return;
        if (values) IedServer_updateUTCTimeAttributeValue(w.iedServer, da, now);
        if (hasQuality)
            IedServer_updateQuality(w.iedServer, reinterpret_cast<DataAttribute*>(ModelNode_getChild(da->parent, "q")),
                                    quality);
    }
    void Float(HandleTable t, int entry, double v) const
    {
        DataAttribute* da = (w.*t)[entry];
        if (da && values) IedServer_updateFloatAttributeValue(w.iedServer, da, static_cast<float>(v));
    }
    void Int(HandleTable t, int entry, int v) const
    {
        DataAttribute* da = (w.*t)[entry];
        if (da && values) IedServer_updateInt32AttributeValue(w.iedServer, da, v);
    }
    void Bool(HandleTable value, HandleTable time, int entry, bool v) const
    {
        Time(time, entry);
        DataAttribute* da = (w.*value)[entry];
        if (da && values) IedServer_updateBooleanAttributeValue(w.iedServer, da, v);
    }
};

ModelWriter FamilyWriter(CSvrWrapper& w) { return {w, true, false, QUALITY_GOOD, Hal_getTimeInMs()}; }

// The one place where the state of a device decides the quality of its values.
ModelWriter DeviceWriter(CSvrWrapper& w, WORD ist)
{
    return {w, true, true, ist == STATE_NO_DATA ? QUALITY_FAILED : QUALITY_GOOD, Hal_getTimeInMs()};
}

// The last values stay, marked as not to be trusted.
ModelWriter QueryFailedWriter(CSvrWrapper& w) { return {w, false, true, QUALITY_FAILED, 0}; }

bool Present(const CSvrWrapper& w, int kind, int i) { return w.m_aCfgM[16 * kind + i] & 1; }

int Count(const CSvrWrapper& w, int g, int j)
{
    int c = w.m_aCfgC[4 * g + j];
    return c > CFG_GROUP_MAX ? CFG_GROUP_MAX : c;  // 16 entries, 4 per group
}

// Gathered while the pass holds the data-model lock.
void Panel(CSvrWrapper& w, int addr, int value)
{
    if (w.m_passOut.IsOpen())
        w.m_passOut.PanelWord(static_cast<WORD>(addr), static_cast<WORD>(value));
    else
        CSerHelper::SerVarSet(w.m_aSer, static_cast<WORD>(addr), static_cast<WORD>(value));
}

WORD ValueWord(int kind, int number, int display)
{
    const PanelDisplays& d = PNL_DISPLAYS[kind];
    return static_cast<WORD>(d.first + d.stride * number + PNL_VALUE_OFFSET + 16 * display);
}

WORD StateWord(int kind, int number) { return static_cast<WORD>(PNL_STATE + 16 * kind + number); }

// Alarm and linkage lines of a check; the state an alarm makes.
WORD Judge(CSvrWrapper& w, int ialm, int i, int kind, WORD ist)
{
    if (ialm & ALM_STARTED) w.AlmLog(LOG_ALARMS, i, kind);
    if (ialm & ALM_LINKED) w.AlmLog(LOG_LINKAGE, i, kind);
    return (ialm & ALM_ON) ? STATE_ALARM : ist;
}

void WriteDbDevice(const ModelWriter& m, const DbFamily& f, int i, const int* ival, WORD ist)
{
    for (int c = 0; f.columns[c].name; c++) {
        m.Time(f.columns[c].time, i);
        m.Float(f.columns[c].value, i, ival[c] * f.columns[c].scale);
    }
    if (f.indValue) {
        m.Bool(f.indValue, f.indTime, i, false);
        m.Bool(f.almValue, f.almTime, i, ist != STATE_NORMAL);
    }
}

void UpdateDbFamily(CSvrWrapper& w, const DbFamily& f)
{
    RowSet rows(w.m_pDb, f.sql);
    for (int i = 0; i < 16; i++) {
        if (!Present(w, f.kind, i)) continue;
        int ival[4] = {};
        if (!rows.Ok()) {
            WriteDbDevice(QueryFailedWriter(w), f, i, ival, STATE_NO_DATA);
            continue;
        }
        int n = 0;
        for (; f.columns[n].name; n++) ival[n] = rows.Int(f.columns[n].name);
        WORD ist = rows.State();
        if (ist != STATE_NO_DATA) {
            int ialm = w.AlmChk(ival, i, f.kind, w.m_aCfgM[16 * f.kind + i]);
            if (f.engineState) ist = STATE_NORMAL;
            ist = Judge(w, ialm, i, f.kind, ist);
        }
        Panel(w, StateWord(f.kind, i), ist);
        for (int c = 0; c < n; c++) Panel(w, ValueWord(f.kind, i, c), ival[c]);
        WriteDbDevice(DeviceWriter(w, ist), f, i, ival, ist);
        rows.Next();
    }
}

void UpdateInputFamily(CSvrWrapper& w, const InputFamily& f)
{
    ModelWriter m = FamilyWriter(w);
    for (int i = 0; i < 16; i++) {
        if (!Present(w, f.kind, i)) continue;
        int ival[4] = {w.m_stDi[f.firstInput + i % 4]};
        int ialm = w.AlmChk(ival, i, f.kind, w.m_aCfgM[16 * f.kind + i]);
        Panel(w, StateWord(f.kind, i), Judge(w, ialm, i, f.kind, STATE_NORMAL));
        bool active = ival[0] != 0;
        m.Bool(f.almValue, f.almTime, i, active);
        m.Bool(f.ctlValue, f.ctlTime, i, active);
    }
}

void UpdateOutputFamily(CSvrWrapper& w, const OutputFamily& f)
{
    ModelWriter m = FamilyWriter(w);
    bool on = w.m_stDo[f.output] != 0;
    for (int g = 0; g < 4; g++)
        for (int k = 0; k < Count(w, g, f.output); k++) {
            int d = 4 * g + k;
            m.Bool(f.indValue, f.indTime, d, on);
            m.Bool(f.almValue, f.almTime, d, false);
            m.Bool(f.ctlValue, f.ctlTime, d, on);
        }
}

void WriteAirc(const ModelWriter& m, int d, int tem)
{
    m.Time(&CSvrWrapper::aair_tmpt, d);
    m.Int(&CSvrWrapper::aair_tmpv, d, tem);  // whole degrees as stored
}

void UpdateAirc(CSvrWrapper& w)
{
    RowSet rows(w.m_pDb, AIRC_SQL);
    for (int g = 0; g < 4; g++)
        for (int k = 0; k < Count(w, g, AIRC_COUNT); k++) {
            int d = 4 * g + k;
            if (!rows.Ok()) {
                WriteAirc(QueryFailedWriter(w), d, 0);
                continue;
            }
            int tem = rows.Int(SM_COL_TEM);
            int hum = rows.Int(SM_COL_HUM);
            WORD ist = rows.State();
            Panel(w, StateWord(KIND_AIRC, d), ist);
            Panel(w, ValueWord(KIND_AIRC, d, 0), tem);
            Panel(w, ValueWord(KIND_AIRC, d, 1), hum);
            WriteAirc(DeviceWriter(w, ist), d, tem);
            rows.Next();
        }
}

// The pass's serial work, in the order the pass made it.
void Replay(CSvrWrapper& w, const std::vector<PassAction>& actions)
{
    for (const PassAction& a : actions) switch (a.kind) {
        case PassAction::PANEL_WORD:
            CSerHelper::SerVarSet(w.m_aSer, a.addr, a.value);
            break;
        case PassAction::LOG_LINE:
            w.AlmLog(a.list, a.idx, a.ikind);
            break;
        case PassAction::OUTPUT:
            w.UpdDio(a.cmd, a.by);
            break;
        }
}

struct FamilyUpdate {
    const char* word;  // of the catch-all line
    void (CSvrWrapper::*update)();
};
const FamilyUpdate FAMILY_UPDATES[] = {
    {"Env", &CSvrWrapper::IedUpdEnv},     {"Img", &CSvrWrapper::IedUpdImg},
    {"Ptr", &CSvrWrapper::IedUpdPtr},     {"Pdc", &CSvrWrapper::IedUpdPdc},
    {"Body", &CSvrWrapper::IedUpdBody},   {"Smoke", &CSvrWrapper::IedUpdSmoke},
    {"L", &CSvrWrapper::IedUpdLight},     {"F", &CSvrWrapper::IedUpdFan},
    {"H", &CSvrWrapper::IedUpdHum},       {"P", &CSvrWrapper::IedUpdPump},
    {"A", &CSvrWrapper::IedUpdAir},
};

}  // namespace

void CSvrWrapper::UpdIed()
{
    if (!iedServer) return;
    DbFollow();
    m_passOut.Open();
    IedServer_lockDataModel(iedServer);
    for (const FamilyUpdate& f : FAMILY_UPDATES) {
        // One family's failure leaves the others to run.
        try {
            (this->*f.update)();
        } catch (...) {
            std::printf("!!! excption in update DataModel %s!\n", f.word);
        }
    }
    IedUpdDoor();
    IedServer_unlockDataModel(iedServer);
    Replay(*this, m_passOut.Close());
}

void CSvrWrapper::IedUpdEnv() { UpdateDbFamily(*this, ENV); }
void CSvrWrapper::IedUpdImg() { UpdateDbFamily(*this, IMG); }
void CSvrWrapper::IedUpdPtr() { UpdateDbFamily(*this, PTR); }
void CSvrWrapper::IedUpdPdc() { UpdateDbFamily(*this, PDC); }
void CSvrWrapper::IedUpdPump() { UpdateDbFamily(*this, PUMP); }
void CSvrWrapper::IedUpdBody() { UpdateInputFamily(*this, BODY); }
void CSvrWrapper::IedUpdSmoke() { UpdateInputFamily(*this, SMOKE); }
void CSvrWrapper::IedUpdLight() { UpdateOutputFamily(*this, LIGHT); }
void CSvrWrapper::IedUpdFan() { UpdateOutputFamily(*this, FAN); }
void CSvrWrapper::IedUpdHum() { UpdateOutputFamily(*this, HUM); }
void CSvrWrapper::IedUpdAir() { UpdateAirc(*this); }

// The door node keeps the values it was built with.
void CSvrWrapper::IedUpdDoor() {}
