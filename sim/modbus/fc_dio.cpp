// The digital modules' writes. The discharge switch (profile "fd220") takes
// fc 5, one coil of the "co" table on (FF00) or off (0000), and answers the
// echo. The 220 V input module ("pd2206") takes its vendor fc 8: register,
// count, then 2 x count data bytes without a byte count, stored as words in
// "vw" from the register on; it answers address, fc, register and count.
// Their reads are fc 1 (fc_coils.cpp) and fc 4 (fc_airc.cpp).
#include "BufHelper.h"
#include "mbsim.h"

namespace {

const int kMaxVendorWords = 28;

int WriteCoil(MbSlave& s, const uint8_t* pdu, int len, uint8_t* out) {
    if (len != 5) return -MB_EX_VALUE;
    const uint16_t coil = static_cast<uint16_t>(CBufHelper::wdFromBuf(pdu + 1));
    const int value = CBufHelper::wdFromBuf(pdu + 3);
    if (value != 0xFF00 && value != 0) return -MB_EX_VALUE;
    s.tables["co"][coil] = value != 0 ? 1 : 0;
    for (int i = 0; i < 5; i++) out[i] = pdu[i];
    return 5;
}

int VendorWrite(MbSlave& s, const uint8_t* pdu, int len, uint8_t* out) {
    if (len < 5) return -MB_EX_VALUE;
    const int reg = CBufHelper::wdFromBuf(pdu + 1);
    const int count = CBufHelper::wdFromBuf(pdu + 3);
    if (count < 1 || count > kMaxVendorWords || len != 5 + 2 * count || reg + count > 0x10000)
        return -MB_EX_VALUE;
    MbTable& vw = s.tables["vw"];
    for (int i = 0; i < count; i++)
        vw[static_cast<uint16_t>(reg + i)] =
            static_cast<uint16_t>(CBufHelper::wdFromBuf(pdu + 5 + 2 * i));
    for (int i = 0; i < 5; i++) out[i] = pdu[i];
    return 5;
}

const MbFunction kFd220Write(5, WriteCoil, "fd220");
const MbFunction kPd2206Write(8, VendorWrite, "pd2206");

}  // namespace
