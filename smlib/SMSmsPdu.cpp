/*
 * Turns a text-message record into hex PDUs and hands them to a GSM modem over a serial port.
 * gsmSendSms measures the text as UCS-2 and picks either one PDU from gsmEncodePdu or a series
 * from gsmEncodePdul. Each PDU then goes through SendPdu, which announces its length, checks for
 * the prompt, writes the hex and lets endSendSms judge the answer. Sending gives 1 for an answer
 * with OK, 2 for an answer without it and 0 for the other failures. The remaining gsm functions
 * convert between digits, text, octets and hex.
 */
#include "SMSmsPdu.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "BufHelper.h"
#include "ISerBase.h"
#include "SMClock.h"

namespace {

const unsigned char kIntlNumber = 0x91;
const unsigned char kSubmit = 0x11;         // SMS-SUBMIT, relative validity period
const unsigned char kSubmitHeader = 0x51;   // the same with a user-data header
const unsigned char kValidity5Min = 0x00;
const unsigned char kValidity10Min = 0x01;
const int kHeaderOctets = 6;                // 05 00 03 ref total part
const int kUdMax = 140;                     // user data of one PDU
const int kOctetsMax = 256;                 // room for any PDU built here
const int kUcs2Chars = SMS_UCS2_MAX / 2;
const int kReplyMax = 128;
const int kPromptPauseMs = 500;
const int kPduPauseMs = 1500;
const int kAnswerPauseMs = 5000;
const int kAnswerWaitMs = 10000;
const int kQueryPauseMs = 2500;
const int kPartPauseMs = 2500;
const char kPrompt[] = "\r\n> ";

struct tagOctets {
    unsigned char b[kOctetsMax];
    int n;
    void Put(unsigned char v) { b[n++] = v; }
    void Put(const unsigned char* p, int len) {
        memcpy(b + n, p, static_cast<size_t>(len));
        n += len;
    }
};

// The digits as semi-octets.
void PutSemiOctets(tagOctets* o, const char* digits) {
    // The two extra characters leave room for the F that pads an odd count and for the closing
    // zero. "12345" becomes "2143F5" and then the octets 21 43 F5.
    char semi[SMS_NUMBER_SIZE + 2];
    const int n = gsmInvertNumbers(digits, semi, static_cast<int>(strlen(digits)));
    o->n += gsmString2Bytes(semi, o->b + o->n, n);
}

// The service-centre part; its octet count.
int PutServiceCentre(tagOctets* o, const char* sc) {
    const int digits = static_cast<int>(strlen(sc));
    if (digits == 0) {
        o->Put(0);
        return 1;
    }
    // This length counts octets, the number type included, whereas PutDestination stores the count
    // of digits. Thirteen digits take 7 octets, so 8 is stored and 9 returned, which adds the
    // length octet itself.
    o->Put(static_cast<unsigned char>((digits + 1) / 2 + 1));
    o->Put(kIntlNumber);
    PutSemiOctets(o, sc);
    return (digits + 1) / 2 + 2;
}

void PutDestination(tagOctets* o, const char* da) {
    o->Put(static_cast<unsigned char>(strlen(da)));
    o->Put(kIntlNumber);
    PutSemiOctets(o, da);
}

// Everything of an SMS-SUBMIT before its user data, into an empty o.
void PutHead(tagOctets* o, const SM_PARAM* p, unsigned char first, unsigned char dcs,
             unsigned char validity, int udl) {
    o->n = 0;
    PutServiceCentre(o, p->SC_ADDR);
    o->Put(first);
    o->Put(0);  // TP-MR
    PutDestination(o, p->TP_DA);
    o->Put(p->TP_PID);
    o->Put(dcs);
    o->Put(validity);
    o->Put(static_cast<unsigned char>(udl));
}

// Both PDU encoders and gsmSendSms start with this check. It bounds the digit strings for the
// fixed buffers behind them; a plus sign is refused, as kIntlNumber already carries that meaning.
bool RecordOk(const SM_PARAM* p) {
    return p != NULL && SmsNumberOk(p->SC_ADDR, SMS_NUMBER_SIZE - 1, true) &&
           SmsNumberOk(p->TP_DA, SMS_NUMBER_SIZE - 1, false);
}

// The record's text up to the last whole character whose UCS-2 form fits,
// zero-terminated in text (SMS_TEXT_SIZE); its length.
int TextOf(const SM_PARAM* p, char* text) {
    const int n = SmsGbkPrefix(p->TP_UD, static_cast<int>(strnlen(p->TP_UD, SMS_TEXT_SIZE - 1)),
                               kUcs2Chars);
    memcpy(text, p->TP_UD, static_cast<size_t>(n));
    text[n] = '\0';
    return n;
}

// The text as UCS-2 into ucs2 (4 * SMS_TEXT_SIZE): its octet count.
int Ucs2Of(const char* text, int n, unsigned char* ucs2) {
    return SmsConvert("UCS-2", "GBK", text, n, reinterpret_cast<char*>(ucs2));
}

int HexOf(const tagOctets& o, char* dst) { return gsmBytes2String(o.b, dst, o.n); }

bool Holds(const unsigned char* reply, int n, const char* text) {
    // memmem rather than strstr, since a zero byte in the reply would end a string search early.
    return n > 0 && memmem(reply, static_cast<size_t>(n), text, strlen(text)) != NULL;
}

// One reply into reply (kReplyMax + 1), zero-terminated: its length, 0 for none.
int ReadReply(ISerBase* port, unsigned char* reply, int wait) {
    int n = port->Read(reply, kReplyMax, wait);
    if (n < 0) n = 0;
    reply[n] = '\0';
    return n;
}

// A command whose answer only goes to the console.
void Query(ISerBase* port, const char* command, int pauseMs) {
    unsigned char reply[kReplyMax + 1];
    port->WriteStr(command);
    SMSleepMs(pauseMs);
    ReadReply(port, reply, 0);
}

// The AT+CMGS exchange of one PDU (hex, hexLen characters) whose service-
// centre part has scOctets octets.
int SendPdu(ISerBase* port, const char* hex, int hexLen, int scOctets, bool part, int lineEnd) {
    char line[SMS_PDU_HEX_MAX];
    // Built before the command goes out, so a line that does not fit fails without leaving the
    // modem waiting at its prompt. 0x1A (Ctrl-Z) ends the PDU.
    const int lineLen = snprintf(line, sizeof line, "%s\x1A%s", hex, lineEnd == 1 ? "\r\n" : "");
    if (lineLen <= 0 || lineLen >= static_cast<int>(sizeof line)) return 0;
    char command[32];
    // AT+CMGS wants the octets without the service-centre part. With an empty centre, an 11-digit
    // number and one UCS-2 character the PDU has 17 octets, or 34 hex characters, and 34 / 2 - 1
    // gives 16.
    snprintf(command, sizeof command, "AT+CMGS=%d\r", hexLen / 2 - scOctets);
    port->WriteStr(command);
    SMSleepMs(kPromptPauseMs);
    unsigned char reply[kReplyMax + 1];
    const int n = ReadReply(port, reply, 0);
    // The prompt has to be the very first bytes; an echoed command in front of it counts as a
    // failure too.
    if (n < 4 || memcmp(reply, kPrompt, 4) != 0) {
        printf(part ? "[CSMAlmGsm::gsmSendSms] Read TPDU Error\r"
                    : "[CSMAlmGsm::gsmSendSms] Read PDU Error\r");
        // CR-terminated: left open, it would run into the next command.
        Query(port, "AT+CMEE=?\r", kPromptPauseMs);
        return 0;
    }
    const int written = port->WriteStr(line);
    SMSleepMs(kPduPauseMs);
    if (written < lineLen) return 0;
    return endSendSms(port);
}

}  // namespace

