/*
 * Builds a fixed 8-byte request, sends it and accepts the reply on its framing alone. A closed
 * port, a short write, an empty read and a bad frame all give 0, so callers cannot tell them
 * apart.
 */
#include "SMUpsFrame.h"

#include <stddef.h>

#include "ISerBase.h"
#include "SMClock.h"

namespace {

const unsigned char kStart = 0xEA;
const unsigned char kEnd = 0x16;

}  // namespace

int UpsFrameBuild(unsigned char* out, unsigned char address, unsigned char command) {
    out[0] = kStart;
    out[1] = 2;
    out[2] = 2;
    out[3] = kStart;
    out[4] = address;
    out[5] = command;
    out[6] = static_cast<unsigned char>(address + command);
    out[7] = kEnd;
    return UPS_FRAME_REQUEST;
}

int UpsFrameCheck(const unsigned char* reply, int len, const tagUpsFrameRules& rules) {
    if (len < 3 || reply[0] != kStart || reply[1] != reply[2]) return 0;
    const int payload = reply[1];
    // With L = 47 the end byte is at offset 52, so at least 53 bytes are needed. Bytes after it
    // are tolerated and counted in the result.
    if (payload < rules.minPayload || len < payload + 6 || reply[payload + 5] != kEnd) return 0;
    return len;
}

int UpsFrameTransact(ISerBase* port, const unsigned char* request, int len,
                     const tagUpsFrameRules& rules, unsigned char* reply, int size) {
    if (port == NULL || port->IsOpen() == 0) return 0;
    if (port->Write(request, len) != len) return 0;
    SMSleepMs(rules.waitMs);
    const int max = rules.max < size ? rules.max : size;
    const int n = port->Read(reply, max, 0);
    if (n <= 0 || n > max) return 0;
    return UpsFrameCheck(reply, n, rules);
}
