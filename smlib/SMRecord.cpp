/*
 * Builds and checks frames of hex characters in which the length field and the whole content each
 * carry a check sum. get_cmd_data writes a frame front to back, since the length field must be in
 * place before the packet sum is taken over it. In the other direction decode_recv_packet turns a
 * received frame into plain bytes and handle_recv_packet takes the INFO out of those bytes, so the
 * two are called in that order. No state is kept between calls; the callers supply the buffers.
 */
#include "SMRecord.h"

#include <stdio.h>
#include <string.h>

namespace {

const unsigned char kSoi = 0x7F;
const unsigned char kEoi = 0x0D;
const unsigned char kVersion = 0x10;
const int kHeadChars = 13;  // SOI and the twelve characters up to INFO
const int kTailChars = 5;   // CHKSUM and EOI
const int kLengthAt = 4;    // LENGTH among the decoded bytes
const int kInfoAt = 6;

char HexChar(int v) { return v >= 0 && v <= 15 ? "0123456789ABCDEF"[v] : 0; }

// -1 for a character that is no upper-case hex digit.
int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void PutByte(unsigned char* out, int v) {
    out[0] = static_cast<unsigned char>(HexChar((v >> 4) & 0x0F));
    out[1] = static_cast<unsigned char>(HexChar(v & 0x0F));
}

// The byte of two hex characters, -1 when either is none.
int GetByte(const unsigned char* in) {
    const int hi = HexValue(in[0]), lo = HexValue(in[1]);
    return hi < 0 || lo < 0 ? -1 : hi << 4 | lo;
}

// The top nibble is chosen so that it and the three LENID nibbles add up to 0 modulo 16. Three
// INFO bytes make LENID 6, the nibble sum is 6, 16 - 6 is 0xA, and the field becomes 0xA006.
unsigned calc_length_chksum(unsigned lenId) {
    const unsigned sum = (lenId & 0x0F) + ((lenId >> 4) & 0x0F) + ((lenId >> 8) & 0x0F);
    return ((0u - sum) & 0x0F) << 12 | (lenId & 0x0FFF);
}

// Sums the characters as transmitted, not the bytes they stand for, and negates the sum modulo
// 65536.
unsigned calc_packet_chksum(const unsigned char* chars, int n) {
    unsigned sum = 0;
    for (int i = 0; i < n; i++) sum += chars[i];
    return (0u - sum) & 0xFFFF;
}

int LenId(const unsigned char* decoded) {
    return (decoded[kLengthAt] << 8 | decoded[kLengthAt + 1]) & 0x0FFF;
}

}  // namespace

int get_cmd_data(unsigned char* out, int* outLen, unsigned char adr, unsigned char cid1,
                 unsigned char cid2, const unsigned char* info, int infoLen) {
    if (out == NULL || outLen == NULL || infoLen < 0 || infoLen > SM_RECORD_INFO_MAX ||
        (infoLen > 0 && info == NULL))
        return 0;
    int n = 0;
    out[n++] = kSoi;
    const int head[] = {kVersion, adr, cid1, cid2};
    for (int v : head) {
        PutByte(out + n, v);
        n += 2;
    }
    const unsigned length = calc_length_chksum(static_cast<unsigned>(2 * infoLen));
    PutByte(out + n, static_cast<int>(length >> 8));
    PutByte(out + n + 2, static_cast<int>(length & 0xFF));
    n += 4;
    for (int i = 0; i < infoLen; i++, n += 2) PutByte(out + n, info[i]);
    // SOI stays outside the sum, hence out + 1; decode_recv_packet sums the same range.
    const unsigned sum = calc_packet_chksum(out + 1, n - 1);
    PutByte(out + n, static_cast<int>(sum >> 8));
    PutByte(out + n + 2, static_cast<int>(sum & 0xFF));
    n += 4;
    out[n++] = kEoi;
    *outLen = n;
    return 1;
}

int get_monitor_req(unsigned char* out, int* outLen) {
    const unsigned char info[] = {0xF2, 0xEE, 0x00};
    return get_cmd_data(out, outLen, 0x01, 0x80, 0x4A, info, sizeof info);
}

int decode_recv_packet(const unsigned char* frame, int len, unsigned char* out, int* outLen) {
    if (frame == NULL || out == NULL || outLen == NULL) return 0;
    if (len < kHeadChars + kTailChars || len > SM_RECORD_FRAME_MAX) return 0;
    if (frame[0] != kSoi || frame[len - 1] != kEoi) return 0;
    const unsigned char* sumChars = frame + len - kTailChars;
    const int sumHi = GetByte(sumChars), sumLo = GetByte(sumChars + 2);
    if (sumHi < 0 || sumLo < 0) return 0;
    if (static_cast<unsigned>(sumHi << 8 | sumLo) != calc_packet_chksum(frame + 1, len - kTailChars - 1))
        return 0;
    // What lies between SOI and CHKSUM: at most 258 - 6 = 252 characters, so 126 bytes, exactly
    // the size of decoded.
    const int chars = len - kTailChars - 1;
    if (chars % 2 != 0) return 0;
    unsigned char decoded[SM_RECORD_DECODED_MAX];
    const int count = chars / 2;
    for (int i = 0; i < count; i++) {
        const int v = GetByte(frame + 1 + 2 * i);
        if (v < 0) return 0;
        decoded[i] = static_cast<unsigned char>(v);
    }
    const unsigned length = static_cast<unsigned>(decoded[kLengthAt] << 8 | decoded[kLengthAt + 1]);
    if (calc_length_chksum(length & 0x0FFF) != length) return 0;
    // LENID counts the INFO characters that are there, no more and no less.
    if (LenId(decoded) != 2 * (count - kInfoAt)) return 0;
    // out and *outLen are written only from here on, so a refused frame leaves both untouched.
    memcpy(out, decoded, static_cast<size_t>(count));
    *outLen = count;
    return 1;
}

int handle_recv_packet(const unsigned char* decoded, int count, unsigned char* info,
                       int* infoLen) {
    if (decoded == NULL || info == NULL || infoLen == NULL || count < kInfoAt) return 0;
    // LENID counts characters, two per INFO byte. It can be as large as 4095, so n is held against
    // both count and the room in info before the copy.
    const int n = LenId(decoded) / 2;
    if (n > count - kInfoAt || n > SM_RECORD_INFO_MAX) return 0;
    memcpy(info, decoded + kInfoAt, static_cast<size_t>(n));
    *infoLen = n;
    // Only an INFO of 14 bytes whose last byte is zero is printed and reported as a record.
    if (n != SM_RECORD_ACCESS_LEN || info[13] != 0) return 0;
    printf("卡号:%02X%02X%02X%02X 时间:%02X%02X-%02X-%02X %02X:%02X:%02X\r\n", info[1], info[2],
           info[3], info[4], info[5], info[6], info[7], info[8], info[9], info[10], info[11]);
    return 1;
}
