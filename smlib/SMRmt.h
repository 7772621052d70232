// The remote alarm module's frame protocol: one request, its reply, checked.
//
//   AA LEN(2, big-endian) CMD DATA(LEN) CHK 55      CHK = CMD ^ every DATA byte
//
// A reply carries its request's CMD. The layer knows no channel: it reaches
// the port through the six pointers below, which the alarm-module driver
// points at its channel (the host may point them elsewhere). Every rmt_
// call returns 0 on success and 1 on failure; nothing is retried here.
#ifndef VEK_SMRMT_H
#define VEK_SMRMT_H

// Most data bytes of a request; the frame is RMT_FRAME_MAX bytes at most.
#define RMT_DATA_MAX 508
#define RMT_FRAME_MAX (RMT_DATA_MAX + 6)
// A reply is read into RMT_REPLY_MAX bytes: LEN above RMT_REPLY_DATA_MAX
// is refused.
#define RMT_REPLY_MAX 32
#define RMT_REPLY_DATA_MAX (RMT_REPLY_MAX - 3)
// Bytes of a picture per upload request.
#define RMT_PIC_CHUNK 256

extern "C" {

// send_data: 0 when every byte was written. recv_data: exactly len bytes
// when they come within the port's wait, *got the number delivered; a
// non-zero low byte of its result is a failure.
extern int (*open_port)(unsigned char port, unsigned long baud);
extern int (*send_data)(unsigned char* buf, unsigned long len);
extern int (*recv_data)(unsigned char* buf, unsigned long len, unsigned long* got);
extern int (*close_port)(unsigned char port);
extern int (*set_timeout)(unsigned long gap, unsigned long wait);
extern int (*purge_port)(unsigned char port);

// open_port(0, 115200); 0 whatever it gives.
int rmt_ctrl_init(void);
// out: 4 bytes (20 for rmt_get_rmt_req); the bytes a short reply does not
// carry are zero.
int rmt_get_device_id(unsigned char* out);
int rmt_get_status(unsigned char* out);
int rmt_get_rmt_req(unsigned char* out);
int rmt_read_io(unsigned char* out);
int rmt_get_sig_qty(unsigned char* out);
int rmt_clr_tts_text(void);
int rmt_set_tts_text(char* text);
int rmt_set_snapshot(char* text);
int rmt_reset_gsm(void);
// *out: the module's answer byte.
int rmt_send_sms(char* phone, char* text, unsigned char* out);
int rmt_send_mms(char* phone, unsigned char* pic, unsigned long len);
int rmt_reset_pstn(void);
int rmt_pstn_dial(char* number, char* text);
int rmt_tts_local(char* text);
int rmt_ctrl_relay(int relay, int state);

}  // extern "C"

// One chunk of a picture (at most RMT_PIC_CHUNK bytes from rmt_send_mms);
// its acknowledgement carries no data.
int rmt_upload_pic(unsigned char* chunk, unsigned long n);

#endif
