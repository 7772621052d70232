// Building the IEC 61850 model and server of the room.
#include <cstdio>

#include "SvrWrapper.h"

namespace {

// Builds the room's IEC 61850 data model in memory and creates the server over it, without
// starting it. IedInit goes strictly top down: device and LLN0, then the two empty data sets, then
// the family builders that fill them, then the report and GOOSE blocks that refer to them. The
// server comes after the whole model, and the control handlers last because they need both the
// server and the objects left by the builders.
const char IED_NAME[] = "ANIED";
const char LD_NAME[] = "MONT";
const char* const LLN0_DATA_OBJECTS[] = {"Beh", "Health", "Mod"};
const char DS_MEASURE[] = "dsMeasure";
const char DS_STATE[] = "dsState";

struct ReportBlock {
    const char* name;
    const char* dataSet;
};
// All unbuffered, whatever the names of the last six say: clients rely on
// these names as they stand.
const ReportBlock REPORT_BLOCKS[] = {
    {"urcbMeasure01", DS_MEASURE}, {"urcbMeasure02", DS_MEASURE}, {"urcbMeasure03", DS_MEASURE},
    {"urcbMeasure04", DS_MEASURE}, {"urcbMeasure05", DS_MEASURE}, {"urcbMeasure06", DS_MEASURE},
    {"urcbMeasure07", DS_MEASURE}, {"urcbMeasure08", DS_MEASURE}, {"brcbState01", DS_STATE},
    {"brcbState02", DS_STATE},     {"brcbState03", DS_STATE},     {"brcbState04", DS_STATE},
    {"brcbState05", DS_STATE},     {"brcbState06", DS_STATE},
};
const uint32_t RCB_CONF_REV = 1;
// No integrity bit here, which agrees with the zero integrity period below: reports come from
// changes, updates and general interrogation.
const uint8_t RCB_TRG_OPS = TRG_OPT_DATA_CHANGED | TRG_OPT_DATA_UPDATE | TRG_OPT_GI;
const uint8_t RCB_OPTIONS = RPT_OPT_SEQ_NUM | RPT_OPT_TIME_STAMP | RPT_OPT_REASON_FOR_INCLUSION |
                            RPT_OPT_DATA_SET | RPT_OPT_DATA_REFERENCE | RPT_OPT_BUFFER_OVERFLOW |
                            RPT_OPT_ENTRY_ID | RPT_OPT_CONF_REV;
// Changes that fall within 50 ms of the first are gathered into one report.
const uint32_t RCB_BUF_TIME_MS = 50;
const uint32_t RCB_INTEGRITY_MS = 0;

// "events" is not a data set of the model; GOOSE publishing needs a client
// to provide it before the block can be enabled.
const char GSE_NAME[] = "gse01";
const char GSE_APP_ID[] = "urcbMeasure01";
const char GSE_DATA_SET[] = "events";
const int GSE_MIN_TIME_MS = 200;
const int GSE_MAX_TIME_MS = 3000;

const char VENDOR[] = "QuarixTech";
const char MODEL[] = "QX-VRT8";
const char REVISION[] = "1.1.0";

}  // namespace

void CSvrWrapper::IedInit()
{
    // The guard keeps lists that are already set up from being initialised again.
    if (!m_lstOk) LstInit();
    m_iedModel = IedModel_create(IED_NAME);
    m_lDevice = LogicalDevice_create(LD_NAME, m_iedModel);
    LogicalNode* lln0 = LogicalNode_create("LLN0", m_lDevice);
    for (int i = 0; i < 3; i++)
        m_lln0DataObj[i] = CDC_ENS_create(LLN0_DATA_OBJECTS[i], reinterpret_cast<ModelNode*>(lln0), 0);
    SettingGroupControlBlock_create(lln0, 1, 1);
    // Must exist before the builders run, since each node adds its own members to them.
    m_dsMeasure = DataSet_create(DS_MEASURE, lln0);
    m_dsState = DataSet_create(DS_STATE, lln0);

    IedModelEnv();
    IedModelImg();
    IedModelPtr();
    IedModelPdc();
    IedModelBody();
    IedModelSmoke();
    IedModelLight();
    IedModelFan();
    IedModelHum();
    IedModelPump();
    IedModelAir();
    IedModelDoor();

    std::puts("IedInit report...");
    for (const ReportBlock& r : REPORT_BLOCKS)
        ReportControlBlock_create(r.name, lln0, r.name, false, r.dataSet, RCB_CONF_REV, RCB_TRG_OPS,
                                  RCB_OPTIONS, RCB_BUF_TIME_MS, RCB_INTEGRITY_MS);
    GSEControlBlock_create(GSE_NAME, lln0, GSE_APP_ID, GSE_DATA_SET, 1, false, GSE_MIN_TIME_MS,
                           GSE_MAX_TIME_MS);

    std::puts("IedInit server...");
    // The server derives its MMS view from the model here, so nodes added later would not be
    // visible to clients.
    iedServer = IedServer_create(m_iedModel);

    std::puts("IedInit control...");
    // A pointer is null when the configuration has no device of that kind. The object is also
    // passed as the handler's parameter, so one handler can tell the three apart.
    for (DataObject* ctrl : {_ctrlLight, _ctrlFan, _ctrlHum})
        if (ctrl) IedServer_setControlHandler(iedServer, ctrl, controlHandlerForBinaryOutput, ctrl);

    std::puts("IedInit mms...");
    MmsServer mms = IedServer_getMmsServer(iedServer);
    std::puts("IedInit indent...");
    MmsServer_setServerIdentity(mms, VENDOR, MODEL, REVISION);
    // IedStart does nothing until this is set.
    m_iedInited = true;
    std::puts("IedInit ok!");
}
