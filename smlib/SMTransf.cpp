/*
 * Polls a transformer temperature controller with two Modbus reads and stores the result as one
 * database row with its alarm states. DataGet fills the twelve-int block m_vals, and DataUpd
 * copies that block in front of four per-temperature alarm states and hands the array to the base
 * class's store functions, so a poll comes before the store that is to show it. The tables here
 * and the enum of SMTransf.h share one order: value n, column n and m_vals[n - 1] belong together.
 */
#include "SMTransf.h"

#include <string.h>

#include "BufHelper.h"
#include "IDbBase.h"
#include "SMClasses.h"
#include "SMTables.h"

namespace {

const char kTable[] = "tbTransf";

// The leading number is the value number DataVal takes, one more than the enum entry. The limits
// 30 and 150 are in the same whole degrees that DataGet stores.
const tagSMDefRow kDefs[] = {
    {1, "TemA", "A相温度", 1, 6, 30, "A相温度低于min告警", 150, "A相温度高于max告警"},
    {2, "TemB", "B相温度", 1, 6, 30, "B相温度低于min告警", 150, "B相温度高于max告警"},
    {3, "TemC", "C相温度", 1, 6, 30, "C相温度低于min告警", 150, "C相温度高于max告警"},
    {4, "TemI", "铁心温度", 1, 6, 30, "铁心温度低于min告警", 150, "铁心温度高于max告警"},
    {5, "StSenA", "A相传感器状态", 1, 1, 0, "0-正常 1-故障", 0, ""},
    {6, "StSenB", "B相传感器状态", 1, 1, 0, "0-正常 1-故障", 0, ""},
    {7, "StSenC", "C相传感器状态", 1, 1, 0, "0-正常 1-故障", 0, ""},
    {8, "StSenI", "铁心传感器状态", 1, 1, 0, "0-正常 1-故障", 0, ""},
    {9, "StSen", "传感器状态", 1, 1, 0, "0-正常 1-故障", 0, ""},
    {10, "StWind", "风机状态", 1, 1, 0, "0-关机 1-开机", 0, ""},
    {11, "StAlm", "报警状态", 1, 1, 0, "0-正常 1-报警", 0, ""},
    {12, "StTrip", "跳闸状态", 1, 1, 0, "0-正常 1-跳闸", 0, ""},
};

// DataUpd passes its values by position, so a name moved here without its enum entry would store
// one value under another's column.
const char* const kCols[] = {SM_COL_TEMA, SM_COL_TEMB, SM_COL_TEMC, "TemI",
                             "StSenA",    "StSenB",    "StSenC",    "StSenI",
                             "StSen",     "StWind",    "StAlm",     "StTrip"};

// Over the twelve values, then the four temperatures' flags.
const tagSMBriefPart kBrief[] = {
    {"A相: %.0f℃%s", TRANSF_TEMA, 1, TRANSF_NVALS + 0},
    {",B相: %.0f℃%s", TRANSF_TEMB, 1, TRANSF_NVALS + 1},
    {",C相: %.0f℃%s", TRANSF_TEMC, 1, TRANSF_NVALS + 2},
    {",铁心: %.0f℃%s", TRANSF_TEMI, 1, TRANSF_NVALS + 3},
};

const tagSMProfile kProfile = {
    0x103, "VEK-Transf", kTable, kCols, SM_COUNT(kCols), NULL, 0,
    "变压器温控模块", "485接口...", 0x100, kDefs, SM_COUNT(kDefs), NULL, 0,
    kBrief, SM_COUNT(kBrief),
};

// Coils 0 to 3, then input registers 0 to 3; no purge, no pause.
const int kCoils = 4;
const int kReadMax = 50;
// The length is address, function and byte count, one byte that holds the four coils, and two of
// CRC: 6.
const tagMbRules kCoilRules = {0, 3 + 1 + 2, MB_CHECK_READ, false};
// Two bytes for each register: 3 + 8 + 2 = 13.
const tagMbRules kTempRules = {0, 3 + 2 * TRANSF_NTEMPS + 2, MB_CHECK_READ, false};

// Readings above this are a faulty sensor; the others are °C + 40.
const int kMaxReading = 240;
// A raw 65 is 25 °C, 0 is -40 °C, and 240, the highest reading taken, is 200 °C.
const int kReadingOffset = 40;

}  // namespace

