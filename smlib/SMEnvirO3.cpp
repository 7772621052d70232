/*
 * Polls a one-value gas sensor with a single Modbus read of function 3 and turns the answer into a
 * stored record with a brief text. DataGet chooses the register by the item's Mode and leaves the
 * result in m_o3 (scaled) and m_block (raw bytes). DataVal and DataUpd then work from m_o3 without
 * touching the port. A failed poll returns 0 and leaves both fields as the last good poll set
 * them.
 */
#include "SMEnvirO3.h"

#include <stdio.h>

#include "BufHelper.h"
#include "ISerBase.h"
#include "SMClasses.h"
#include "SMFormat.h"
#include "SMTables.h"

namespace {

const tagSMDefRow kDefs[] = {
    {1, "O3", "气体浓度", 100, 10, 0, "最小值,低于此值告警", 800, "最大值,超过此值告警"},
};

const char* const kCols[] = {SM_COL_O3, "iO3"};

const tagSMVar kVars[] = {{".O3", 1, 0}};

// Over O3, iO3.
const tagSMBriefPart kBrief[] = {{"气体浓度:%1.2f ppm%s", 0, 0.01, 1}};

const tagSMProfile kProfile = {
    0x50B, "VEK-O3", SM_TB_ENVIR_O3, kCols, SM_COUNT(kCols), NULL, 0,
    "臭氧O3", "485接口,量程...", 0x500, kDefs, SM_COUNT(kDefs), kVars, SM_COUNT(kVars),
    kBrief, SM_COUNT(kBrief),
};

const int kReplyMax = 120;
// Address, function, two value bytes, CRC: the sensor may leave out the
// byte count, and then the value starts at offset 2. So the byte count is
// not checked.
const int kBareReplyLen = 6;
const int kDefaultWaitMs = 500;

}  // namespace

CSMBase* NewSMEnvirO3() { return new CSMEnvirO3(); }

CSMEnvirO3::CSMEnvirO3() : CSMBase(kProfile), m_o3(0), m_block() {
    m_nData = 1;
    m_pData = m_block;
}

CSMEnvirO3::~CSMEnvirO3() {}

intptr_t CSMEnvirO3::DataVal(int fld) { return fld == 1 ? m_o3 : -1; }

int CSMEnvirO3::DataGet(ISerBase* port, int addr, int waitMs) {
    const int mode = m_pItem != NULL ? m_pItem->Mode : 0;
    const unsigned char bus = static_cast<unsigned char>(addr);
    // Mode 0 reads one register at 0x224; other modes read two from register 5, of which the first
    // is used.
    const int len = mode == 0 ? ModBusCmd(bus, 3, 0x224, 1) : ModBusCmd(bus, 3, 5, 2);
    // A wait of 100 ms or less, 0 included, becomes 500 ms; 101 is taken as given.
    const tagMbRules rules = {waitMs > 100 ? waitMs : kDefaultWaitMs, kBareReplyLen,
                              MB_CHECK_ANSWER, true};
    unsigned char reply[kReplyMax];
    MbVerdict why;
    const int r = ModbusExchange(port, len, rules, reply, kReplyMax, &why);
    if (why == MB_NO_PORT || why == MB_WRITE_FAILED) return 0;
    printf("DataGet CO2 \n\r");
    if (r == 0) return 0;

    const unsigned char* value = reply + (r == kBareReplyLen ? 2 : 3);
    m_block[0] = value[0];
    m_block[1] = value[1];
    const int raw = CBufHelper::wdFromBuf(value);
    // Under Mode 1 a register of 123 becomes 1230, which the brief's factor 0.01 shows as 12.30
    // ppm.
    m_o3 = static_cast<unsigned short>(mode == 1 ? raw * 10 : raw);
    printf("DataGet CO2 33\n\r");
    return 1;
}

int CSMEnvirO3::DataUpd(int flags, int* almBits, int*, int sid, IDbBase* his) {
    const int state = StoreState(flags, almBits);
    int vals[2] = {0, SM_STATE_NODATA};  // O3, iO3
    if (almBits != NULL) {
        vals[0] = m_o3;
        vals[1] = AlmBit(almBits, 1) ? SM_STATE_ALARM : SM_STATE_OK;
    }
    char brief[SM_BRIEF_SIZE];
    BriefOf(brief, sizeof brief, vals);
    // An alarm on the value itself overrides whatever state StoreState chose.
    return StoreValues(vals[1] == SM_STATE_ALARM ? SM_STATE_ALARM : state, 0, vals,
                       StoreSid(sid), his, brief);
}
