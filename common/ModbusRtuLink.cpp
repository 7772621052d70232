/*
 * Sends one Modbus request over a serial port and judges the answer. Transact purges if asked,
 * writes, waits and reads once, then hands the bytes to MbCheckReply, which applies the checks
 * selected in the rules and reports the first that fails. The verdict and the received count stay
 * in the link object until the next Transact overwrites them, while the return value is the length
 * of an accepted frame or 0. MbCheckReply keeps no state and needs no port.
 */
#include "ModbusRtuLink.h"

#include "BufHelper.h"
#include "ISerBase.h"

namespace {

const unsigned char kExceptionBit = 0x80;
const int kHeadLen = 3;  // address, function, byte count
const int kCrcLen = 2;
const int kCrcMaxBytes = 255;  // crc16 counts in 8 bits

// The byte count a read of count items with function fc answers with, with
// regBytes data bytes per register; -1 for functions that are no plain read.
int ExpectedCount(unsigned char fc, int count, int regBytes) {
    if (fc == 1 || fc == 2) return (count + 7) / 8;
    if (fc == 3 || fc == 4) return regBytes * count;
    return -1;
}

bool CrcOk(const unsigned char* frame, int len) {
    const int covered = len - kCrcLen;
    // The upper limit keeps the cast below from dropping bits: 256 covered bytes would be passed
    // to crc16 as 0.
    if (covered < 1 || covered > kCrcMaxBytes) return false;
    return CBufHelper::crc16(frame, static_cast<unsigned char>(covered)) ==
           CBufHelper::wdFromBufLH(frame + covered);
}

}  // namespace

MbVerdict MbCheckReply(const unsigned char* reply, int len, const unsigned char* request,
                       const tagMbRules& rules, int* frameLen) {
    const unsigned char addr = request[0];
    const unsigned char fc = request[1];
    if (frameLen != nullptr) *frameLen = 0;
    if (reply == nullptr || len <= 0) return MB_NO_REPLY;
    const unsigned checks = rules.checks;
    const bool framed = (checks & MB_CHECK_FRAME) != 0;
    // These checks read up to reply[2], so the three head bytes must be there first.
    if (checks & (MB_CHECK_ADDR | MB_CHECK_FUNC | MB_CHECK_COUNT | MB_CHECK_CRC | MB_CHECK_FRAME) &&
        len < kHeadLen)
        return MB_SHORT;
    // An intact frame first: the other fields of a garbled one say nothing.
    if ((checks & MB_CHECK_CRC) && !framed && !CrcOk(reply, len)) return MB_BAD_CRC;
    if ((checks & MB_CHECK_ADDR) && reply[0] != addr) return MB_WRONG_ADDR;
    if (checks & MB_CHECK_FUNC) {
        // Tested before any use of reply[2] as a byte count, since an exception reply carries its
        // exception code there. Function 3 is refused as 0x83.
        if (reply[1] == (fc | kExceptionBit)) return MB_EXCEPTION;
        if (reply[1] != fc) return MB_WRONG_FUNC;
    }
    int taken = len;
    if (framed) {
        // The frame's own byte count sets its length: a count of 4 gives 3 + 4 + 2 = 9. Bytes
        // received beyond that are tolerated and left out of the CRC and of frameLen.
        taken = kHeadLen + reply[2] + kCrcLen;
        if (taken > len) return MB_BAD_COUNT;
        if (!CrcOk(reply, taken)) return MB_BAD_CRC;
    } else if (checks & MB_CHECK_COUNT) {
        // The item count is taken from request bytes 4 and 5, so this check needs a request with
        // the full read header.
        const int expected = ExpectedCount(fc, CBufHelper::wdFromBuf(request + 4),
                                           (checks & MB_COUNT_BYTES) ? 1 : 2);
        if (kHeadLen + reply[2] + kCrcLen != len || (expected >= 0 && reply[2] != expected))
            return MB_BAD_COUNT;
    }
    if (taken < rules.need) return MB_SHORT;
    if (frameLen != nullptr) *frameLen = taken;
    return MB_OK;
}

const char* MbVerdictName(MbVerdict verdict) {
    static const char* const kNames[] = {
        "ok",        "no channel",     "write failed", "no reply", "wrong address",
        "exception", "wrong function", "bad count",    "bad crc",  "short",
    };
    const int i = static_cast<int>(verdict);
    // The names are indexed by the verdict's value, so their order must follow the enum; a value
    // outside the table gives "?".
    return i >= 0 && i < static_cast<int>(sizeof kNames / sizeof kNames[0]) ? kNames[i] : "?";
}

CModbusRtuLink::CModbusRtuLink(ISerBase* port, PFN_SleepMs sleep)
    : m_pSer(port), m_sleep(sleep), m_verdict(MB_NO_REPLY), m_received(0) {}

int CModbusRtuLink::Transact(const unsigned char* request, int len, const tagMbRules& rules,
                             unsigned char* reply, int max) {
    m_received = 0;
    if (m_pSer == nullptr || !m_pSer->IsOpen()) {
        m_verdict = MB_NO_PORT;
        return 0;
    }
    // Has to precede the write, or it could discard the reply itself.
    if (rules.purge) m_pSer->Purge();
    // A partial write counts as a failure, and no reply is then read.
    if (len <= 0 || m_pSer->Write(request, len) != len) {
        m_verdict = MB_WRITE_FAILED;
        return 0;
    }
    if (rules.waitMs > 0 && m_sleep != nullptr) m_sleep(rules.waitMs);
    const int r = max > 0 ? m_pSer->Read(reply, max, 0) : 0;
    // A negative count, or one larger than the buffer, is treated as nothing received, so
    // MbCheckReply never looks past reply.
    m_received = r > 0 && r <= max ? r : 0;
    int taken = 0;
    m_verdict = MbCheckReply(reply, m_received, request, rules, &taken);
    return taken;
}