// Looks at no more than maxDigits + 1 characters, so a field of that size without a closing zero
// is refused and not overrun.
int SmsNumberOk(const char* text, int maxDigits, bool emptyOk) {
    if (text == NULL) return 0;
    int n = 0;
    for (; text[n] != '\0'; n++)
        if (n >= maxDigits || text[n] < '0' || text[n] > '9') return 0;
    return n > 0 || emptyOk ? 1 : 0;
}

// Counts characters while moving in bytes, so that a cut never falls inside a two-byte character.
// For B8 E6 41 the result is 3 with n = 3 and maxChars = 2, but 0 with n = 1, where the lead byte
// has no trail byte.
int SmsGbkPrefix(const char* text, int n, int maxChars) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    int i = 0;
    for (int chars = 0; i < n && chars < maxChars && p[i] != 0; chars++) {
        int width = 1;
        if (p[i] >= 0x81 && p[i] <= 0xFE) {
            // A lead byte: a whole character only with its trail byte.
            if (i + 1 >= n || p[i + 1] < 0x40 || p[i + 1] == 0x7F || p[i + 1] == 0xFF) break;
            width = 2;
        }
        i += width;
    }
    return i;
}

int SmsConvert(const char* to, const char* from, const char* src, int n, char* dst) {
    libiconv_t cd = libiconv_open(to, from);
    const int produced = CBufHelper::conv_code(cd, dst, src, n);
    if (cd != (libiconv_t)-1) libiconv_close(cd);
    return produced;
}

