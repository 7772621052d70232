/*
 * Reads numbers and blank-padded fields out of reply text given as a pointer and a length, so no
 * terminator is needed. UpsGetVals cuts the text at separators and hands each piece to UpsDecimal,
 * taking it only when the whole piece was consumed; UpsHex and UpsIvalTrim work on their own. No
 * state is kept between calls: the caller's position index carries the progress.
 */
#include "SMUpsText.h"

#include <limits.h>
#include <string.h>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsSeparator(char c, const tagUpsNumRules& rules) {
    return c == ' ' || c == '/' || c == '\r' || (rules.plusSeps && c == '+');
}

bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

}  // namespace

int UpsDecimal(const char* text, int len, int scale, int* value) {
    int i = 0;
    const bool negative = len > 0 && text[0] == '-';
    if (len > 0 && (text[0] == '-' || text[0] == '+')) i++;
    long long v = 0;
    int digits = 0;
    for (; i < len && IsDigit(text[i]); i++, digits++) {
        v = v * 10 + (text[i] - '0');
        // Checked after every digit, so v stays small enough that the next step cannot overflow a
        // long long, however many digits follow.
        if (v * scale > INT_MAX) return 0;
    }
    v *= scale;
    if (i < len && text[i] == '.') {
        i++;
        // With scale 10, "12.34" starts from 120; place drops to 1 and adds 3, then to 0, so the 4
        // counts as a digit but adds nothing: 123, five characters taken.
        long long place = scale;
        for (; i < len && IsDigit(text[i]); i++, digits++) {
            place /= 10;
            v += (text[i] - '0') * place;
        }
    }
    // The fraction can still push v over the limit: 214748364.8 at scale 10 is 2147483648 and is
    // refused.
    if (digits == 0 || v > INT_MAX) return 0;
    *value = static_cast<int>(negative ? -v : v);
    return i;
}

int UpsHex(const char* text, int len, unsigned* value) {
    unsigned v = 0;
    int i = 0;
    for (; i < len && HexDigit(text[i]) >= 0; i++) {
        // A ninth digit refuses the whole number, leading zeros included.
        if (i == 8) return 0;
        v = v * 16 + static_cast<unsigned>(HexDigit(text[i]));
    }
    if (i == 0) return 0;
    *value = v;
    return i;
}

int UpsGetVals(int* values, const char* text, int* pos, int len, int count,
               const tagUpsNumRules& rules) {
    int n = 0;
    int open = -1;  // start of the number being read
    for (int i = *pos; i < len; i++) {
        if (IsSeparator(text[i], rules)) {
            if (open < 0) continue;
            int v;
            // In "12a" UpsDecimal takes 2 of 3 characters, so reading ends with *pos still behind
            // the last good number's separator.
            if (UpsDecimal(text + open, i - open, rules.scale, &v) != i - open) return n;
            values[n++] = v;
            *pos = i + 1;
            open = -1;
        } else if (open < 0) {
            if (n >= count) {
                *pos = i;
                return n;
            }
            open = i;
        }
    }
    // A number that runs to the end of the text without a separator is not counted: "1 2" yields
    // one value.
    return n;
}

int UpsIvalTrim(char* dst, const char* src, int width) {
    dst[0] = '\0';
    int first = 0;
    while (first < width && src[first] == ' ') first++;
    if (first == width) return 0;
    int last = width - 1;
    while (src[last] == ' ') last--;
    // A lead byte whose trail byte lies outside the field is dropped.
    int end = first;
    while (end <= last) {
        const int step = IsGbkLead(static_cast<unsigned char>(src[end])) ? 2 : 1;
        if (end + step > last + 1) break;
        end += step;
    }
    const int n = end - first;
    memcpy(dst, src + first, static_cast<size_t>(n));
    dst[n] = '\0';
    return n;
}
