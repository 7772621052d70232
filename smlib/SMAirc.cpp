/*
 * Polls a controller of two air-conditioning units, stores its values and sends it commands.
 * DataGet decodes the replies into m_block, DataUpd turns the block into a table row and a brief
 * text, and DataVal and VarEval read single values from it. All of them address values by number,
 * which FieldOf translates into a place in the block and in the reply. DoFunc stands apart: it
 * builds a command frame in m_cmd and exchanges it without touching the block.
 */
#include "SMAirc.h"

#include <stddef.h>
#include <string.h>

#include "BufHelper.h"
#include "ISerBase.h"
#include "SMClasses.h"
#include "ModbusFrames.h"
#include "SMFormat.h"

namespace {

const tagSMDefRow kDefs[] = {
    {10, "StatusV", "空调状态", 1, 4, 1, "0关机 1制冷 2制热", 0, ""},
    {11, "ExceptV", "异常状态", 1, 1, 0, "0无异常", 0, ""},
    {21, "StatusV2", "空调状态2", 1, 4, 1, "0关机 1制冷 2制热", 0, ""},
    {22, "ExceptV2", "异常状态2", 1, 1, 0, "0无异常", 0, ""},
};

const char* const kTableCols[] = {
    "Hfkwd",  "Sfkwd",  "Ht",  "Lt",  "Ot",  "Ct",  "Dl",  "Hdl",  "Ldl",  "ExceptV",  "StatusV",
    "Hfkwd2", "Sfkwd2", "Ht2", "Lt2", "Ot2", "Ct2", "Dl2", "Hdl2", "Ldl2", "ExceptV2", "StatusV2",
    "Di1",    "Di2",    "Do1", "Do2",
};

// Columns in statement order, and the value number each holds.
const char* const kCols[] = {
    "Hfkwd",  "Sfkwd",  "Ht",  "Lt",  "Ot",  "Ct",  "ExceptV",  "StatusV",  "Dl",  "Hdl",  "Ldl",
    "Hfkwd2", "Sfkwd2", "Ht2", "Lt2", "Ot2", "Ct2", "ExceptV2", "StatusV2", "Dl2", "Hdl2", "Ldl2",
    "Di1",    "Di2",    "Do1", "Do2",
};
// Runs parallel to kCols, so the two must be changed together: the first column, Hfkwd, takes
// value 2 and the second, Sfkwd, value 1.
const int kColVals[] = {2,  1,  4,  5,  6,  3,  11, 10, 7,  8,  9,  13, 12,
                        15, 16, 17, 14, 22, 21, 18, 19, 20, 23, 24, 25, 26};

// Where a value lives in the block and in the register read's data area.
struct tagAircField {
    size_t offset;    // in the block (for a unit value: in tagAircUnit)
    int width;        // 1 or 2 bytes (2: little-endian on the wire)
    int dataOffset;   // in the reply's data area (unit 1), -1: not read
};

// The position in this table fixes the value number: the first entry is value 1 and the eleventh
// value 11. Data bytes 7, 9 and 10 are not decoded.
const tagAircField kUnitFields[] = {
    {offsetof(tagAircUnit, sfkwd), 2, 0},   {offsetof(tagAircUnit, hfkwd), 2, 2},
    {offsetof(tagAircUnit, ct), 1, 4},      {offsetof(tagAircUnit, ht), 1, 5},
    {offsetof(tagAircUnit, lt), 1, 6},      {offsetof(tagAircUnit, ot), 1, -1},
    {offsetof(tagAircUnit, dl), 1, 8},      {offsetof(tagAircUnit, hdl), 1, 11},
    {offsetof(tagAircUnit, ldl), 2, 12},    {offsetof(tagAircUnit, statusV), 1, 14},
    {offsetof(tagAircUnit, exceptV), 1, 15},
};
const int kUnitVals = sizeof kUnitFields / sizeof kUnitFields[0];
const int kUnit2Data = 24;  // data offset of unit 2's block
const int kDioData = 48;    // Di1, Di2, Do1, Do2

// Value 13 gives unit index 1 and entry 1, hfkwd, so its data offset is 2 + 24 = 26. Values 23 to
// 26 are the digital channels at 48 to 51. Any other number lands on the vendor byte, so callers
// must check the range themselves.
tagAircField FieldOf(int fld) {
    if (fld >= 1 && fld <= 2 * kUnitVals) {
        const int unit = (fld - 1) / kUnitVals;
        tagAircField f = kUnitFields[(fld - 1) % kUnitVals];
        f.offset += unit * sizeof(tagAircUnit);
        // A value that is not read must keep its -1; adding unit 2's offset would turn it into a
        // real position.
        if (f.dataOffset >= 0) f.dataOffset += unit * kUnit2Data;
        return f;
    }
    const int dio = fld - 2 * kUnitVals - 1;
    if (dio >= 0 && dio < 4) return {offsetof(tagAircBlock, dio) + dio, 1, kDioData + dio};
    return {offsetof(tagAircBlock, vendor), 1, -1};
}

// The register read: fc 4 from register 0, one data byte per register.
const unsigned short kReadCount = 60;
// Leaves room for the full reply of 60 data bytes, which with 3 header bytes and the CRC takes 65.
const int kReplyMax = 100;
// No exchange purges the line or waits before the read. The controller's
// byte count is not believed: a reply is taken once it holds what is decoded
// (through Do2) under a good CRC.
const tagMbRules kReadRules = {0, 3 + kDioData + 4 + 2, MB_CHECK_ANSWER, false};
// Six bytes are address, function code, byte count, one data byte and the CRC; DataGet takes the
// data byte at index 3.
const tagMbRules kVendorRules = {0, 6, MB_CHECK_ANSWER, false};
const tagMbRules kCommandRules = {0, 5, MB_CHECK_ANSWER, false};
const unsigned short kVendorReg = 64;  // also the first one-byte command register
const unsigned short kLongCmdReg = 42;

const char* StateWord(int state) {
    static const char* const words[] = {"(正常)", "(报警)", "(故障)"};
    return state >= 0 && state <= 2 ? words[state] : "(未知参数)";
}

const char* StatusWord(int status) {
    static const char* const words[] = {"(关机)", "(制冷)", "(制热)"};
    return status >= 0 && status <= 2 ? words[status] : "(未知参数)";
}

// The codes have gaps, so they are searched, not indexed. Only an exact match counts: 3 gets the
// word for unknown although 1 and 2 are both listed.
const char* ExceptWord(int code) {
    static const struct {
        int code;
        const char* word;
    } words[] = {{0, "(正常)"},          {1, "(温度异常)"},   {2, "(温度上限异常)"},
                 {4, "(温度下限异常)"}, {16, "(红外发送错误)"}, {32, "电流异常"}};
    for (const auto& w : words)
        if (w.code == code) return w.word;
    return "(未知参数)";
}

// The first number is the value number of FieldOf. Each value has a Chinese and a Latin key; unit
// states and digital channels are in kWordVars instead.
const tagSMVar kVars[] = {
    {".送风口温度1", 1, 2}, {".sfkwd1", 1, 2}, {".回风口温度1", 2, 2}, {".hfkwd1", 2, 2},
    {".设置温度1", 3, 0},   {".ct1", 3, 0},    {".上限温度1", 4, 0},   {".ht1", 4, 0},
    {".下限温度1", 5, 0},   {".lt1", 5, 0},    {".当前电流1", 7, 2},   {".dl1", 7, 2},
    {".电流上限1", 8, 0},   {".hdl1", 8, 0},   {".电流下限1", 9, 0},   {".ldl1", 9, 0},
    {".送风口温度2", 12, 2}, {".sfkwd2", 12, 2}, {".回风口温度2", 13, 2}, {".hfkwd2", 13, 2},
    {".设置温度2", 14, 0},  {".ct2", 14, 0},   {".上限温度2", 15, 0},  {".ht2", 15, 0},
    {".下限温度2", 16, 0},  {".lt2", 16, 0},   {".当前电流2", 18, 2},  {".dl2", 18, 2},
    {".电流上限2", 19, 0},  {".hdl2", 19, 0},  {".电流下限2", 20, 0},  {".ldl2", 20, 0},
};

// Keys answered with a word: the unit state and the digital channels.
enum WordKind { WORD_STATUS, WORD_SWITCH };
const struct {
    const char* key;
    int fld;
    WordKind kind;
} kWordVars[] = {
    {".空调状态1", 10, WORD_STATUS}, {".status1", 10, WORD_STATUS},
    {".空调状态2", 21, WORD_STATUS}, {".status2", 21, WORD_STATUS},
    {".DI1", 23, WORD_SWITCH},       {".DI2", 24, WORD_SWITCH},
    {".DO1", 25, WORD_SWITCH},       {".DO2", 26, WORD_SWITCH},
};

const tagSMProfile kProfile = {
    0x700, "VEK-AIRC", "tbAirc", kTableCols, SM_COUNT(kTableCols), kCols, SM_COUNT(kCols),
    "空调控制", "485接口...", 0x700, kDefs, SM_COUNT(kDefs), kVars, SM_COUNT(kVars), NULL, 0,
};

// Any nonzero channel counts as closed. The state words here carry no parentheses, unlike those of
// StatusWord for the brief text.
const char* VarWord(WordKind kind, int v) {
    if (kind == WORD_SWITCH) return v != 0 ? "闭合" : "断开";
    static const char* const words[] = {"关机", "制冷", "制热"};
    return v >= 0 && v <= 2 ? words[v] : "未知";
}

}  // namespace