int gsmString2Bytes(const char* src, unsigned char* dst, int nSrc) {
    for (int i = 0; i + 1 < nSrc; i += 2)
        dst[i / 2] = static_cast<unsigned char>((CBufHelper::ascii2hex(src[i]) << 4) |
                                                CBufHelper::ascii2hex(src[i + 1]));
    return nSrc / 2;
}

int gsmBytes2String(const unsigned char* src, char* dst, int nSrc) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < nSrc; i++) {
        dst[2 * i] = kDigits[src[i] >> 4];
        dst[2 * i + 1] = kDigits[src[i] & 0x0F];
    }
    dst[2 * nSrc] = '\0';
    return 2 * nSrc;
}

// Packs eight 7-bit characters into seven octets: each octet holds what is left of one character
// in its low bits and the low bits of the next one above them. The rest of the last character is
// written only when another follows, so gsmEncodePdu passes the closing zero as well: "AB" with
// its zero gives 41 21, without it only 41.
int gsmEncode7bit(const char* src, unsigned char* dst, int nSrc) {
    int n = 0;
    unsigned carry = 0;
    for (int i = 0; i < nSrc; i++) {
        const unsigned c = static_cast<unsigned char>(src[i]) & 0x7F;
        const int k = i % 8;
        if (k == 0) {
            carry = c;
            continue;
        }
        dst[n++] = static_cast<unsigned char>((c << (8 - k)) | carry);
        carry = c >> k;
    }
    return n;
}

int gsmDecode7bit(const unsigned char* src, char* dst, int nSrc) {
    int n = 0;
    unsigned carry = 0;
    for (int j = 0; j < nSrc; j++) {
        const int k = j % 7;
        dst[n++] = static_cast<char>(((src[j] << k) | carry) & 0x7F);
        carry = src[j] >> (7 - k);
        // Seven octets hold eight characters; the eighth sits entirely in carry by now.
        if (k == 6) {
            dst[n++] = static_cast<char>(carry);
            carry = 0;
        }
    }
    dst[n] = '\0';
    return n;
}

int gsmEncode8bit(const char* src, unsigned char* dst, int nSrc) {
    memcpy(dst, src, static_cast<size_t>(nSrc));
    return nSrc;
}

int gsmDecode8bit(const unsigned char* src, char* dst, int nSrc) {
    memcpy(dst, src, static_cast<size_t>(nSrc));
    dst[nSrc] = '\0';
    return nSrc;
}

// Takes the length from the closing zero, not from the third argument.
int gsmEncodeUcs2(const char* src, unsigned char* dst, int) {
    return Ucs2Of(src, static_cast<int>(strlen(src)), dst);
}

int gsmDecodeUcs2(const unsigned char* src, char* dst, int nSrc) {
    const int n = SmsConvert("GBK", "UCS-2", reinterpret_cast<const char*>(src), nSrc, dst);
    dst[n] = '\0';
    return n;
}

int gsmInvertNumbers(const char* src, char* dst, int nSrc) {
    int n = 0;
    for (int i = 0; i < nSrc; i += 2) {
        dst[n++] = i + 1 < nSrc ? src[i + 1] : 'F';
        dst[n++] = src[i];
    }
    dst[n] = '\0';
    return n;
}

int gsmSerializeNumbers(const char* src, char* dst, int nSrc) {
    int n = 0;
    for (int i = 0; i + 1 < nSrc; i += 2) {
        dst[n++] = src[i + 1];
        dst[n++] = src[i];
    }
    // Undoes the padding of gsmInvertNumbers: "2143F5" swaps back to "12345F" and loses the F.
    if (n > 0 && dst[n - 1] == 'F') n--;
    dst[n] = '\0';
    return n;
}

int gsmEncodePdu(const SM_PARAM* src, char* dst) {
    if (!RecordOk(src)) return 0;
    char text[SMS_TEXT_SIZE];
    const int len = TextOf(src, text);
    unsigned char ud[4 * SMS_TEXT_SIZE];
    int udOctets, udl;
    if (src->TP_DCS == SMS_DCS_UCS2) {
        udl = udOctets = Ucs2Of(text, len, ud);
    } else if (src->TP_DCS == SMS_DCS_7BIT) {
        // For 7-bit text the length field counts characters, not octets: 10 characters give 10,
        // but their 70 bits take 8 + 1 = 9 octets. The limit of 140 octets thus allows 160
        // characters.
        udl = len;
        udOctets = len * 7 / 8 + (len * 7 % 8 != 0);
        gsmEncode7bit(text, ud, len + 1);
    } else {
        udl = udOctets = gsmEncode8bit(text, ud, len);
    }
    if (udOctets > kUdMax) return 0;
    tagOctets o;
    PutHead(&o, src, kSubmit, src->TP_DCS, kValidity5Min, udl);
    o.Put(ud, udOctets);
    return HexOf(o, dst);
}

