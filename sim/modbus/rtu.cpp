// One RTU request in, its reply (or silence) out, faults applied.
#include <vector>

#include "BufHelper.h"
#include "mbsim.h"

namespace {

struct tagFunction {
    uint8_t fc;
    MbHandler handler;
    std::string profile;
};

std::vector<tagFunction>& Functions() {
    static std::vector<tagFunction> functions;
    return functions;
}

int WithCrc(uint8_t* frame, int len) {
    CBufHelper::wdToBufLH(frame + len, CBufHelper::crc16(frame, static_cast<unsigned char>(len)));
    return len + 2;
}

// Leaves the last register (of coils, the last byte) out of the reply PDU
// pdu[0..len) to the read request frame[0..frameLen); the length left. Other
// replies stay.
int WithFewer(const uint8_t* frame, int frameLen, uint8_t* pdu, int len) {
    const uint8_t fc = frame[1];
    if (fc < 1 || fc > 4 || frameLen != 8 || len < 2 || pdu[0] != fc || pdu[1] != len - 2)
        return len;
    const int bytes = pdu[1];
    const int count = CBufHelper::wdFromBuf(frame + 4);
    // Bytes per register as the handler answered: two, or one for the
    // profiles that send a byte per register.
    const int drop = fc >= 3 && count > 0 && bytes >= count ? bytes / count : 1;
    if (bytes < drop) return len;
    pdu[1] = static_cast<uint8_t>(bytes - drop);
    return len - drop;
}

}  // namespace

MbFunction::MbFunction(uint8_t fc, MbHandler handler, const char* profile) {
    Functions().push_back({fc, handler, profile});
}

MbHandler MbFindFunction(uint8_t fc, const MbSlave& slave) {
    MbHandler common = NULL;
    for (const tagFunction& f : Functions()) {
        if (f.fc != fc) continue;
        if (!slave.profile.empty() && f.profile == slave.profile) return f.handler;
        if (f.profile.empty()) common = f.handler;
    }
    return common;
}

int MbAnswer(MbImage& image, const uint8_t* frame, int len, uint8_t* out) {
    if (len < 4 || len > 256) return 0;
    if (CBufHelper::crc16(frame, static_cast<unsigned char>(len - 2)) !=
        CBufHelper::wdFromBufLH(frame + len - 2))
        return 0;  // a real slave ignores a damaged request
    auto it = image.find(frame[0]);
    if (it == image.end()) return 0;  // not ours
    MbSlave& slave = it->second;
    if (slave.fault == MB_FAULT_SILENT) return 0;

    out[0] = frame[0];
    int pdu;
    MbHandler handler = MbFindFunction(frame[1], slave);
    if (slave.fault == MB_FAULT_EXCEPTION)
        pdu = -slave.exception;
    else if (handler == NULL)
        pdu = -MB_EX_FUNCTION;
    else
        pdu = handler(slave, frame + 1, len - 3, out + 1);
    if (pdu < 0) {
        out[1] = static_cast<uint8_t>(frame[1] | 0x80);
        out[2] = static_cast<uint8_t>(-pdu);
        pdu = 2;
    } else if (slave.fault == MB_FAULT_FEWER) {
        pdu = WithFewer(frame, len, out + 1, pdu);
    }
    int n = WithCrc(out, 1 + pdu);
    if (slave.fault == MB_FAULT_BADCRC) out[n - 1] ^= 0x5A;
    if (slave.fault == MB_FAULT_SHORT) n /= 2;
    return n;
}