CSMBase* NewSMAirc() { return new CSMAirc(); }

CSMAirc::CSMAirc() : CSMBase(kProfile), m_block() {
    // The count leaves out the vendor byte, value 27, which DataVal can still read. m_pData points
    // into this same object.
    m_nData = AIRC_NVALS;
    m_pData = &m_block;
}

CSMAirc::~CSMAirc() {}

// Stored values are unsigned, from 0 to 65535 at most, so -1 can only mean an unknown number.
intptr_t CSMAirc::DataVal(int fld) {
    if (fld < 1 || fld > AIRC_VAL_VENDOR) return -1;
    const tagAircField f = FieldOf(fld);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&m_block) + f.offset;
    if (f.width == 1) return *p;
    unsigned short v;
    memcpy(&v, p, sizeof v);
    return v;
}

// Keeps the low byte or word of v: 300 in a one-byte field becomes 44. fld is not checked here;
// the callers pass 1 to 26.
void CSMAirc::SetVal(int fld, int v) {
    const tagAircField f = FieldOf(fld);
    unsigned char* p = reinterpret_cast<unsigned char*>(&m_block) + f.offset;
    if (f.width == 1) {
        *p = static_cast<unsigned char>(v);
        return;
    }
    const unsigned short w = static_cast<unsigned short>(v);
    memcpy(p, &w, sizeof w);
}

