/*
 * Sends one framed request at a time to an alarm module and accepts the reply only when command,
 * check sum and end byte agree. The rmt_ calls pack their arguments into an RmtData and go through
 * Plain, or through Fetch when reply bytes are wanted; both end in Transact. Transact writes and
 * reads through the global function pointers, so send_data and recv_data have to be set before a
 * request can succeed. Picture messages and spoken calls are chains of such requests that stop at
 * the first failure.
 */
#include "SMRmt.h"

#include <string.h>

extern "C" {
int (*open_port)(unsigned char, unsigned long) = NULL;
int (*send_data)(unsigned char*, unsigned long) = NULL;
int (*recv_data)(unsigned char*, unsigned long, unsigned long*) = NULL;
int (*close_port)(unsigned char) = NULL;
int (*set_timeout)(unsigned long, unsigned long) = NULL;
int (*purge_port)(unsigned char) = NULL;
}

namespace {

const unsigned char kStart = 0xAA;
const unsigned char kEnd = 0x55;

enum RmtCmd {
    RMT_DEVICE_ID = 0x01,
    RMT_STATUS = 0x02,
    RMT_CLR_TTS = 0x03,
    RMT_SET_TTS = 0x04,
    RMT_SNAPSHOT = 0x05,
    RMT_SIG_QTY = 0x06,
    RMT_RMT_REQ = 0x07,
    RMT_RESET_GSM = 0x10,
    RMT_SMS = 0x11,
    RMT_START_UPLOAD = 0x12,
    RMT_UPLOAD = 0x13,
    RMT_END_UPLOAD = 0x14,
    RMT_MMS = 0x15,
    RMT_RESET_PSTN = 0x20,
    RMT_DIAL = 0x21,
    RMT_TTS_LOCAL = 0x31,
    RMT_RELAY = 0x32,
    RMT_READ_IO = 0x33,
};

// How a reply's LEN is taken. cap >= 0: a LEN above it is read as cap.
// exact >= 0: the header must be AA 00 exact.
struct RmtReplyRule {
    int cap;
    int exact;
};
const RmtReplyRule kAnyLen = {-1, -1};

// A request's data as up to three pieces, each a text with its NUL or
// bytes.
struct RmtData {
    // Borrowed pointers: the caller's texts and arrays have to live until send_packet has copied
    // them. There is room for three pieces, and Bytes relies on its callers to add no more.
    const unsigned char* piece[3];
    size_t len[3];
    int n;

    RmtData() : n(0) {}
    RmtData& Bytes(const void* p, size_t len_) {
        piece[n] = static_cast<const unsigned char*>(p);
        len[n++] = len_;
        return *this;
    }
    // The NUL goes out with the text, so two texts in a row stay separable: "12" and "A" become 31
    // 32 00 41 00.
    RmtData& Text(const char* s) { return Bytes(s, strlen(s) + 1); }
    size_t Total() const {
        size_t t = 0;
        for (int i = 0; i < n; i++) t += len[i];
        return t;
    }
};

unsigned char calc_chksum(const unsigned char* buf, unsigned short n) {
    unsigned char x = 0;
    for (unsigned short i = 0; i < n; i++) x ^= buf[i];
    return x;
}

// The frame of cmd and data to send_data; its result is not examined, so a
// failed send shows as a missing reply. The caller keeps data within
// RMT_DATA_MAX.
int send_packet(unsigned char cmd, const RmtData& data) {
    unsigned char frame[RMT_FRAME_MAX];
    const size_t len = data.Total();
    frame[0] = kStart;
    frame[1] = static_cast<unsigned char>(len >> 8);
    frame[2] = static_cast<unsigned char>(len);
    frame[3] = cmd;
    size_t at = 4;
    for (int i = 0; i < data.n; i++) {
        // A piece of length zero may have a null pointer, as rmt_upload_pic allows, and memcpy
        // must not be given one.
        if (data.len[i] > 0) memcpy(frame + at, data.piece[i], data.len[i]);
        at += data.len[i];
    }
    // CHK starts at CMD and leaves out the start byte and LEN. Relay 1 with state 1 goes out as AA
    // 00 02 32 01 01 32 55, since 32 ^ 01 ^ 01 is 32.
    frame[at] = calc_chksum(frame + 3, static_cast<unsigned short>(len + 1));
    frame[at + 1] = kEnd;
    send_data(frame, static_cast<unsigned long>(at + 2));
    return 1;
}

bool Receive(unsigned char* buf, size_t n) {
    unsigned long got = 0;
    return (recv_data(buf, n, &got) & 0xFF) == 0 && got == n;
}

// One request and its checked reply. reply (RMT_REPLY_MAX bytes) then holds
// CMD, DATA, CHK, end byte; *len the LEN taken. 0 or 1 as the rmt_ calls.
int Transact(unsigned char cmd, const RmtData& data, const RmtReplyRule& rule, unsigned char* reply,
             int* len) {
    if (send_data == NULL || recv_data == NULL) return 1;
    // Has to come before send_packet, which copies into a frame with room for RMT_DATA_MAX data
    // bytes and leaves the check to its caller.
    if (data.Total() > RMT_DATA_MAX) return 1;
    // Purging before the send keeps leftovers of an earlier exchange out of this reply; done
    // later, it could drop the reply itself.
    if (purge_port != NULL) purge_port(0);
    send_packet(cmd, data);
    if (!Receive(reply, 3)) return 1;
    if (rule.exact >= 0 && (reply[0] != kStart || reply[1] != 0 || reply[2] != rule.exact))
        return 1;
    int n = reply[1] << 8 | reply[2];
    // The capped LEN also decides how many bytes are read next and where CHK and the end byte are
    // looked for.
    if (rule.cap >= 0 && n > rule.cap) n = rule.cap;
    if (n > RMT_REPLY_DATA_MAX) return 1;
    // Overwrites the header, so from here on reply[0] is CMD, the data starts at reply[1], CHK is
    // at n + 1 and the end byte at n + 2. The largest n, 29, fills all 32 bytes.
    if (!Receive(reply, static_cast<size_t>(n) + 3)) return 1;
    if (reply[0] != cmd || reply[n + 2] != kEnd ||
        reply[n + 1] != calc_chksum(reply, static_cast<unsigned short>(n + 1)))
        return 1;
    *len = n;
    return 0;
}

// A request whose reply is only checked.
int Plain(unsigned char cmd, const RmtData& data = RmtData(), const RmtReplyRule& rule = kAnyLen) {
    unsigned char reply[RMT_REPLY_MAX];
    int len;
    return Transact(cmd, data, rule, reply, &len);
}

// A request without data whose reply's first n data bytes go to out; the
// ones the reply does not carry are zero.
int Fetch(unsigned char cmd, unsigned char* out, int n, const RmtData& data = RmtData(),
          const RmtReplyRule& rule = kAnyLen) {
    unsigned char reply[RMT_REPLY_MAX];
    int len;
    if (out == NULL || Transact(cmd, data, rule, reply, &len) != 0) return 1;
    const int have = len < n ? len : n;
    memcpy(out, reply + 1, static_cast<size_t>(have));
    memset(out + have, 0, static_cast<size_t>(n - have));
    return 0;
}

int rmt_start_upload(unsigned char* out) { return Fetch(RMT_START_UPLOAD, out, 1); }
int rmt_end_upload(unsigned char* out) { return Fetch(RMT_END_UPLOAD, out, 1); }
int rmt_do_send_mms(char* phone, unsigned char* out) {
    if (phone == NULL) return 1;
    return Fetch(RMT_MMS, out, 1, RmtData().Text(phone));
}
int rmt_dial_num(char* number) {
    if (number == NULL) return 1;
    return Plain(RMT_DIAL, RmtData().Text(number));
}

}  // namespace