CSMBase* NewSMTransf() { return new CSMTransf(); }

CSMTransf::CSMTransf() : CSMBase(kProfile), m_vals() {
    m_nData = TRANSF_NVALS;
    m_pData = m_vals;
}

CSMTransf::~CSMTransf() {}

// fld counts from 1, the array from 0; a number outside 1 to 12 gives -1.
intptr_t CSMTransf::DataVal(int fld) {
    return fld >= 1 && fld <= TRANSF_NVALS ? m_vals[fld - 1] : -1;
}

// A failed temperature read leaves the coils of this poll in place.
int CSMTransf::DataGet(ISerBase* port, int addr, int) {
    const unsigned char slave = static_cast<unsigned char>(addr);
    unsigned char reply[MB_RTU_MAX];
    // A failure here returns before m_vals is touched, so the values of the previous poll remain.
    if (!ModbusRead(port, slave, 1, 0, kCoils, kCoilRules, reply, kReadMax)) return 0;
    // Coil i is bit i of the first data byte: 0x05 sets StSen and StAlm and clears StWind and
    // StTrip.
    for (int i = 0; i < kCoils; i++) m_vals[TRANSF_STSEN + i] = (reply[3] >> i) & 1;

    if (!ModbusRead(port, slave, 4, 0, TRANSF_NTEMPS, kTempRules, reply, kReadMax)) return 0;
    for (int i = 0; i < TRANSF_NTEMPS; i++) {
        const int raw = CBufHelper::wdFromBuf(reply + 3 + 2 * i);
        const bool faulty = raw > kMaxReading;
        // A faulty sensor stores 0 °C, and its flag tells that apart from a real 0.
        m_vals[TRANSF_TEMA + i] = faulty ? 0 : raw - kReadingOffset;
        m_vals[TRANSF_STSENA + i] = faulty ? 1 : 0;
    }
    return 1;
}

// A NULL almBits means there is no data: the block is cleared and a row of zeros is still stored,
// marked SM_STATE_NODATA.
int CSMTransf::DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) {
    // The twelve values, then each temperature's flag: its alarm bit.
    int vals[TRANSF_NVALS + TRANSF_NTEMPS];
    int state = SM_STATE_NODATA;
    if (almBits != NULL) {
        state = SM_STATE_OK;
        for (int i = 0; i < TRANSF_NTEMPS; i++) {
            // AlmBit is asked by value number, hence the + 1. One alarmed temperature is enough to
            // put the whole row in alarm.
            vals[TRANSF_NVALS + i] = AlmBit(almBits, TRANSF_TEMA + i + 1) ? SM_STATE_ALARM
                                                                          : SM_STATE_OK;
            if (vals[TRANSF_NVALS + i] == SM_STATE_ALARM) state = SM_STATE_ALARM;
        }
    } else {
        memset(m_vals, 0, sizeof m_vals);
        for (int i = 0; i < TRANSF_NTEMPS; i++) vals[TRANSF_NVALS + i] = SM_STATE_NODATA;
    }
    // This follows both branches, so the flag wins even over the no-data state.
    if (flags & SM_UPD_ALARM) state = SM_STATE_ALARM;
    // The copy must come after the memset above, and its size stops short of the four states
    // already placed behind the values.
    memcpy(vals, m_vals, sizeof m_vals);
    sid = StoreSid(sid);
    const int snap = StoreSnap(flags, snapId);

    char brief[SM_BRIEF_SIZE];
    BriefOf(brief, sizeof brief, vals);
    // Success only when every statement that counts succeeded: the row, and
    // the history row where the history database has the table.
    int ok = StoreValues(state, snap, vals, sid, NULL, brief, false);
    // StoreValues was given NULL for the history database, so the history row is written here.
    // Here a nonzero result from InsertHistory means failure; a history database without the table
    // is no failure.
    if (his != NULL && his->TableExists(kTable) && InsertHistory(his, state, snap, vals, sid) != 0)
        ok = 0;
    return ok;
}
