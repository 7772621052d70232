/*
 * Reads the temperatures and status flags of a dry-type transformer's controller over Modbus and
 * stores them as a row with alarm states. The record's Mode selects a map of one or two
 * transactions; DataGet sends them in turn, and DecodeStep sorts the registers and status bits of
 * each reply into fixed slots of m_vals. DataVal and DataUpd work from those slots, so neither
 * depends on where a Mode keeps its registers. DataUpd without alarm bits clears the slots.
 */
#include "SMEnvirBWDK3208E.h"

#include <string.h>

#include "BufHelper.h"
#include "ISerBase.h"
#include "SMClasses.h"
#include "SMFormat.h"
#include "SMTables.h"

namespace {

const tagSMDefRow kDefs[] = {
    {1, "TemA", "A相温度值", 10, 10, 300, "最小值|允许最低温度,低于此值告警", 380,
     "最大值|允许最高温度,超过此值告警"},
    {2, "TemB", "B相湿度值", 10, 10, 350, "最小值|允许最低湿度,低于此值告警", 780,
     "最大值|允许最高湿度,超过此值告警"},
    {3, "TemC", "C相湿度值", 10, 10, 350, "最小值|允许最低湿度,低于此值告警", 780,
     "最大值|允许最高湿度,超过此值告警"},
    {4, "iSw", "下位机已经跳闸", 1, 0, 0, "0-否, 1-是", 0, ""},
    {5, "iErr", "下位机发生故障", 1, 0, 0, "0-否, 1-是", 0, ""},
    {6, "iTh", "下位机已经超温", 1, 0, 0, "0-否, 1-是", 0, ""},
    {7, "iFan", "下位机已经启动风机", 1, 0, 0, "0-否, 1-是", 0, ""},
    {8, "TemH", "历史最大湿度值", 10, 10, 350, "最小值|允许最低湿度,低于此值告警", 780,
     "最大值|允许最高湿度,超过此值告警"},
};

const char* const kCols[] = {SM_COL_TEMA, SM_COL_TEMB, SM_COL_TEMC, "TemH", "iTemA", "iTemB",
                             "iTemC",     "iTemH",     "iSw",       "iErr", "iTh",   "iFan"};

const tagSMVar kVars[] = {
    {".温度A", 1, 1}, {".TemA", 1, 1}, {".湿度B", 2, 1},
    {".TemB", 2, 1},  {".湿度C", 3, 1}, {".TemC", 3, 1},
};

// Over the row's values: TemA, TemB, TemC, TemH, iTemA .. iTemH, ...;
// Mode 7 shows no TemC.
const tagSMBriefPart kBrief[] = {
    {"温度A:%.1f %s", 0, 0.1, 4},
    {", 温度B:%.1f %s", 1, 0.1, 5},
    {", 温度C:%.1f %s", 2, 0.1, 6},
};
const int kMode7BriefParts = 2;

const tagSMProfile kProfile = {
    0x50C, "VEK-BWDK3208E", SM_TB_ENVIR_BWDK, kCols, SM_COUNT(kCols), NULL, 0,
    "干式变压器电子温湿度", "485接口,量程...", 0x500, kDefs, SM_COUNT(kDefs), kVars,
    SM_COUNT(kVars), kBrief, SM_COUNT(kBrief),
};

// Value number n (1..8) lives at this index of the value block.
const int kSlotOfValue[] = {-1,       BWDK_TEMA, BWDK_TEMB, BWDK_TEMC, BWDK_ISW,
                            BWDK_IERR, BWDK_ITH,  BWDK_IFAN, BWDK_TEMH};
const int kValueOfTemH = 8;

const int NONE = -1;

// How a transaction's registers become temperatures.
enum RegDecode {
    REG_PLAIN,    // regSlot[k] takes register k as it came
    REG_CELSIUS,  // whole degrees from 40 up: (register - 40) x 10, out of range 0
    REG_FILL,     // non-zero registers fill TemA, TemB, TemC, TemH in turn
};

// One bit of a status byte or word: value slot |= bit << shift.
struct tagBwdkBit {
    signed char bit;
    signed char slot;
    signed char shift;
};

struct tagBwdkStep {
    unsigned char fc;
    unsigned short reg;
    unsigned short count;
    // Can be less than what was asked for: eight coils arrive in one byte, and Mode 6 requests six
    // registers but uses 10 bytes.
    int dataBytes;           // data bytes taken from offset 3 on
    RegDecode decode;
    signed char regSlot[6];  // REG_PLAIN: slot of register k, NONE to skip
    bool statusByte;         // status bits from byte 3, else from the word at 3
    int nBits;
    // Two entries may name the same slot with different shifts, to build a number from two bits.
    tagBwdkBit bits[5];      // the slots listed start at 0
    bool clearTemH;
};

struct tagBwdkMap {
    int mode;
    tagBwdkStep steps[2];
    int nSteps;
};

#define NO_REGS {NONE, NONE, NONE, NONE, NONE, NONE}
#define NO_BITS 0, {}

// In Mode 6 byte 3, the high half of register 0, carries the status bits, so regSlot starts with
// NONE and the temperatures begin at register 1.
const tagBwdkMap kMaps[] = {
    {2,
     {{1, 0, 4, 1, REG_PLAIN, NO_REGS, true,
       4, {{0, BWDK_IERR, 0}, {1, BWDK_IFAN, 0}, {2, BWDK_ITH, 0}, {3, BWDK_ISW, 0}}, false},
      {4, 0, 4, 8, REG_CELSIUS, {BWDK_TEMA, BWDK_TEMB, BWDK_TEMC, BWDK_TEMH, NONE, NONE}, false,
       NO_BITS, false}},
     2},
    {3,
     {{3, 0, 3, 6, REG_PLAIN, {BWDK_TEMA, BWDK_TEMB, BWDK_TEMC, NONE, NONE, NONE}, false, NO_BITS,
       true},
      {4, 0, 1, 2, REG_PLAIN, NO_REGS, false,
       4, {{0, BWDK_IFAN, 0}, {1, BWDK_ISW, 0}, {2, BWDK_ITH, 0}, {3, BWDK_IERR, 0}}, false}},
     2},
    {4,
     {{3, 0, 4, 8, REG_PLAIN, {BWDK_TEMA, BWDK_TEMB, BWDK_TEMC, BWDK_TEMH, NONE, NONE}, false,
       NO_BITS, false},
      // Over-temperature in two bits (0 to 3), fault one bit higher.
      {4, 0, 1, 2, REG_PLAIN, NO_REGS, false,
       5, {{0, BWDK_IFAN, 0}, {1, BWDK_ISW, 0}, {2, BWDK_ITH, 0}, {3, BWDK_ITH, 1}, {4, BWDK_IERR, 0}},
       false}},
     2},
    {5,
     {{1, 0, 8, 1, REG_PLAIN, NO_REGS, true,
       4, {{0, BWDK_IFAN, 0}, {1, BWDK_IERR, 0}, {4, BWDK_ITH, 0}, {5, BWDK_ISW, 0}}, false},
      {4, 0, 4, 8, REG_PLAIN, {BWDK_TEMA, BWDK_TEMB, BWDK_TEMC, BWDK_TEMH, NONE, NONE}, false,
       NO_BITS, false}},
     2},
    {6,
     {{3, 0, 6, 10, REG_PLAIN, {NONE, BWDK_TEMH, BWDK_TEMA, BWDK_TEMB, BWDK_TEMC, NONE}, true,
       4, {{0, BWDK_IFAN, 0}, {1, BWDK_ITH, 0}, {2, BWDK_IERR, 0}, {3, BWDK_ISW, 0}}, false}},
     1},
    {7, {{3, 1133, 6, 12, REG_FILL, NO_REGS, false, NO_BITS, false}}, 1},
    {8,
     {{3, 1501, 3, 6, REG_PLAIN, {BWDK_TEMA, BWDK_TEMB, BWDK_TEMC, NONE, NONE, NONE}, false,
       NO_BITS, false}},
     1},
};

// Modes 0, 1 and any other.
const tagBwdkMap kDefaultMap = {
    0,
    {{3, 0, 5, 10, REG_PLAIN, {NONE, BWDK_TEMA, BWDK_TEMB, BWDK_TEMC, BWDK_TEMH, NONE}, false,
      4, {{0, BWDK_IFAN, 0}, {2, BWDK_ITH, 0}, {4, BWDK_IERR, 0}, {6, BWDK_ISW, 0}}, false}},
    1,
};

const int kMinWaitMs = 50;
const int kFillInvalid = 0x7FF8;  // registers above it hold no reading

const tagBwdkMap& MapOf(int mode) {
    for (const tagBwdkMap& map : kMaps)
        if (map.mode == mode) return map;
    return kDefaultMap;
}

// The result is in tenths, so 65 gives 250 and 240 gives 2000, while 39 and 241 give 0. Register
// 40 gives 0 as well, so a 0 does not show whether the input was in range.
unsigned short Celsius(int reg) {
    return static_cast<unsigned short>(reg <= 39 || reg > 240 ? 0 : (reg - 40) * 10);
}

void DecodeBits(const tagBwdkBit* bits, int n, unsigned status, unsigned short* vals) {
    // Clearing drops the flags of the last poll. It needs a loop of its own: done inside the
    // second, it would wipe a bit already merged when two entries share a slot. In Mode 4 a status
    // of 0x0C has bits 2 and 3 set, and BWDK_ITH becomes 1 | 2 = 3.
    for (int i = 0; i < n; i++) vals[bits[i].slot] = 0;
    for (int i = 0; i < n; i++)
        vals[bits[i].slot] |= static_cast<unsigned short>(((status >> bits[i].bit) & 1u)
                                                          << bits[i].shift);
}

void DecodeStep(const tagBwdkStep& step, const unsigned char* reply,
                unsigned short* vals) {
    const unsigned char* data = reply + 3;
    // A single data byte makes 0 registers, so a coil reply skips both loops and only its status
    // bits are decoded.
    const int nRegs = step.dataBytes / 2;
    if (step.decode == REG_FILL) {
        static const int kFill[] = {BWDK_TEMA, BWDK_TEMB, BWDK_TEMC, BWDK_TEMH};
        int filled = 0;
        for (int k = 0; k < nRegs && filled < 4; k++) {
            const int reg = CBufHelper::wdFromBuf(data + 2 * k);
            // Skipped registers do not use up a slot: 0, 300, 0x7FFF, 310 put 300 in TemA and 310
            // in TemB.
            if (reg != 0 && reg <= kFillInvalid) vals[kFill[filled++]] = static_cast<unsigned short>(reg);
        }
    } else {
        for (int k = 0; k < nRegs && k < 6; k++) {
            if (step.regSlot[k] == NONE) continue;
            const int reg = CBufHelper::wdFromBuf(data + 2 * k);
            vals[step.regSlot[k]] =
                step.decode == REG_CELSIUS ? Celsius(reg) : static_cast<unsigned short>(reg);
        }
    }
    // Mode 3 reads just three temperatures, so its TemH is set to 0 here.
    if (step.clearTemH) vals[BWDK_TEMH] = 0;

    // Steps without bit entries fetch this value too, but DecodeBits then does nothing with it.
    const unsigned status = step.statusByte ? data[0] : CBufHelper::wdFromBuf(data);
    DecodeBits(step.bits, step.nBits, status, vals);
}

}  // namespace

