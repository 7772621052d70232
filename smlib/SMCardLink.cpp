/*
 * Builds the reader's frames and carries out one request and reply for the serial and the
 * networked devices. CardTransact checks in a fixed order, length before sum, and copies to the
 * caller last. It looks at no byte of the reply unless the rules ask for the sum, when CardFrameOk
 * is consulted.
 */
#include "SMCardLink.h"

#include <string.h>

#include "BufHelper.h"
#include "ISerBase.h"
#include "SMClock.h"

namespace {

const unsigned char kStart = 0x7E;
const unsigned char kEnd = 0x0D;
const int kSumAt = 31;
// The longest reply any rule reads.
const int kMaxReply = 256;

}  // namespace

int CardFramePack(unsigned char* out, int addr, int cmd, const unsigned char* data, int len) {
    memset(out, 0, CARD_FRAME_LEN);
    out[0] = kStart;
    CBufHelper::wdToBufLH(out + 1, static_cast<unsigned short>(addr));
    CBufHelper::wdToBufLH(out + 3, static_cast<unsigned short>(cmd));
    if (data != NULL) {
        // Data fills bytes 5 to 30 at most, as 5 + 26 = 31 is where the sum begins; unused bytes
        // stay zero and are summed too.
        if (len <= 0) len = 1;
        if (len > CARD_DATA_MAX) len = CARD_DATA_MAX;
        memcpy(out + 5, data, static_cast<size_t>(len));
    }
    CBufHelper::wdToBufLH(out + kSumAt, CBufHelper::sum(out + 1, kSumAt - 1));
    out[CARD_FRAME_LEN - 1] = kEnd;
    return CARD_FRAME_LEN;
}

bool CardFrameOk(const unsigned char* frame, int len) {
    return len == CARD_FRAME_LEN &&
           CBufHelper::sum(frame + 1, kSumAt - 1) == CBufHelper::wdFromBufLH(frame + kSumAt);
}

CardVerdict CardTransact(ISerBase* port, const unsigned char* request, int len,
                         const tagCardRules& rules, unsigned char* reply, int* got) {
    if (got != NULL) *got = 0;
    if (port == NULL || port->Write(request, len) != len) return CARD_WRITE_FAILED;
    SMSleepMs(rules.waitMs);
    unsigned char scratch[kMaxReply];
    const int max = rules.max < kMaxReply ? rules.max : kMaxReply;
    const int r = port->Read(scratch, max, 0);
    // A count above max is treated like silence, so the copy below never passes the end of
    // scratch.
    const int n = r > 0 && r <= max ? r : 0;
    if (n == 0) return CARD_NO_REPLY;
    if (n < rules.need || (rules.exact && n != rules.need)) return CARD_BAD_LENGTH;
    if (rules.sum && !CardFrameOk(scratch, n)) return CARD_BAD_SUM;
    memcpy(reply, scratch, static_cast<size_t>(n));
    if (got != NULL) *got = n;
    return CARD_OK;
}
