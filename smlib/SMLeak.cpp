/*
 * Polls leak detectors through four register maps and reduces their replies to one record, m_vals.
 * DataGet resets the record and chooses Map0 to Map3 by the item's Mode; a map fills it reply by
 * reply and returns 0 at the first failed read, so earlier values of that poll remain. DataVal
 * hands out single values, and DataUpd corrects the record, words the brief and stores both.
 * DoFunc stands apart from the poll and writes one register on request.
 */
#include "SMLeak.h"

#include <stdio.h>
#include <string.h>

#include "BufHelper.h"
#include "ISerBase.h"
#include "ModbusFrames.h"
#include "SMClasses.h"
#include "SMFormat.h"

namespace {

// The leading numbers are DataVal's value numbers, so status is 2 and the two wire pairs are 3 and
// 4.
const tagSMDefRow kDefs[] = {
    {2, "status", "泄漏状态值", 1, 1, 0, "1泄漏状态", 0, ""},
    {3, "LineRB", "红黑线断线值", 1, 1, 0, "1红黑线断", 0, ""},
    {4, "LineYG", "黄绿线断线值", 1, 1, 0, "1黄绿线断", 0, ""},
};

// The order must match the vals array in DataUpd; the eighth value, extra, has no column.
const char* const kCols[] = {"Kind", "Status", "LineRB", "LineYG", "Locate", "Lmd", "Cable"};

// The position in tenths here, while the status text divides by 13.
const tagSMVar kVars[] = {{".位置", 5, 1}, {".Locate", 5, 1}};

const tagSMProfile kProfile = {
    0x600, "VEK-LEAK", "tbLeak", kCols, SM_COUNT(kCols), NULL, 0,
    "漏水检测", "485接口...", 0x600, kDefs, SM_COUNT(kDefs), kVars, SM_COUNT(kVars), NULL, 0,
};

const int kMap2WaitMs = 200;
// Map 0 believes the byte count as far as bytes arrived; the other maps take
// a reply whose CRC covers all it holds.
const unsigned kByCount = MB_CHECK_FRAME;
const unsigned kByLength = MB_CHECK_CRC;
// A write is confirmed by the slave's own answer to function 6: an
// exception reply, CRC intact, is a refusal, not an echo.
const unsigned kEcho = MB_CHECK_ANSWER;
const int kEchoNeed = 4;
const int kEchoMax = 20;
const int kProgramMax = 50;
// Registers above this say the wire pair is open.
const int kBrokenAbove = 4095;
const int kMaxLocate = 999;
const int kMaxStoredLocate = 1000;

// A driver without an item acts as map 0.
int ModeOf(const tagSMItem* item) { return item != NULL ? item->Mode : 0; }

// The register at index i of a read reply.
int Reg(const unsigned char* reply, int i) { return CBufHelper::wdFromBuf(reply + 3 + 2 * i); }

// Position registers of maps 1 and 3 count 1.3 units each.
int Scaled13(int reg) { return reg * 13 / 10; }

}  // namespace

CSMBase* NewSMLeak() { return new CSMLeak(); }

CSMLeak::CSMLeak() : CSMBase(kProfile), m_vals() {
    m_nData = 8;
    m_pData = &m_vals;
}

CSMLeak::~CSMLeak() {}

intptr_t CSMLeak::DataVal(int fld) {
    switch (fld) {
    case 1: return m_vals.kind;
    case 2: return m_vals.status;
    case 3: return m_vals.lineRB;
    case 4: return m_vals.lineYG;
    case 5: return m_vals.locate;
    case 6: return m_vals.lmd;
    case 7: return m_vals.cable;
    case 8: return m_vals.extra;
    }
    return -1;
}

int CSMLeak::ModBusCmdN(unsigned char addr, unsigned char fc, unsigned short reg,
                        unsigned short count, const unsigned char* data) {
    // data must hold two bytes for each register, which the callers here fill high byte first.
    return MbCmdUncounted(m_cmd, sizeof m_cmd, addr, fc, reg, count, data, 2 * count);
}

// The record's Param2 paces the requests; the host's wait is not used.
int CSMLeak::DataGet(ISerBase* port, int addr, int) {
    // extra outlives the reset, so a poll that fails before its map sets extra keeps the previous
    // one. The reset comes before the port check, so a closed port clears the other values too.
    const int extra = m_vals.extra;
    m_vals = tagLeakVals();
    m_vals.extra = extra;
    if (port == NULL || !port->IsOpen()) return 0;
    const int param2 = m_pItem != NULL ? m_pItem->Param2 : 0;
    const int mode = ModeOf(m_pItem);
    // A positive Param2 wins; otherwise map 2 waits 200 ms and the other maps pass 0.
    const int wait = param2 > 0 ? param2 : mode == 2 ? kMap2WaitMs : 0;
    switch (mode) {
    case 0: return Map0(port, addr, wait);
    case 1: return Map1(port, addr, wait);
    case 2: return Map2(port, addr, wait);
    case 3: return Map3(port, addr, wait);
    }
    // A safety sensor the driver cannot read must not look healthy.
    return 0;
}