CSMBase* NewSMEnvirBWDK3208E() { return new CSMEnvirBWDK3208E(); }

CSMEnvirBWDK3208E::CSMEnvirBWDK3208E() : CSMBase(kProfile), m_vals() {
    m_nData = 8;
    m_pData = m_vals;
}

CSMEnvirBWDK3208E::~CSMEnvirBWDK3208E() {}

intptr_t CSMEnvirBWDK3208E::DataVal(int fld) {
    if (fld < 1 || fld > BWDK_NVALS) return -1;
    // fld counts from 1, so entry 0 of kSlotOfValue is not reached. The table needs an entry for
    // each number up to BWDK_NVALS.
    return m_vals[kSlotOfValue[fld]];
}

int CSMEnvirBWDK3208E::DataGet(ISerBase* port, int addr, int waitMs) {
    const tagBwdkMap& map = MapOf(m_pItem != NULL ? m_pItem->Mode : 0);
    for (int i = 0; i < map.nSteps; i++) {
        const tagBwdkStep& step = map.steps[i];
        // Decode only bytes that arrived ahead of the CRC; purge before the
        // first request of the poll.
        const tagMbRules rules = {waitMs > kMinWaitMs ? waitMs : kMinWaitMs,
                                  3 + step.dataBytes + 2, MB_CHECK_READ, i == 0};
        unsigned char reply[MB_RTU_MAX];
        // Address, function code, byte count and CRC add 5 bytes to the two per register. For
        // coils this allows more than the reply takes: 13 for the four coils of Mode 2, whose
        // reply has 6.
        const int max = 2 * step.count + 5;
        if (!ModbusRead(port, static_cast<unsigned char>(addr), step.fc, step.reg, step.count,
                        rules, reply, max < MB_RTU_MAX ? max : MB_RTU_MAX))
            return 0;
        DecodeStep(step, reply, m_vals);
    }
    return 1;
}