extern "C" {

int rmt_ctrl_init(void) {
    if (open_port != NULL) open_port(0, 115200);
    return 0;
}

int rmt_get_device_id(unsigned char* out) { return Fetch(RMT_DEVICE_ID, out, 4); }
int rmt_get_status(unsigned char* out) {
    const RmtReplyRule rule = {4, -1};
    return Fetch(RMT_STATUS, out, 4, RmtData(), rule);
}
int rmt_get_rmt_req(unsigned char* out) { return Fetch(RMT_RMT_REQ, out, 20); }
int rmt_read_io(unsigned char* out) { return Fetch(RMT_READ_IO, out, 4); }
int rmt_get_sig_qty(unsigned char* out) {
    const RmtReplyRule rule = {-1, 1};
    return Fetch(RMT_SIG_QTY, out, 1, RmtData(), rule);
}

int rmt_clr_tts_text(void) { return Plain(RMT_CLR_TTS); }
int rmt_set_tts_text(char* text) {
    if (text == NULL) return 1;
    return Plain(RMT_SET_TTS, RmtData().Text(text));
}
int rmt_set_snapshot(char* text) {
    if (text == NULL) return 1;
    const RmtReplyRule rule = {-1, 0};
    return Plain(RMT_SNAPSHOT, RmtData().Text(text), rule);
}

int rmt_reset_gsm(void) { return Plain(RMT_RESET_GSM); }
int rmt_send_sms(char* phone, char* text, unsigned char* out) {
    if (phone == NULL || text == NULL) return 1;
    return Fetch(RMT_SMS, out, 1, RmtData().Text(phone).Text(text));
}

// Runs start, chunks, end and send in that order, and each of the three answer bytes has to be 0;
// an answer without data counts as 0 because Fetch fills with zeros. A picture of 600 bytes goes
// up as 256, 256 and 88. A null phone is noticed only in the last step, after the upload.
int rmt_send_mms(char* phone, unsigned char* pic, unsigned long len) {
    unsigned char r = 0;
    if (rmt_start_upload(&r) != 0 || r != 0) return 1;
    for (unsigned long at = 0; at < len; at += RMT_PIC_CHUNK) {
        const unsigned long n = len - at < RMT_PIC_CHUNK ? len - at : RMT_PIC_CHUNK;
        if (rmt_upload_pic(pic + at, n) != 0) return 1;
    }
    if (rmt_end_upload(&r) != 0 || r != 0) return 1;
    return rmt_do_send_mms(phone, &r) == 0 && r == 0 ? 0 : 1;
}

int rmt_reset_pstn(void) { return Plain(RMT_RESET_PSTN); }
// The text is set first, so a refused text means that nothing is dialled.
int rmt_pstn_dial(char* number, char* text) {
    const int r = rmt_set_tts_text(text);
    return r != 0 ? r : rmt_dial_num(number);
}
int rmt_tts_local(char* text) {
    const int r = rmt_set_tts_text(text);
    return r != 0 ? r : Plain(RMT_TTS_LOCAL);
}

int rmt_ctrl_relay(int relay, int state) {
    const unsigned char data[] = {static_cast<unsigned char>(relay),
                                  static_cast<unsigned char>(state)};
    return Plain(RMT_RELAY, RmtData().Bytes(data, sizeof data));
}

}  // extern "C"

int rmt_upload_pic(unsigned char* chunk, unsigned long n) {
    if (chunk == NULL && n > 0) return 1;
    // Any LEN in the reply is taken as 0, so just CMD, CHK and the end byte are read.
    const RmtReplyRule rule = {0, -1};
    return Plain(RMT_UPLOAD, RmtData().Bytes(chunk, n), rule);
}