int CSMLeak::Map0(ISerBase* port, int addr, int wait) {
    unsigned char r[MB_RTU_MAX];
    const unsigned char a = static_cast<unsigned char>(addr);
    // 13 is the whole reply to four registers: address, function, byte count, eight data bytes and
    // two of CRC.
    const tagMbRules four = {wait, 13, kByCount, false};
    if (!ModbusRead(port, a, 4, 1, 4, four, r, 20)) return 0;
    int w1 = Reg(r, 0);
    const int w2 = Reg(r, 1), w3 = Reg(r, 2), w4 = Reg(r, 3);
    // Two conditions each mean dry: w2 above 1000 with w3 at most 4, or w1 not below w4. With w1
    // 120, w2 500 and w4 300 there is a leak at 120; with w1 300 and w4 300 there is none.
    const bool dry = (w2 > 1000 && w3 <= 4) || w1 >= w4;
    if (dry) w1 = 0;
    m_vals.status = dry ? 0 : 1;
    m_vals.kind = 1;
    // A leak beyond 999 keeps its status but loses its position: w1 1200 under w4 1500 gives
    // locate 0 and cable 0.
    m_vals.locate = w1 <= kMaxLocate && w1 < w4 ? w1 : 0;
    m_vals.cable = w4 <= kMaxLocate ? w4 : 0;

    const tagMbRules one = {wait, 7, kByCount, false};
    if (!ModbusRead(port, a, 3, 1, 1, one, r, 10)) return 0;
    m_vals.lmd = Reg(r, 0);
    m_vals.extra = 0;

    const tagMbRules two = {wait, 9, kByCount, false};
    if (!ModbusRead(port, a, 4, 4, 2, two, r, 10)) return 0;
    // 4095 still counts as an intact pair, 4096 as a broken one.
    m_vals.lineRB = Reg(r, 0) > kBrokenAbove ? 1 : 0;
    m_vals.lineYG = Reg(r, 1) > kBrokenAbove ? 1 : 0;
    return 1;
}

// Writes the cable length once. A positive Param1 is a pending request; a confirmed write negates
// it, so later polls skip it, while a failed one leaves it positive and the next map 1 poll tries
// again. Nothing is returned, so Map1 goes on to its reads either way.
void CSMLeak::ProgramCable(ISerBase* port, int addr, int wait) {
    if (m_pItem == NULL || m_pItem->Param1 <= 0) return;
    const int length = m_pItem->Param1;
    // High byte first: a length of 300 is sent as 01 2C.
    const unsigned char value[2] = {static_cast<unsigned char>(length >> 8),
                                    static_cast<unsigned char>(length)};
    const int len = ModBusCmdN(static_cast<unsigned char>(addr), 6, 8, 1, value);
    const tagMbRules rules = {wait, kEchoNeed, kEcho, false};
    unsigned char r[MB_RTU_MAX];
    if (!ModbusExchange(port, len, rules, r, kProgramMax)) return;
    printf("SMLeak len:%d 0x%02x %02x\r\n", length, value[0], value[1]);
    // The sign marks the length as written and the amount stays readable: 300 becomes -300.
    m_pItem->Param1 = -length;
}

int CSMLeak::Map1(ISerBase* port, int addr, int wait) {
    ProgramCable(port, addr, wait);
    unsigned char r[MB_RTU_MAX];
    const unsigned char a = static_cast<unsigned char>(addr);
    const tagMbRules two = {wait, 9, kByLength, false};
    if (!ModbusRead(port, a, 3, 0, 2, two, r, 50)) return 0;
    const int flags = Reg(r, 0);
    m_vals.kind = 1;
    m_vals.status = flags & 1;
    // This map has one break bit for both wire pairs, so they are set alike; flags of 3 mean a
    // leak and a break.
    m_vals.lineRB = m_vals.lineYG = (flags >> 1) & 1;
    // The division drops the fraction: a register of 25 gives 32.
    m_vals.locate = Scaled13(Reg(r, 1));

    const tagMbRules four = {wait, 13, kByLength, false};
    // The reply covers registers 8 to 11; register 9 is read along but not used.
    if (!ModbusRead(port, a, 3, 8, 4, four, r, 50)) return 0;
    m_vals.cable = Scaled13(Reg(r, 0));
    m_vals.lmd = Reg(r, 2);
    m_vals.extra = Reg(r, 3);
    return 1;
}

