// Devices that report their flags as coils: the dry-type transformer
// controllers of profiles "bwdk3208e" and "transf", and the discharge switch
// ("fd220", whose writes are in fc_dio.cpp). fc 1 reads the "co"
// table, one bit per coil, least significant bit first; coils the image does
// not set are off.
#include "BufHelper.h"
#include "mbsim.h"

namespace {

const int kMaxCoils = 2000;

int ReadCoils(MbSlave& s, const uint8_t* pdu, int len, uint8_t* out) {
    if (len != 5) return -MB_EX_VALUE;
    const int reg = CBufHelper::wdFromBuf(pdu + 1);
    const int count = CBufHelper::wdFromBuf(pdu + 3);
    if (count < 1 || count > kMaxCoils || reg + count > 0x10000) return -MB_EX_VALUE;
    const MbTable& co = s.tables["co"];
    const int bytes = (count + 7) / 8;
    out[0] = pdu[0];
    out[1] = static_cast<uint8_t>(bytes);
    for (int i = 0; i < bytes; i++) out[2 + i] = 0;
    for (int i = 0; i < count; i++) {
        auto it = co.find(static_cast<uint16_t>(reg + i));
        if (it != co.end() && it->second != 0) out[2 + i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    }
    return 2 + bytes;
}

const MbFunction kBwdkCoils(1, ReadCoils, "bwdk3208e");
const MbFunction kTransfCoils(1, ReadCoils, "transf");
const MbFunction kFd220Coils(1, ReadCoils, "fd220");

}  // namespace
