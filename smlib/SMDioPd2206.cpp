/*
 * Polls the twelve-channel module, switches its two outputs and supplies its default definitions.
 * DataGet spreads the reply over m_aVal, one value per channel plus a bit word in front, and the
 * base class makes states, text and rows of it, guided by the channel counts set in the
 * constructor. DoFunc goes the other way: it filters the command, has ModBusCmdN build the frame
 * in m_cmd and exchanges it for a reply.
 */
#include "SMDioPd2206.h"

#include <stdio.h>

#include "ISerBase.h"
#include "ModbusFrames.h"
#include "SMClasses.h"
#include "SMDioTable.h"

namespace {

const tagSMDefRow kMains[] = {
    {0, "", "6路220v输入", 1, 0, 1, "", 0, ""},
    {1, "D01", "220v输入1", 1, 1, 1, "1有输入,0断开,一般0报警", 0, ""},
    {2, "D02", "220v输入2", 1, 1, 1, "1有输入,0断开,一般0报警", 0, ""},
    {3, "D03", "220v输入3", 1, 1, 1, "1有输入,0断开,一般0报警", 0, ""},
    {4, "D04", "220v输入4", 1, 1, 1, "1有输入,0断开,一般0报警", 0, ""},
    {5, "D05", "220v输入5", 1, 1, 1, "1有输入,0断开,一般0报警", 0, ""},
    {6, "D06", "220v输入6", 1, 1, 1, "1有输入,0断开,一般0报警", 0, ""},
};
const tagSMDefRow kContacts[] = {
    {0, "", "4路干接点输入", 1, 0, 1, "", 0, ""},
    {7, "D07", "干接点输入7", 1, 0, 1, "1有输入,0无输入", 0, ""},
    {8, "D08", "干接点输入8", 1, 0, 1, "1有输入,0无输入", 0, ""},
    {9, "D09", "干接点输入9", 1, 0, 1, "1有输入,0无输入", 0, ""},
    {10, "D10", "干接点输入10", 1, 0, 1, "1有输入,0无输入", 0, ""},
};
const tagSMDefRow kOutputs[] = {
    {0, "", "2路输出", 1, 0, 1, "", 0, ""},
    {11, "D11", "输出11", 1, 0, 1, "1有输出,0无输出", 0, ""},
    {12, "D12", "输出12", 1, 0, 1, "1有输出,0无输出", 0, ""},
};
// The Grp column of each block of rows, each led by its heading (Fld 0).
const struct {
    int group;
    const tagSMDefRow* rows;
    int n;
} kDefGroups[] = {
    {1, kMains, SM_COUNT(kMains)},
    {2, kContacts, SM_COUNT(kContacts)},
    {3, kOutputs, SM_COUNT(kOutputs)},
};

// The profile carries no definition rows because ChkDef here writes kDefGroups instead; the base's
// ChkDef would find nothing to write.
const tagSMProfile kProfile = {
    0x903, "VEK-PD220-6", "tbDio", DIO_COLS(13), "开关量", "开关量输入,内置", 0x900,
    NULL, 0, NULL, 0, NULL, 0,
};

const int kChannels = 12;
const int kInputs = 10;
// Address, fc, byte count, a byte per channel, CRC.
const int kReplyLen = 3 + kChannels + 2;
// Standard function 4 answers two bytes per register, 24 for twelve; this module sends 12, so a
// whole reply is 3 + 12 + 2 = 17 bytes.
const tagMbRules kReadRules = {0, kReplyLen, MB_CHECK_READ | MB_COUNT_BYTES, false};
const int kReadMax = 20;
const unsigned char kVendorWrite = 8;
const unsigned short kOutputRegs[] = {0x40, 0x41};
const tagMbRules kWriteRules = {0, 4, MB_CHECK_CRC, false};
const int kWriteMax = 20;

bool IsOutputReg(unsigned short reg) {
    for (unsigned short r : kOutputRegs)
        if (r == reg) return true;
    return false;
}

}  // namespace

CSMBase* NewSMDioPd2206() { return new CSMDioPd2206(); }

CSMDioPd2206::CSMDioPd2206() : CSMDioBase(kProfile) {
    // 13 values are the raw word and twelve channels. Channels 11 and 12 lie above m_nAlmChan, so
    // UpdSt words them as outputs.
    m_nData = 13;
    m_nChan = kChannels;
    m_nAlmChan = kInputs;
}

CSMDioPd2206::~CSMDioPd2206() {}

int CSMDioPd2206::GetMask() { return 0x2A; }

int CSMDioPd2206::ChkDef(IDbBase* db, int force) {
    if (NeedDef(db, force) == 0) return 0;
    int result = 0;
    // One NeedDef answer covers all three groups; the result returned is that of the last one, the
    // outputs.
    for (const auto& g : kDefGroups) result = WriteDefs(db, g.rows, g.n, g.group);
    return result;
}

int CSMDioPd2206::DataGet(ISerBase* port, int addr, int) {
    unsigned char reply[MB_RTU_MAX];
    if (!ModbusRead(port, static_cast<unsigned char>(addr), 4, 0, kChannels, kReadRules, reply,
                    kReadMax))
        return 0;
    // m_aVal is touched only after a valid reply, so a failed read leaves the earlier values for
    // DataUpd to deal with.
    m_aVal[0] = 0;
    for (int i = 1; i <= kChannels; i++) {
        // The data bytes start at reply[3], hence 2 + i. The byte is kept as sent, while the word
        // gets one bit per nonzero channel: channels 1, 3 and 11 on give 0x405.
        m_aVal[i] = reply[2 + i];
        if (m_aVal[i] != 0) m_aVal[0] |= 1 << (i - 1);
    }
    printf("[A%02d] SMDioPd2206: 0x%02x(%d %d %d %d %d %d)\r\n",
           m_pItem != NULL ? m_pItem->Addr : addr, m_aVal[0], m_aVal[1], m_aVal[2], m_aVal[3],
           m_aVal[4], m_aVal[5], m_aVal[6]);
    return 1;
}

int CSMDioPd2206::ModBusCmdN(unsigned char addr, unsigned char fc, unsigned short reg,
                             unsigned short count, const unsigned char* data) {
    return MbCmdUncounted(m_cmd, sizeof m_cmd, addr, fc, reg, count, data, 2 * count);
}

int CSMDioPd2206::DoFunc(ISerBase* port, int addr, int cmd, void* data, int) {
    if (port == NULL || data == NULL) return 0;
    const unsigned char fc = static_cast<unsigned char>((cmd >> 16) & 0xFF);
    const unsigned short reg = static_cast<unsigned short>(cmd & 0xFFFF);
    // A command of 0x80040 splits into function 8 and register 0x40 and passes. For others nothing
    // is sent, so an answer of 1 does not prove that a write took place.
    if (fc != kVendorWrite || !IsOutputReg(reg)) return 1;
    const int v = *static_cast<const int*>(data);
    // The shifts put the high byte first whatever the host's byte order: 0x1234 goes out as 0x12,
    // 0x34.
    const unsigned char bytes[] = {static_cast<unsigned char>(v >> 8),
                                   static_cast<unsigned char>(v)};
    const int len = ModBusCmdN(static_cast<unsigned char>(addr), fc, reg, 1, bytes);
    unsigned char reply[MB_RTU_MAX];
    return ModbusExchange(port, len, kWriteRules, reply, kWriteMax) ? 1 : 0;
}