int CSMAirc::ModBusCmdN(unsigned char addr, unsigned char fc, unsigned short reg,
                        unsigned short count, const unsigned char* data) {
    // count is used twice, as the frame's count field and as the number of data bytes, so data
    // must hold at least count bytes.
    return MbCmdUncounted(m_cmd, sizeof m_cmd, addr, fc, reg, count, data, count);
}

int CSMAirc::DataGet(ISerBase* port, int addr, int) {
    const unsigned char bus = static_cast<unsigned char>(addr);
    unsigned char reply[MB_RTU_MAX];
    // The block is untouched when this read fails. If the vendor read below fails instead, 0 is
    // returned although the block already holds the new values.
    if (!ModbusRead(port, bus, 4, 0, kReadCount, kReadRules, reply, kReplyMax)) return 0;
    for (int fld = 1; fld <= AIRC_NVALS; fld++) {
        const tagAircField f = FieldOf(fld);
        const unsigned char* src = reply + 3 + f.dataOffset;
        // The data area starts behind address, function code and byte count. Words come low byte
        // first: C4 09 is 0x09C4 = 2500, a temperature of 25.00 °C. A value that is not read is
        // set to 0, and its src is never dereferenced.
        SetVal(fld, f.dataOffset < 0 ? 0 : f.width == 2 ? CBufHelper::wdFromBufLH(src) : *src);
    }

    if (!ModbusRead(port, bus, 9, kVendorReg, 1, kVendorRules, reply, kReplyMax)) return 0;
    m_block.vendor = reply[3];
    // Unit 1 drawing no current is off, whatever its state byte says.
    if (m_pItem != NULL && m_pItem->Mode == 1 && m_block.unit[0].dl == 0)
        m_block.unit[0].statusV = 0;
    return 1;
}