int CSMEnvirBWDK3208E::DataUpd(int flags, int* almBits, int*, int sid, IDbBase* his) {
    int state = StoreState(flags, almBits);
    int iTem[4] = {SM_STATE_NODATA, SM_STATE_NODATA, SM_STATE_NODATA, SM_STATE_NODATA};
    if (almBits != NULL) {
        for (int i = 0; i < 3; i++) {
            // Alarm bits go by the item numbers of kDefs, 1 to 3 for TemA to TemC; one of them in
            // alarm is enough to put the whole device in alarm.
            iTem[i] = AlmBit(almBits, i + 1) ? SM_STATE_ALARM : SM_STATE_OK;
            if (iTem[i] == SM_STATE_ALARM) state = SM_STATE_ALARM;
        }
        // The fourth temperature is shown but does not put the device in alarm.
        iTem[3] = AlmBit(almBits, kValueOfTemH) ? SM_STATE_ALARM : SM_STATE_OK;
    } else {
        // Values left from an earlier poll must not go into a row marked as having no data.
        // DataVal returns these zeros as well until the next poll.
        memset(m_vals, 0, sizeof m_vals);
    }
    // Twelve values in the order of kCols. kBrief points into the same array, at 0 to 2 for the
    // temperatures and 4 to 6 for their states, so a column inserted before those moves its
    // indexes.
    const int vals[] = {m_vals[BWDK_TEMA], m_vals[BWDK_TEMB], m_vals[BWDK_TEMC],
                        m_vals[BWDK_TEMH], iTem[0],          iTem[1],
                        iTem[2],           iTem[3],          m_vals[BWDK_ISW],
                        m_vals[BWDK_IERR], m_vals[BWDK_ITH], m_vals[BWDK_IFAN]};

    char brief[SM_BRIEF_SIZE];
    const bool noTemC = m_pItem != NULL && m_pItem->Mode == 7;
    // Mode 7 prints the first two parts only; values of 253 and 261 appear as 25.3 and 26.1, each
    // followed by its state.
    SMBriefText(brief, sizeof brief, kBrief, noTemC ? kMode7BriefParts : SM_COUNT(kBrief), vals);
    return StoreValues(state, 0, vals, StoreSid(sid), his, brief);
}
