/*
 * Packs a number and UTF-16 units into a CDMA message and writes it as hex text. The address and
 * the user data are first collected bit by bit in two tagBits, since their fields do not fall on
 * octet boundaries; tagHex then writes head, address and bearer data in order, with the length
 * octets taken from the finished buffers.
 */
#include "SMAlmPTW75Msg.h"

#include <string.h>

#include "SMSmsPdu.h"

namespace {

const unsigned kUnicodeEncoding = 4;   // 00100: 16-bit units
const unsigned kDtmfZero = 10;         // '0' is 1010 in DTMF coding

// Bits appended high first into whole octets.
struct tagBits {
    unsigned char b[160];
    int bits;
    void Put(unsigned value, int n) {
        for (int i = n - 1; i >= 0; i--, bits++)
            if (bits < 8 * static_cast<int>(sizeof b) && ((value >> i) & 1u))
                b[bits / 8] = static_cast<unsigned char>(b[bits / 8] | (0x80u >> (bits % 8)));
    }
    int Octets() const { return (bits + 7) / 8; }
};

// Lower-case hex text appended at out[*len], bounded by size.
struct tagHex {
    char* out;
    int size;
    int len;
    bool Put(const unsigned char* p, int n) {
        static const char kDigits[] = "0123456789abcdef";
        // The limit is strict to leave room for the NUL: four octets need a size of at least 9.
        if (len + 2 * n >= size) return false;
        for (int i = 0; i < n; i++) {
            out[len++] = kDigits[p[i] >> 4];
            out[len++] = kDigits[p[i] & 0x0F];
        }
        out[len] = '\0';
        return true;
    }
    bool Put(unsigned char v) { return Put(&v, 1); }
};

}  // namespace

int CdmaMessageHex(const char* digits, const unsigned char* utf16, int units, char* out, int size) {
    if (!SmsNumberOk(digits, CDMA_DIGITS_MAX, false) || units < 0 || units > CDMA_UNITS_MAX ||
        size <= 0)
        return -1;
    tagBits address = {{0}, 0};
    const int n = static_cast<int>(strlen(digits));
    address.Put(0, 2);  // digit mode and number mode 0: DTMF digits
    // The number "120" takes 2 + 8 + 12 = 22 bits, so 3 octets with two zero bits at the end.
    address.Put(static_cast<unsigned>(n), 8);
    for (int i = 0; i < n; i++)
        address.Put(digits[i] == '0' ? kDtmfZero : static_cast<unsigned>(digits[i] - '0'), 4);
    tagBits ud = {{0}, 0};
    ud.Put(kUnicodeEncoding, 5);
    ud.Put(static_cast<unsigned>(units), 8);
    for (int i = 0; i < units; i++) ud.Put((utf16[2 * i] << 8u) | utf16[2 * i + 1], 16);
    // These three bits fill the last octet: 71 units make 5 + 8 + 1136 + 3 = 1152 bits, 144
    // octets, within the 160 of tagBits.
    ud.Put(0, 3);

    static const unsigned char kHead[] = {0x00, 0x00, 0x02, 0x10, 0x02, 0x04};
    static const unsigned char kMessageId[] = {0x00, 0x03, 0x20, 0x00, 0x00, 0x01};
    tagHex hex = {out, size, 0};
    out[0] = '\0';
    // The chain stops at the first part that does not fit, so after -1 out may hold the beginning
    // of a message.
    const bool fits = hex.Put(kHead, sizeof kHead) &&
                      hex.Put(static_cast<unsigned char>(address.Octets())) &&
                      hex.Put(address.b, address.Octets()) && hex.Put(0x08) &&
                      hex.Put(static_cast<unsigned char>(sizeof kMessageId + 1 + ud.Octets())) &&
                      hex.Put(kMessageId, sizeof kMessageId) &&
                      hex.Put(static_cast<unsigned char>(ud.Octets())) && hex.Put(ud.b, ud.Octets());
    return fits ? hex.len : -1;
}