int CSMAirc::DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) {
    const int state = StoreState(flags, almBits);
    const int snap = StoreSnap(flags, snapId);
    // Without almBits the readings are cleared, so both the row and the brief text show zeros.
    if (almBits == NULL)
        for (int fld = 1; fld <= AIRC_NVALS; fld++) SetVal(fld, 0);
    // Changes the block itself, before the row and the brief are built, so a state such as 5
    // appears as 0 (off) in both and in later DataVal calls.
    for (tagAircUnit& unit : m_block.unit)
        if (unit.statusV > 2) unit.statusV = 0;
    int vals[AIRC_NVALS];
    for (int i = 0; i < AIRC_NVALS; i++) vals[i] = static_cast<int>(DataVal(kColVals[i]));

    const tagAircUnit& unit = m_block.unit[0];
    char brief[SM_BRIEF_SIZE];
    // The brief covers unit 1 alone; a raw sfkwd of 2315 prints as 23.15.
    SMFormat(brief, sizeof brief, "空调%s,送风口温度:%.2f℃,空调状态:%d%s,异常状态:%d%s",
             StateWord(state), unit.sfkwd / 100.0, unit.statusV, StatusWord(unit.statusV),
             unit.exceptV, ExceptWord(unit.exceptV));
    return StoreValues(state, snap, vals, StoreSid(sid), his, brief);
}

int CSMAirc::DoFunc(ISerBase* port, int addr, int cmd, void* data, int) {
    if (port == NULL || data == NULL || !port->IsOpen()) return 0;
    const unsigned short reg = static_cast<unsigned short>(cmd & 0xFFFF);
    const int v = *static_cast<const int*>(data);
    const unsigned char bus = static_cast<unsigned char>(addr);
    int len;
    // Register 42 takes the low three bytes of v, highest first: 0x010203 goes out as 01 02 03.
    // The function code in cmd counts just here and defaults to 11; registers from 64 up are sent
    // with 8 and the low byte of v.
    if (reg == kLongCmdReg) {
        const unsigned char fc = static_cast<unsigned char>((cmd >> 16) & 0xFF);
        const unsigned char bytes[] = {static_cast<unsigned char>(v >> 16),
                                       static_cast<unsigned char>(v >> 8),
                                       static_cast<unsigned char>(v)};
        len = ModBusCmdN(bus, fc != 0 ? fc : 11, reg, 3, bytes);
    } else if (reg < kVendorReg) {
        return 1;  // no such command: nothing to send
    } else {
        const unsigned char byte = static_cast<unsigned char>(v);
        len = ModBusCmdN(bus, 8, reg, 1, &byte);
    }
    // The answer is the command's head: as long as the command at most.
    unsigned char reply[sizeof m_cmd];
    // len serves as the command's length and as the limit for the reply, which fits because reply
    // is as large as m_cmd.
    return ModbusExchange(port, len, kCommandRules, reply, len) ? 1 : 0;
}

// io is both key and answer: the text overwrites the key, so the buffer must hold SM_VAREVAL_SIZE
// bytes. Keys must match exactly; those not in kWordVars go on to the base class.
int CSMAirc::VarEval(char* io) {
    if (io == NULL) return -1;
    for (const auto& w : kWordVars)
        if (strcmp(io, w.key) == 0)
            return SMCopyCut(io, SM_VAREVAL_SIZE, VarWord(w.kind, static_cast<int>(DataVal(w.fld))));
    return CSMBase::VarEval(io);
}
