// One command of the serial camera and its reply, judged in one place.
//
// Camera replies carry no check sum: a reply is taken on its first bytes
// alone, and only on bytes that arrived. What differs between the commands
// (the pause before the read, how much is read, the accepted beginnings) is
// data of the call.
#ifndef VEK_SMCAMERALINK_H
#define VEK_SMCAMERALINK_H

class ISerBase;

// A beginning a reply is accepted on.
struct tagCamHead {
    const unsigned char* bytes;
    int len;
};

struct tagCamRules {
    int sleepMs;   // pause between the write and the read
    int max;       // bytes read at most
    int wait;      // first-byte wait of the read (0: the channel's default)
    int need;      // fewest bytes the caller takes from the reply
    int writes;    // attempts to get the whole request out
    const tagCamHead* heads;
    int nHeads;
};

enum CamVerdict {
    CAM_OK,
    CAM_WRITE_FAILED,  // no channel, or the request never went out whole
    CAM_NO_REPLY,
    CAM_REJECTED,      // bytes came, but none of the accepted beginnings
};

// Whether reply[0..got) begins with one of heads and holds need bytes.
bool CamAccepted(const unsigned char* reply, int got, const tagCamRules& rules);

// Writes request[0..len), pauses, reads one reply into reply (room for
// rules.max bytes) and judges it. *got is the number of bytes read, *wrote
// (when given) the result of the last write.
CamVerdict CamTransact(ISerBase* port, const unsigned char* request, int len,
                       const tagCamRules& rules, unsigned char* reply, int* got,
                       int* wrote = 0);

// Reads chunk bytes at most per read into buf[0..size) until a read gives
// nothing or buf is full: the bytes received.
int CamReadAll(ISerBase* port, unsigned char* buf, int size, int chunk);

#endif
