/*
 * Reads temperature and humidity from an air-conditioning controller and stores them in the table
 * of the environment sensors. DataGet keeps each reading twice, as numbers for DataVal and DataUpd
 * and as bytes in m_block. The order differs by place: humidity comes first on the wire and in the
 * value numbers, temperature first in the block and in the row.
 */
#include "SMAircKtc.h"

#include <string.h>

#include "BufHelper.h"
#include "ISerBase.h"
#include "SMClasses.h"
#include "SMEnvir.h"
#include "SMFormat.h"
#include "SMTables.h"

namespace {

const tagSMDefRow kDefs[] = {
    {1, "StatusV", "湿度", 10, 1, 0, "环境湿度值", 0, ""},
    {2, "ExceptV", "温度", 10, 1, 0, "环境温度值", 0, ""},
};

// Only these columns of the sensors' table; iTem and iHum stay unwritten.
const char* const kCols[] = {SM_COL_TEM, SM_COL_HUM};

const tagSMVar kVars[] = {
    {".温度", 2, 1}, {".Tem", 2, 1}, {".湿度", 1, 1}, {".Hum", 1, 1},
};

// Over Tem, Hum.
const tagSMBriefPart kBrief[] = {
    {"温度:%.1f ", 0, 0.1, SM_NO_STATE},
    {",湿度:%.1f ", 1, 0.1, SM_NO_STATE},
};

const tagSMProfile kProfile = {
    0x704, "QX-AIRCKTC", SM_TB_ENVIR, kEnvirCols, kEnvirNCols, kCols, SM_COUNT(kCols),
    "空调控制", "485接口...", 0x704, kDefs, SM_COUNT(kDefs), kVars, SM_COUNT(kVars),
    kBrief, SM_COUNT(kBrief),
};

const int kReplyLen = 9;  // address, fc, byte count, two registers, CRC
// A shorter wait is passed on as 0: 50 becomes 0, while 51 stays 51.
const int kMinWaitMs = 51;

}  // namespace

CSMBase* NewSMAircKtc() { return new CSMAircKtc(); }

CSMAircKtc::CSMAircKtc() : CSMBase(kProfile), m_block(), m_tem(0), m_hum(0) {
    m_nData = 2;
    m_pData = m_block;
}

CSMAircKtc::~CSMAircKtc() {}

intptr_t CSMAircKtc::DataVal(int fld) {
    if (fld == 1) return m_hum;
    if (fld == 2) return m_tem;
    return -1;
}

int CSMAircKtc::DataGet(ISerBase* port, int addr, int waitMs) {
    const tagMbRules rules = {waitMs >= kMinWaitMs ? waitMs : 0, kReplyLen, MB_CHECK_READ, false};
    unsigned char reply[MB_RTU_MAX];
    // On failure the previous reading stays in place, in the members as well as in the block.
    if (!ModbusRead(port, static_cast<unsigned char>(addr), 3, 0, 2, rules, reply, kReplyLen))
        return 0;
    m_hum = static_cast<unsigned short>(CBufHelper::wdFromBuf(reply + 3));
    m_tem = static_cast<unsigned short>(CBufHelper::wdFromBuf(reply + 5));
    CBufHelper::wdToBuf(m_block, m_tem);
    CBufHelper::wdToBuf(m_block + 2, m_hum);
    return 1;
}

int CSMAircKtc::DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) {
    const int state = StoreState(flags, almBits);
    // A failed poll keeps the last reading in the row; State 2 marks it stale.
    if (almBits == NULL) memset(m_block, 0, sizeof m_block);
    // Must follow the order of kCols, and kBrief picks its values by index from here: a raw 256 at
    // index 0 prints as 25.6.
    const int vals[] = {m_tem, m_hum};

    char brief[SM_BRIEF_SIZE];
    BriefOf(brief, sizeof brief, vals);
    return StoreValues(state, StoreSnap(flags, snapId), vals, StoreSid(sid), his, brief);
}

// No command is sent; the result just tells whether the port is open.
int CSMAircKtc::DoFunc(ISerBase* port, int, int, void*, int) {
    return port != NULL && port->IsOpen() ? 1 : 0;
}