int CSMLeak::Map2(ISerBase* port, int addr, int wait) {
    unsigned char r[MB_RTU_MAX];
    const unsigned char a = static_cast<unsigned char>(addr);
    const tagMbRules one = {wait, 7, kByLength, false};
    if (!ModbusRead(port, a, 4, 0, 1, one, r, 20)) return 0;
    m_vals.kind = 0;
    // Only the low byte counts, and only the value 1 is a leak: 0x0101 is one, 0x0002 is not.
    m_vals.status = (Reg(r, 0) & 0xFF) == 1 ? 1 : 0;

    if (!ModbusRead(port, a, 3, 0x1000, 1, one, r, 20)) return 0;
    const int lmd = Reg(r, 0);
    // Readings up to 24 are taken as they are and larger ones are divided by 50, so 500 gives 10.
    m_vals.lmd = lmd > 24 ? lmd / 50 : lmd;
    m_vals.cable = 0;
    m_vals.extra = 0;
    return 1;
}

int CSMLeak::Map3(ISerBase* port, int addr, int wait) {
    unsigned char r[MB_RTU_MAX];
    const unsigned char a = static_cast<unsigned char>(addr);
    const tagMbRules one = {wait, 7, kByLength, false};
    if (!ModbusRead(port, a, 4, 2, 1, one, r, 10)) return 0;
    const int flags = Reg(r, 0);
    m_vals.kind = 1;
    // Bit 9 is the leak and bit 8 the break of either pair: 0x0200 is a leak with whole wires.
    m_vals.status = (flags >> 9) & 1;
    m_vals.lineRB = m_vals.lineYG = (flags >> 8) & 1;

    if (!ModbusRead(port, a, 4, 4, 1, one, r, 10)) return 0;
    m_vals.locate = Scaled13(Reg(r, 0));

    if (!ModbusRead(port, a, 4, 38, 1, one, r, 10)) return 0;
    m_vals.cable = Scaled13(Reg(r, 0));
    m_vals.lmd = 0;
    m_vals.extra = 0;
    return 1;
}

int CSMLeak::DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) {
    const int state = StoreState(flags, almBits);
    const int snap = StoreSnap(flags, snapId);
    // Without alarm bits the polled values are dropped, so an old leak is not stored again. This
    // clears m_vals itself, and DataVal returns the cleared values from then on.
    if (almBits == NULL) {
        const int extra = m_vals.extra;
        m_vals = tagLeakVals();
        m_vals.extra = extra;
    }
    if (ModeOf(m_pItem) != 2) {
        if (m_vals.status > 1) {
            m_vals.status = m_vals.lineRB = m_vals.lineYG = 1;
            m_vals.locate = m_vals.cable = m_vals.lmd = 0;
        }
        // A position past the end of the cable is dropped while the leak status stays: locate 350
        // on a cable of 300 is stored as 0. Map 2 delivers no position, so it is left out of this
        // check.
        if (m_vals.locate > kMaxStoredLocate || m_vals.locate > m_vals.cable) m_vals.locate = 0;
    }
    const int vals[] = {m_vals.kind,   m_vals.status, m_vals.lineRB, m_vals.lineYG,
                        m_vals.locate, m_vals.lmd,    m_vals.cable};

    const char* word = m_vals.status != 0 ? "泄漏" : "未泄漏";
    char brief[SM_BRIEF_SIZE];
    int len = 0;
    // Zero means no known position and is left out of the text; a locate of 130 reads 10.0.
    if (m_vals.locate != 0)
        SMAppend(brief, sizeof brief, &len, "漏水状态:%s 泄漏位置:%.1f米 ", word,
                 m_vals.locate / 13.0);
    else
        SMAppend(brief, sizeof brief, &len, "漏水状态:%s ", word);
    SMAppend(brief, sizeof brief, &len, "%s", m_vals.status == 0 ? "(正常)" : "(报警)");
    return StoreValues(state, snap, vals, StoreSid(sid), his, brief, false);
}

// cmd carries the function in bits 16 to 23 and the register in the low 16 bits: 0x00060008 writes
// register 8. data must point to an int. A function other than 6 sends nothing and returns 1; a
// missing port or data, a mode outside 0 to 2 or an unconfirmed write returns 0.
int CSMLeak::DoFunc(ISerBase* port, int addr, int cmd, void* data, int) {
    if (port == NULL || data == NULL) return 0;
    const int mode = ModeOf(m_pItem);
    if (mode < 0 || mode > 2) return 0;
    const int fc = (cmd >> 16) & 0xFF;
    if (fc != 6) return 1;
    const unsigned short reg = static_cast<unsigned short>(cmd);
    const int value = *static_cast<const int*>(data);
    const unsigned char a = static_cast<unsigned char>(addr);
    int len;
    // Map 1 takes the same frame form as in ProgramCable; both branches send only the low 16 bits
    // of value.
    if (mode == 1) {
        const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8),
                                        static_cast<unsigned char>(value)};
        len = ModBusCmdN(a, 6, reg, 1, bytes);
    } else {
        len = ModBusCmd(a, 6, reg, static_cast<unsigned short>(value));
    }
    // The wait is 0 here: Param2 paces the poll, not these writes.
    const tagMbRules rules = {0, kEchoNeed, kEcho, false};
    unsigned char r[MB_RTU_MAX];
    return ModbusExchange(port, len, rules, r, kEchoMax) > 0 ? 1 : 0;
}
