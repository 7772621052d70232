// The standard register functions: read holding (3) and input (4)
// registers, write one (6) and several (16) holding registers.
#include "BufHelper.h"
#include "mbsim.h"

namespace {

const int kMaxRead = 125;
// A full write request has 6 + 2 x 123 = 252 bytes from the function code on, the same as the
// longest read reply, 2 + 2 x 125.
const int kMaxWrite = 123;

// The pdu starts at the function code, and the result is the reply length or a negated exception
// code. For example, 03 00 10 00 02 reads registers 16 and 17 and returns 6.
int ReadRegisters(const MbTable& table, const uint8_t* pdu, int len,
                  uint8_t* out) {
    if (len != 5) return -MB_EX_VALUE;
    const int reg = CBufHelper::wdFromBuf(pdu + 1);
    const int count = CBufHelper::wdFromBuf(pdu + 3);
    if (count < 1 || count > kMaxRead) return -MB_EX_VALUE;
    out[0] = pdu[0];
    out[1] = static_cast<uint8_t>(2 * count);
    for (int i = 0; i < count; i++) {
        auto it = table.find(static_cast<uint16_t>(reg + i));
        // The cast above wraps, so register 65535 with count 2 would find register 0; testing the
        // uncast sum refuses it.
        if (reg + i > 0xFFFF || it == table.end()) return -MB_EX_ADDRESS;
        CBufHelper::wdToBuf(out + 2 + 2 * i, it->second);
    }
    return 2 + 2 * count;
}

int ReadHolding(MbSlave& s, const uint8_t* pdu, int len, uint8_t* out) {
    return ReadRegisters(s.tables["hr"], pdu, len, out);
}

int ReadInput(MbSlave& s, const uint8_t* pdu, int len, uint8_t* out) {
    return ReadRegisters(s.tables["ir"], pdu, len, out);
}

int WriteOne(MbSlave& s, const uint8_t* pdu, int len, uint8_t* out) {
    if (len != 5) return -MB_EX_VALUE;
    MbTable& hr = s.tables["hr"];
    const uint16_t reg = static_cast<uint16_t>(CBufHelper::wdFromBuf(pdu + 1));
    // Looked up with find because indexing would create the register; only registers already in
    // the image can be written.
    if (hr.find(reg) == hr.end()) return -MB_EX_ADDRESS;
    hr[reg] = static_cast<uint16_t>(CBufHelper::wdFromBuf(pdu + 3));
    for (int i = 0; i < 5; i++) out[i] = pdu[i];  // the echo
    return 5;
}

int WriteMany(MbSlave& s, const uint8_t* pdu, int len, uint8_t* out) {
    if (len < 6) return -MB_EX_VALUE;
    const int reg = CBufHelper::wdFromBuf(pdu + 1);
    const int count = CBufHelper::wdFromBuf(pdu + 3);
    // Count, byte count and length must agree: 2 registers need a byte count of 4 and a length of
    // 10.
    if (count < 1 || count > kMaxWrite || pdu[5] != 2 * count || len != 6 + 2 * count)
        return -MB_EX_VALUE;
    MbTable& hr = s.tables["hr"];
    // All registers are checked before the first is stored, so a refused request changes nothing.
    for (int i = 0; i < count; i++)
        if (reg + i > 0xFFFF || hr.find(static_cast<uint16_t>(reg + i)) == hr.end())
            return -MB_EX_ADDRESS;
    for (int i = 0; i < count; i++)
        hr[static_cast<uint16_t>(reg + i)] =
            static_cast<uint16_t>(CBufHelper::wdFromBuf(pdu + 6 + 2 * i));
    // The reply repeats function code, first register and count, without the data.
    for (int i = 0; i < 5; i++) out[i] = pdu[i];
    return 5;
}

// These pass no profile name, unlike the device-specific handlers, which name theirs as a third
// argument.
const MbFunction kRead3(3, ReadHolding);
const MbFunction kRead4(4, ReadInput);
const MbFunction kWrite6(6, WriteOne);
const MbFunction kWrite16(16, WriteMany);

}  // namespace
