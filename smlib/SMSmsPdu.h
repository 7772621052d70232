// GSM short messages in PDU mode: SMS-SUBMIT PDUs as hex text (single and
// concatenated), the codecs they use (7-bit packing, 8-bit, UCS-2 from and
// to GBK), semi-octet numbers, and the AT+CMGS exchange over a channel.
//
// gsmSendSms checks its record first and sends nothing for a bad one: every
// number is digits only and fits its field, and the text is taken up to the
// last whole character whose UCS-2 form fits SMS_UCS2_MAX octets.
#ifndef VEK_SMSMSPDU_H
#define VEK_SMSMSPDU_H

class ISerBase;

#define SMS_NUMBER_SIZE 16     // a number field: at most 15 digits and the NUL
#define SMS_TEXT_SIZE 1024     // TP_UD: a GBK text and its NUL
#define SMS_UCS2_MAX 1024      // octets of the UCS-2 form of one message
#define SMS_PART_OCTETS 134    // user-data octets of a single PDU or of a part
#define SMS_PDU_HEX_MAX 512    // a PDU as hex, Ctrl-Z, CR LF and the NUL
#define SMS_DCS_7BIT 0
#define SMS_DCS_UCS2 8

struct SM_PARAM {
    char SC_ADDR[SMS_NUMBER_SIZE];  // service centre, digits; "" = the modem's own
    char TP_DA[SMS_NUMBER_SIZE];    // destination, digits in international form
    unsigned char TP_PID;
    unsigned char TP_DCS;           // 0 7-bit, 8 UCS-2, other 8-bit data
    char TP_SCTS[SMS_NUMBER_SIZE];  // not read
    char TP_UD[SMS_TEXT_SIZE];      // GBK text
};

// 1 when text is at most maxDigits decimal digits, NUL-terminated within
// maxDigits + 1 bytes, and not empty unless emptyOk.
int SmsNumberOk(const char* text, int maxDigits, bool emptyOk);
// Bytes of the longest prefix of the first n bytes of the GBK text that
// ends on a whole character and holds at most maxChars characters.
int SmsGbkPrefix(const char* text, int n, int maxChars);

// n bytes of src converted from the character set from to the set to
// (CBufHelper::conv_code); dst holds 4 * n. Bytes produced.
int SmsConvert(const char* to, const char* from, const char* src, int n, char* dst);

// Hex text, upper case, high nibble first. String2Bytes: characters / 2.
int gsmString2Bytes(const char* src, unsigned char* dst, int nSrc);
// dst holds 2 * nSrc + 1; zero-terminated.
int gsmBytes2String(const unsigned char* src, char* dst, int nSrc);

// 7-bit packing of 7-bit codes (no alphabet translation). Given the length
// plus one, the terminating zero flushes the last carry.
int gsmEncode7bit(const char* src, unsigned char* dst, int nSrc);
// dst holds 8 * nSrc / 7 + 2 characters; zero-terminated.
int gsmDecode7bit(const unsigned char* src, char* dst, int nSrc);
int gsmEncode8bit(const char* src, unsigned char* dst, int nSrc);
// dst holds nSrc + 1.
int gsmDecode8bit(const unsigned char* src, char* dst, int nSrc);
// The whole zero-terminated GBK text as UCS-2, high octet first; nSrc is
// not used. dst holds 4 * strlen(src).
int gsmEncodeUcs2(const char* src, unsigned char* dst, int nSrc);
// nSrc UCS-2 octets as GBK; dst holds 4 * nSrc + 1; zero-terminated.
int gsmDecodeUcs2(const unsigned char* src, char* dst, int nSrc);

// "12345" -> "2143F5"; dst holds nSrc + 2. Characters written.
int gsmInvertNumbers(const char* src, char* dst, int nSrc);
// "2143F5" -> "12345"; dst holds nSrc + 1. Digits written.
int gsmSerializeNumbers(const char* src, char* dst, int nSrc);

// One PDU as hex into dst (SMS_PDU_HEX_MAX): its length, 0 when the record's
// numbers are bad or its user data does not fit one PDU.
int gsmEncodePdu(const SM_PARAM* src, char* dst);
// Part part (from 1) of total of a concatenated UCS-2 message with
// reference ref; 0 as above, or when there is no such part.
int gsmEncodePdul(const SM_PARAM* src, char* dst, int total, int part, int ref);

// 0 .. n-1, the generator seeded with the wall clock's seconds.
int getRandom(int n);

// Sends the record's text: 1 sent, 0 failed (bad record, no prompt, write
// failed, silence), 2 the modem answered a PDU with something but "OK".
// lineEnd 1: CR LF after Ctrl-Z.
int gsmSendSms(ISerBase* port, const SM_PARAM* param, int lineEnd);
// The modem's answer to one PDU: 1, 0 or 2 as above.
int endSendSms(ISerBase* port);

#endif
