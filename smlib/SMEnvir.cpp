/*
 * Polls a temperature and humidity sensor over Modbus and stores the reading as a row with alarm
 * states. DataGet picks function code, start register and value order from the record's Mode,
 * reads two registers and leaves the values in m_tem, m_hum and m_block. DataUpd then combines
 * them with the caller's alarm bits into the row and its summary text, so the poll has to come
 * first. Numbers 1 and 2 mean temperature and humidity in the definitions, the variables, DataVal
 * and the alarm bits alike.
 */
#include "SMEnvir.h"

#include <stdio.h>

#include "BufHelper.h"
#include "SMClasses.h"
#include "SMFormat.h"
#include "SMTables.h"

const char* const kEnvirCols[] = {SM_COL_TEM, SM_COL_HUM, "iTem", "iHum"};
const int kEnvirNCols = SM_COUNT(kEnvirCols);

namespace {

const tagSMDefRow kDefs[] = {
    {1, "Tem", "温度值", 10, 6, 300, "最小值|允许最低温度,低于此值告警", 380,
     "最大值|允许最高温度,超过此值告警"},
    {2, "Hum", "湿度值", 10, 6, 350, "最小值|允许最低湿度,低于此值告警", 780,
     "最大值|允许最高湿度,超过此值告警"},
};

const tagSMVar kVars[] = {
    {".温度", 1, 1}, {".Tem", 1, 1}, {".湿度", 2, 1}, {".Hum", 2, 1},
};

// Over Tem, Hum, iTem, iHum.
const tagSMBriefPart kBrief[] = {
    {"温度:%.1f %s", 0, 0.1, 2},
    {",湿度:%.1f %s", 1, 0.1, 3},
};

const tagSMProfile kProfile = {
    0x500, "VEK-TH485", SM_TB_ENVIR, kEnvirCols, SM_COUNT(kEnvirCols), NULL, 0,
    "温湿度", "485接口,量程...", 0x500, kDefs, SM_COUNT(kDefs), kVars, SM_COUNT(kVars),
    kBrief, SM_COUNT(kBrief),
};

// Register maps by the record's Mode; Modes beyond the table read like 2.
struct tagEnvirMap {
    unsigned char fc;
    unsigned short reg;
    bool temFirst;  // the first register holds the temperature
};
// Indexed by Mode: Mode 4 uses function code 3 on registers 1 and 2, temperature first.
const tagEnvirMap kMaps[] = {
    {3, 0, false}, {4, 0, true}, {3, 0, true}, {4, 0, false}, {3, 1, true},
};
const tagEnvirMap kOtherMap = {3, 0, true};

const int kReplyLen = 9;      // address, fc, byte count, two registers, CRC
const int kDefaultWaitMs = 100;

}  // namespace

CSMBase* NewSMEnvir() { return new CSMEnvir(); }

CSMEnvir::CSMEnvir() : CSMBase(kProfile), m_tem(0), m_hum(0), m_block() {
    m_nData = 4;
    m_pData = m_block;
}

CSMEnvir::~CSMEnvir() {}

intptr_t CSMEnvir::DataVal(int fld) {
    if (fld == 1) return m_tem;
    if (fld == 2) return m_hum;
    return -1;
}

int CSMEnvir::DataGet(ISerBase* port, int addr, int waitMs) {
    const int mode = m_pItem != NULL ? m_pItem->Mode : 0;
    const tagEnvirMap& map = mode >= 0 && mode < SM_COUNT(kMaps) ? kMaps[mode] : kOtherMap;
    // A wait of 4 ms or less is replaced by 100 ms.
    const tagMbRules rules = {waitMs > 4 ? waitMs : kDefaultWaitMs, kReplyLen, MB_CHECK_READ,
                              true};
    unsigned char reply[MB_RTU_MAX];
    if (!ModbusRead(port, static_cast<unsigned char>(addr), map.fc, map.reg, 2, rules, reply,
                    kReplyLen))
        return 0;

    // The data starts at byte 3, after address, function code and byte count.
    const int first = CBufHelper::wdFromBuf(reply + 3);
    const int second = CBufHelper::wdFromBuf(reply + 5);
    m_tem = static_cast<unsigned short>(map.temFirst ? first : second);
    m_hum = static_cast<unsigned short>(map.temFirst ? second : first);
    CBufHelper::wdToBuf(m_block, m_tem);
    CBufHelper::wdToBuf(m_block + 2, m_hum);
    if (m_pItem != NULL) printf("[A%02d] SMEnvir: t=%d  h=%d \r\n", m_pItem->Addr, m_tem, m_hum);
    return 1;
}

int CSMEnvir::DataUpd(int flags, int* almBits, int*, int sid, IDbBase* his) {
    int state = StoreState(flags, almBits);
    // Without alarm bits the row keeps these zeros and no-data states. The order has to match
    // kEnvirCols, and kBrief indexes it too.
    int vals[4] = {0, 0, SM_STATE_NODATA, SM_STATE_NODATA};  // Tem, Hum, iTem, iHum
    if (almBits != NULL) {
        vals[0] = m_tem;
        vals[1] = m_hum;
        vals[2] = AlmBit(almBits, 1) ? SM_STATE_ALARM : SM_STATE_OK;
        vals[3] = AlmBit(almBits, 2) ? SM_STATE_ALARM : SM_STATE_OK;
        if (vals[2] || vals[3]) state = SM_STATE_ALARM;
    }
    char brief[SM_BRIEF_SIZE];
    BriefOf(brief, sizeof brief, vals);
    return StoreValues(state, 0, vals, StoreSid(sid), his, brief);
}
