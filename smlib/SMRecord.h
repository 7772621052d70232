// Frames of the monitoring protocol (start byte 0x7F, then hex characters:
// VER, ADR, CID1, CID2, LENGTH, INFO, CHKSUM; end byte 0x0D) and the access
// record a reply's INFO carries. Exported for the host; nothing in the
// library calls them.
#ifndef VEK_SMRECORD_H
#define VEK_SMRECORD_H

// INFO bytes of one frame at most, and the frame they make.
#define SM_RECORD_INFO_MAX 120
#define SM_RECORD_FRAME_MAX (18 + 2 * SM_RECORD_INFO_MAX)
// Decoded bytes of one frame at most: VER, ADR, CID1, CID2, LENGTH, INFO.
#define SM_RECORD_DECODED_MAX (6 + SM_RECORD_INFO_MAX)
// INFO of an access record.
#define SM_RECORD_ACCESS_LEN 14

extern "C" {

// The frame of adr, cid1, cid2 and info[0..infoLen) into out (room for
// SM_RECORD_FRAME_MAX bytes), its length in *outLen: 1, or 0 when infoLen
// is negative or above SM_RECORD_INFO_MAX.
int get_cmd_data(unsigned char* out, int* outLen, unsigned char adr, unsigned char cid1,
                 unsigned char cid2, const unsigned char* info, int infoLen);
// The record request: ADR 1, CID1 0x80, CID2 0x4A, INFO F2 EE 00.
int get_monitor_req(unsigned char* out, int* outLen);
// Decodes frame[0..len) into out (room for SM_RECORD_DECODED_MAX bytes):
// 1 with *outLen bytes when the frame is whole (at least 18 bytes, start
// and end bytes, hex characters only, both check sums, LENID the INFO
// present, at most SM_RECORD_INFO_MAX bytes of it), else 0.
int decode_recv_packet(const unsigned char* frame, int len, unsigned char* out, int* outLen);
// The INFO of decoded[0..count) into info (room for SM_RECORD_INFO_MAX
// bytes), its length in *infoLen: 1 for an access record, else 0 (the INFO
// is copied all the same when it lies within count).
int handle_recv_packet(const unsigned char* decoded, int count, unsigned char* info,
                       int* infoLen);

}

#endif