int gsmEncodePdul(const SM_PARAM* src, char* dst, int total, int part, int ref) {
    if (!RecordOk(src) || total < 1 || total > 255 || part < 1 || part > total) return 0;
    char text[SMS_TEXT_SIZE];
    const int len = TextOf(src, text);
    unsigned char ucs2[4 * SMS_TEXT_SIZE];
    const int octets = Ucs2Of(text, len, ucs2);
    // The whole text is converted again for each part, so the parts fit together only while the
    // record stays unchanged between calls. SMS_PART_OCTETS has to be even, or a character would
    // be split, and has to leave room for the header within kUdMax.
    const int from = (part - 1) * SMS_PART_OCTETS;
    if (from >= octets) return 0;
    const int slice = octets - from < SMS_PART_OCTETS ? octets - from : SMS_PART_OCTETS;
    tagOctets o;
    // The slice is UCS-2 whatever the record says.
    PutHead(&o, src, kSubmitHeader, SMS_DCS_UCS2, kValidity10Min, slice + kHeaderOctets);
    // Concatenation header: 5 octets follow, made of element 00 with 3 octets of data. Part 2 of 3
    // under reference 0x2A reads 05 00 03 2A 03 02.
    const unsigned char header[kHeaderOctets] = {0x05, 0x00, 0x03, static_cast<unsigned char>(ref),
                                                 static_cast<unsigned char>(total),
                                                 static_cast<unsigned char>(part)};
    o.Put(header, kHeaderOctets);
    o.Put(ucs2 + from, slice);
    return HexOf(o, dst);
}

int getRandom(int n) {
    if (n <= 0) return 0;
    unsigned seed = static_cast<unsigned>(SMWallSec());
    return rand_r(&seed) % n;
}

int gsmSendSms(ISerBase* port, const SM_PARAM* param, int lineEnd) {
    if (port == NULL || !RecordOk(param)) return 0;
    char text[SMS_TEXT_SIZE];
    const int len = TextOf(param, text);
    unsigned char ucs2[4 * SMS_TEXT_SIZE];
    // Measured as UCS-2 whatever TP_DCS says, so a 7-bit record too long for one part goes out as
    // UCS-2 parts.
    const int octets = Ucs2Of(text, len, ucs2);
    tagOctets sc;
    sc.n = 0;
    const int scOctets = PutServiceCentre(&sc, param->SC_ADDR);
    char hex[SMS_PDU_HEX_MAX];
    if (octets <= SMS_PART_OCTETS) {
        const int n = gsmEncodePdu(param, hex);
        return n > 0 ? SendPdu(port, hex, n, scOctets, false, lineEnd) : 0;
    }
    const int parts = (octets + SMS_PART_OCTETS - 1) / SMS_PART_OCTETS;
    // One reference for all parts, by which the receiving phone joins them.
    const int ref = getRandom(256);
    for (int part = 1; part <= parts; part++) {
        if (part > 1) SMSleepMs(kPartPauseMs);
        const int n = gsmEncodePdul(param, hex, parts, part, ref);
        const int result = n > 0 ? SendPdu(port, hex, n, scOctets, true, lineEnd) : 0;
        // A failed part ends the sending; the parts before it are already out.
        if (result != 1) return result;
    }
    return 1;
}

int endSendSms(ISerBase* port) {
    SMSleepMs(kAnswerPauseMs);
    unsigned char reply[kReplyMax + 1];
    const int n = ReadReply(port, reply, kAnswerWaitMs);
    printf("[CSMAlmGsm::endSendSms] iread: %d, read=%s\n", n, reply);
    if (n == 0) {
        printf("[CSMAlmGsm::endSendSms] Read Data Error\r");
        return 0;
    }
    // OK may stand anywhere in the reply, for instance after a +CMGS line.
    if (Holds(reply, n, "OK")) return 1;
    printf("[CSMAlmGsm::endSendSms] Check Data Error: %s\r\n", reply);
    Query(port, "AT+CMEE?\r", kQueryPauseMs);
    return 2;
}
