/*
 * Builds bounded text by walking a format string, copying plain characters and handing conversions
 * one at a time to snprintf. SMFormatV is the core: ParseSpec cuts out a conversion, FormatOne
 * fetches its argument and prints it, and a misfit or an unknown conversion fails the call.
 * SMFormat and SMAppend wrap that core, and SMQuote does the work of %q. The two copy functions
 * take the other course and shorten the text instead of failing.
 */
#include "SMFormat.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

namespace {

// Each kind names the type va_arg must fetch; a wrong kind would misread this argument and those
// after it.
enum ArgKind { kArgInt, kArgLong, kArgLongLong, kArgSize, kArgDouble, kArgText, kArgNone };

// Splits one conversion "%[flags][width][.prec][len]conv" off fmt into spec
// (NUL-terminated) and tells what argument it takes; the pointer after it, or
// NULL for a conversion this formatter does not know.
const char* ParseSpec(const char* fmt, char* spec, size_t specSize, ArgKind* kind, char* conv) {
    const char* p = fmt + 1;
    // A '*' width is not skipped, so it ends up as the conversion character and the format is
    // refused.
    p += strspn(p, "-+ #0");
    p += strspn(p, "0123456789");
    if (*p == '.') {
        p++;
        p += strspn(p, "0123456789");
    }
    *kind = kArgInt;
    if (p[0] == 'h') {
        // h and hh keep kArgInt, because short and char arguments are promoted to int when passed.
        p += p[1] == 'h' ? 2 : 1;
    } else if (p[0] == 'l' && p[1] == 'l') {
        *kind = kArgLongLong;
        p += 2;
    } else if (p[0] == 'l') {
        *kind = kArgLong;
        p++;
    } else if (p[0] == 'z') {
        *kind = kArgSize;
        p++;
    }
    *conv = *p;
    // strchr also finds the terminating NUL, so a format that ends inside a conversion needs its
    // own test.
    if (*conv == '\0' || strchr("diuxXocsqfFeEgG%", *conv) == NULL) return NULL;
    // This overrides the length modifier: %lf still fetches a double.
    if (strchr("fFeEgG", *conv)) *kind = kArgDouble;
    if (*conv == 's' || *conv == 'q') *kind = kArgText;
    if (*conv == '%') *kind = kArgNone;
    const size_t n = static_cast<size_t>(p + 1 - fmt);
    if (n >= specSize) return NULL;
    memcpy(spec, fmt, n);
    spec[n] = '\0';
    return p + 1;
}

// One conversion of spec into out; the length it wanted, -1 on failure.
int FormatOne(char* out, size_t room, const char* spec, ArgKind kind, char conv, va_list* ap) {
    switch (kind) {
    case kArgInt: return snprintf(out, room, spec, va_arg(*ap, int));
    case kArgLong: return snprintf(out, room, spec, va_arg(*ap, long));
    case kArgLongLong: return snprintf(out, room, spec, va_arg(*ap, long long));
    case kArgSize: return snprintf(out, room, spec, va_arg(*ap, size_t));
    case kArgDouble: return snprintf(out, room, spec, va_arg(*ap, double));
    case kArgText: {
        const char* text = va_arg(*ap, const char*);
        // Flags, width and precision have no effect on %q, since SMQuote never sees the spec.
        if (conv == 'q') return SMQuote(out, static_cast<int>(room), text);
        return snprintf(out, room, spec, text != NULL ? text : "");
    }
    case kArgNone: return snprintf(out, room, "%%");
    }
    return -1;
}

}  // namespace

int SMFormatV(char* out, int size, const char* fmt, va_list ap) {
    if (out == NULL || size <= 0 || fmt == NULL) return -1;
    va_list args;
    // Where va_list is an array type, a parameter of it has decayed to a pointer; the local copy
    // can be passed by address, so each conversion continues after the last argument.
    va_copy(args, ap);
    size_t len = 0;
    const size_t cap = static_cast<size_t>(size);
    int result = 0;
    while (*fmt != '\0') {
        if (*fmt != '%') {
            if (len + 1 >= cap) {
                result = -1;
                break;
            }
            out[len++] = *fmt++;
            continue;
        }
        char spec[32];
        ArgKind kind;
        char conv;
        const char* next = ParseSpec(fmt, spec, sizeof spec, &kind, &conv);
        if (next == NULL) {
            result = -1;
            break;
        }
        const int n = FormatOne(out + len, cap - len, spec, kind, conv, &args);
        // snprintf returns the length it wanted, so n equal to the room already means a cut: 1234
        // needs 5 bytes.
        if (n < 0 || static_cast<size_t>(n) >= cap - len) {
            result = -1;
            break;
        }
        len += static_cast<size_t>(n);
        fmt = next;
    }
    va_end(args);
    if (result < 0) {
        out[0] = '\0';
        return -1;
    }
    out[len] = '\0';
    return static_cast<int>(len);
}

int SMFormat(char* out, int size, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = SMFormatV(out, size, fmt, ap);
    va_end(ap);
    return n;
}

int SMAppend(char* out, int size, int* len, const char* fmt, ...) {
    if (*len < 0 || *len >= size) {
        *len = -1;
        return -1;
    }
    va_list ap;
    va_start(ap, fmt);
    // The tail counts as a buffer of its own, so a failed append empties only the tail and the
    // earlier text stays in out.
    const int n = SMFormatV(out + *len, size - *len, fmt, ap);
    va_end(ap);
    *len = n < 0 ? -1 : *len + n;
    return *len;
}

int SMQuote(char* out, int size, const char* text) {
    if (out == NULL || size <= 0) return -1;
    int len = 0;
    for (const char* p = text != NULL ? text : ""; *p != '\0'; p++) {
        const int need = *p == '\'' ? 2 : 1;
        // A doubled quote goes in whole or not at all, with a byte left for the NUL: it's becomes
        // five characters and needs size 6.
        if (len + need >= size) {
            out[0] = '\0';
            return -1;
        }
        out[len++] = *p;
        if (*p == '\'') out[len++] = '\'';
    }
    out[len] = '\0';
    return len;
}

int SMCopyCut(char* out, int size, const char* text) {
    if (out == NULL || size <= 0) return 0;
    int len = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text != NULL ? text : "");
         *p != '\0';) {
        // A GBK lead byte and its trail byte go together or not at all.
        const int step = (p[0] >= 0x81 && p[0] <= 0xFE && p[1] != '\0') ? 2 : 1;
        // With size 4 and two double-byte characters, the first is copied and the second stops
        // here, giving length 2.
        if (len + step >= size) break;
        memcpy(out + len, p, static_cast<size_t>(step));
        len += step;
        p += step;
    }
    out[len] = '\0';
    return len;
}

int SMCopyEllipsis(char* out, int size, const char* text) {
    static const char kMore[] = "...";
    const int more = static_cast<int>(sizeof kMore - 1);
    const int len = SMCopyCut(out, size, text);
    if (text == NULL || text[len] == '\0' || size <= more) return len;
    // The second cut starts afresh from text: ten letters into size 8 give four letters and the
    // dots, length 7.
    const int kept = SMCopyCut(out, size - more, text);
    memcpy(out + kept, kMore, sizeof kMore);
    return kept + more;
}
