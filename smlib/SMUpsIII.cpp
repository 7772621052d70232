/*
 * Polls a three-phase UPS with two framed requests, one for the measured words and one for the
 * battery capacity, and spreads the replies over the record's block through a table of offsets and
 * value numbers. Both must succeed for a poll to count. DataUpd stores the block afterwards.
 */
#include "SMUpsIII.h"

#include "BufHelper.h"
#include "SMClasses.h"
#include "SMFormat.h"
#include "SMUpsFrame.h"

namespace {

const tagSMDefRow kDefs[] = {
    UPS_DEF_VIN1, UPS_DEF_VOUT, UPS_DEF_FOUT, UPS_DEF_B7, UPS_DEF_VBATT, UPS_DEF_PBATT,
};

// Pout and VAed are not among the stored columns; DataGet sets both to 0.
const char* const kCols[] = {
    "Vin1", "Vin2", "Vin3", "Fin", "Vout", "Aout", "Fout", "Vbatt", "Pbatt", "Tem",
    "status", "b7", "b6", "b5", "b4", "b3", "b2", "b1", "b0", "Ved", "Aed", "Vdc", "Fed", "v1",
    "v2", "v3", "v4", "Mbatt",
};

const tagSMProfile kProfile = {
    0x309, "UPS-III", "tbUps", kUpsTableCols, kUpsNTableCols, kCols, SM_COUNT(kCols),
    "UPS", "485接口...", 0x300, kDefs, SM_COUNT(kDefs), NULL, 0, NULL, 0,
};

const unsigned char kCmdValues = 0x81;
const unsigned char kCmdBattery = 0x86;
const int kReadMax = 80;
const int kDefaultWaitMs = 100;
// The payload must hold the fields read: up to offset 50 of a 0x81 reply,
// offset 22 of a 0x86 reply (the payload starts at offset 4).
const int kValuesPayload = 47;
// Offsets 4 through 22 make 22 - 4 + 1 = 19 bytes, and 4 through 50 make 47. A field further out
// needs a larger minimum, since DataGet makes no length test of its own.
const int kBatteryPayload = 19;

// Words of the 0x81 reply, little-endian, stored as they come: offset and
// value number.
struct tagWordField {
    int offset;
    int fld;
};
const tagWordField kWords[] = {
    {6, 1}, {8, 2}, {10, 3}, {12, 5}, {14, 28}, {16, 29},   // Vin1-3, Vout, v2, v3
    {24, 6}, {26, 23}, {28, 30}, {36, 19}, {38, 25}, {44, 7},  // Aout, Aed, v4, Vbatt, Vdc, Fout
};
const int kFaultOffset = 50;
const unsigned char kFaultMask = 0x3F;
const int kCapacityOffset = 22;

}  // namespace

CSMBase* NewSMUpsIII() { return new CSMUpsIII(); }

CSMUpsIII::CSMUpsIII() : CSMUpsCommon(kProfile, 38, tagUpsBlock()) {}

CSMUpsIII::~CSMUpsIII() {}

int CSMUpsIII::DataGet(ISerBase* port, int addr, int waitMs) {
    const int readWaitMs = waitMs > kDefaultWaitMs ? waitMs : kDefaultWaitMs;
    const unsigned char bus = static_cast<unsigned char>(addr);
    unsigned char reply[kReadMax];

    const tagUpsFrameRules values = {readWaitMs, kReadMax, kValuesPayload};
    UpsFrameBuild(m_cmd, bus, kCmdValues);
    if (UpsFrameTransact(port, m_cmd, UPS_FRAME_REQUEST, values, reply, sizeof reply) == 0)
        return 0;
    tagUpsBlock& b = Block();
    // The low byte comes first: DC 00 gives 220. IntField returns NULL for the status byte and
    // flags, so kWords must list integer values.
    for (const tagWordField& w : kWords) *IntField(b, w.fld) = CBufHelper::wdFromBufLH(reply + w.offset);
    // Any of the low six bits raises b7 and clears the other flags: 0x04 gives 0x80, while 0x40
    // gives 0.
    SetFlags(b, (reply[kFaultOffset] & kFaultMask) != 0 ? 0x80u : 0u);

    const tagUpsFrameRules battery = {readWaitMs, kReadMax, kBatteryPayload};
    // The request buffer and reply are reused here, which works because the first reply's fields
    // are already in the block.
    UpsFrameBuild(m_cmd, bus, kCmdBattery);
    if (UpsFrameTransact(port, m_cmd, UPS_FRAME_REQUEST, battery, reply, sizeof reply) == 0)
        return 0;
    b.Pbatt = reply[kCapacityOffset];
    // These are the integer values that neither reply supplies.
    b.Fin = b.Pout = b.Tem = b.Mbatt = b.Ved = b.VAed = b.Fed = b.v[0] = 0;
    ClearTexts(b);
    return 1;
}

int CSMUpsIII::DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) {
    const tagUpsBlock& b = OpenStore(almBits);
    char head[SM_BRIEF_SIZE];
    SMFormat(head, sizeof head, "输入电压1:%dV,输入电压2:%dV,输入电压3:%dV", b.Vin1, b.Vin2,
             b.Vin3);
    return StoreUps(flags, almBits, snapId, sid, his, head, 3, false);
}

int CSMUpsIII::DoFunc(ISerBase*, int, int, void*, int) { return 1; }
