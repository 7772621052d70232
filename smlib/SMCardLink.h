// One request of the access-control devices and its reply, judged in one
// place: the serial reader's 34-byte frames with their 16-bit sum and the
// networked controller's 64-byte packets. What differs (the pause, the
// lengths taken, the sum) is data of the call.
//
// The reply lands in the caller's buffer only when it is taken, so a failed
// exchange leaves the last good reply as it was.
#ifndef VEK_SMCARDLINK_H
#define VEK_SMCARDLINK_H

class ISerBase;

// The serial reader's frame: 7E, address, command, 26 data bytes, the sum
// of bytes 1 to 30, 0D.
#define CARD_FRAME_LEN 34
#define CARD_DATA_MAX 26

struct tagCardRules {
    int waitMs;  // pause between the write and the read (0: none)
    int max;     // bytes read at most
    int need;    // fewest bytes taken
    bool exact;  // need is the only length taken
    bool sum;    // the reply is a reader frame whose sum must agree
};

enum CardVerdict {
    CARD_OK,
    CARD_WRITE_FAILED,  // no channel, or the request did not go out whole
    CARD_NO_REPLY,
    CARD_BAD_LENGTH,
    CARD_BAD_SUM,
};

// The reader frame of addr, cmd and data (len bytes; 0 with data given is
// one byte; at most CARD_DATA_MAX) into out: CARD_FRAME_LEN.
int CardFramePack(unsigned char* out, int addr, int cmd, const unsigned char* data, int len);
// Whether frame[0..len) is a whole reader frame with a sum that agrees.
bool CardFrameOk(const unsigned char* frame, int len);

// Writes request[0..len), pauses, reads one reply and judges it; a reply
// taken is copied to reply (rules.max bytes of room) and *got (when given)
// is its length.
CardVerdict CardTransact(ISerBase* port, const unsigned char* request, int len,
                         const tagCardRules& rules, unsigned char* reply, int* got = 0);

#endif
