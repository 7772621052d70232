// The leak controller of map 1 writes one register with function 6 in a
// frame that carries a count: fc, register, count 1, the value. The reply
// is the plain function 6 echo.
#include "BufHelper.h"
#include "mbsim.h"

namespace {

int WriteCounted(MbSlave& s, const uint8_t* pdu, int len, uint8_t* out) {
    if (len != 7 || CBufHelper::wdFromBuf(pdu + 3) != 1) return -MB_EX_VALUE;
    MbTable& hr = s.tables["hr"];
    const uint16_t reg = static_cast<uint16_t>(CBufHelper::wdFromBuf(pdu + 1));
    if (hr.find(reg) == hr.end()) return -MB_EX_ADDRESS;
    hr[reg] = static_cast<uint16_t>(CBufHelper::wdFromBuf(pdu + 5));
    out[0] = pdu[0];
    out[1] = pdu[1];
    out[2] = pdu[2];
    out[3] = pdu[5];
    out[4] = pdu[6];
    return 5;
}

const MbFunction kWrite6(6, WriteCounted, "leak1");

}  // namespace
