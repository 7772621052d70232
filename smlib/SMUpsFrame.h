// One request of the three-phase UPS units' byte frames and its reply,
// checked in one place.
//
// Request, 8 bytes: EA 02 02 EA address command checksum 16, the checksum
// being (address + command) mod 256. Reply: EA L L ... with L payload bytes
// from offset 4, then a checksum byte and 16 at offset L + 5. A reply is
// taken on its framing; its checksum, address and command are not examined.
// What a command's reply must carry (its shortest payload) is data of the
// call.
#ifndef VEK_SMUPSFRAME_H
#define VEK_SMUPSFRAME_H

class ISerBase;

#define UPS_FRAME_REQUEST 8

struct tagUpsFrameRules {
    int waitMs;      // pause between the write and the read
    int max;         // read maximum
    int minPayload;  // fewest payload bytes L: the fields read lie within it
};

// The request for address and command into out (8 bytes); its length.
int UpsFrameBuild(unsigned char* out, unsigned char address, unsigned char command);

// The length of the frame reply[0..len) holds, or 0 when it is not one
// under rules.
int UpsFrameCheck(const unsigned char* reply, int len, const tagUpsFrameRules& rules);

// Writes request[0..len), waits, reads one reply of at most rules.max bytes
// (and at most size) and checks it: the reply's length, or 0.
int UpsFrameTransact(ISerBase* port, const unsigned char* request, int len,
                     const tagUpsFrameRules& rules, unsigned char* reply, int size);

#endif
