// The infrared air-conditioner controller (profile "airc"): its register read
// (fc 4) answers one data byte per counted register, the low byte of each "ir"
// register; its vendor read (fc 9) answers "vr" registers as words; its
// commands, fc 11 (three bytes) and fc 8 (one byte), store their bytes in
// "cmd" from the register on and answer address, fc, register and count.
// Registers that the image does not set read as 0, as the controller's
// unused bytes do. The on/off detector (profile "onoff") and the 220 V input
// module ("pd2206", whose writes are in fc_dio.cpp) answer their register
// read the same way, one byte per channel.
#include "BufHelper.h"
#include "mbsim.h"

namespace {

const int kMaxRead = 250;  // one byte per register, within one frame
const int kMaxCommandBytes = 56;

uint16_t ValueOr0(const MbTable& table, int reg) {
    auto it = table.find(static_cast<uint16_t>(reg));
    return it == table.end() ? 0 : it->second;
}

bool ReadArgs(const uint8_t* pdu, int len, int* reg, int* count, int max) {
    if (len != 5) return false;
    *reg = CBufHelper::wdFromBuf(pdu + 1);
    *count = CBufHelper::wdFromBuf(pdu + 3);
    return *count >= 1 && *count <= max && *reg + *count <= 0x10000;
}

int ReadBytes(MbSlave& s, const uint8_t* pdu, int len, uint8_t* out) {
    int reg, count;
    if (!ReadArgs(pdu, len, &reg, &count, kMaxRead)) return -MB_EX_VALUE;
    const MbTable& ir = s.tables["ir"];
    out[0] = pdu[0];
    out[1] = static_cast<uint8_t>(count);
    for (int i = 0; i < count; i++) out[2 + i] = static_cast<uint8_t>(ValueOr0(ir, reg + i));
    return 2 + count;
}

int VendorRead(MbSlave& s, const uint8_t* pdu, int len, uint8_t* out) {
    int reg, count;
    if (!ReadArgs(pdu, len, &reg, &count, 125)) return -MB_EX_VALUE;
    const MbTable& vr = s.tables["vr"];
    out[0] = pdu[0];
    out[1] = static_cast<uint8_t>(2 * count);
    for (int i = 0; i < count; i++) CBufHelper::wdToBuf(out + 2 + 2 * i, ValueOr0(vr, reg + i));
    return 2 + 2 * count;
}

// fc, register, count, then count bytes (no byte count).
int Command(MbSlave& s, const uint8_t* pdu, int len, uint8_t* out) {
    if (len < 5) return -MB_EX_VALUE;
    const int reg = CBufHelper::wdFromBuf(pdu + 1);
    const int count = CBufHelper::wdFromBuf(pdu + 3);
    if (count < 1 || count > kMaxCommandBytes || len != 5 + count || reg + count > 0x10000)
        return -MB_EX_VALUE;
    MbTable& cmd = s.tables["cmd"];
    for (int i = 0; i < count; i++) cmd[static_cast<uint16_t>(reg + i)] = pdu[5 + i];
    for (int i = 0; i < 5; i++) out[i] = pdu[i];
    return 5;
}

const MbFunction kAircRead(4, ReadBytes, "airc");
const MbFunction kOnOffRead(4, ReadBytes, "onoff");
const MbFunction kPd2206Read(4, ReadBytes, "pd2206");
const MbFunction kAircVendorRead(9, VendorRead, "airc");
const MbFunction kAircLongCommand(11, Command, "airc");
const MbFunction kAircByteCommand(8, Command, "airc");

}  // namespace
