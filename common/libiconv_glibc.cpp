// libiconv_open/libiconv/libiconv_close over the C library's iconv, with the
// byte order the driver library expects of them: "UCS-2" is big-endian
// without a mark; "UTF-16" written starts with FE FF and is big-endian; read,
// it honours a byte-order mark and is big-endian without one.
#include "libiconv.h"

#include <errno.h>
#include <iconv.h>
#include <string.h>
#include <strings.h>

#include <new>
#include <string>

namespace {

enum Charset { kOther, kUcs2, kUtf16 };

struct Alias {
    const char* name;
    Charset charset;
};

const Alias kAliases[] = {
    {"UCS-2", kUcs2},  {"UCS2", kUcs2}, {"ISO-10646-UCS-2", kUcs2},
    {"UTF-16", kUtf16}, {"UTF16", kUtf16},
};

const iconv_t kNoConversion = (iconv_t)-1;

struct Converter {
    Charset target, source;
    iconv_t cd;             // in use
    iconv_t bigEndian;
    iconv_t littleEndian;   // UTF-16 sources: taken when the text starts FF FE
    bool markToRead;        // UTF-16 source, nothing read since open or reset
    bool markToWrite;       // UTF-16 target, nothing written since open or reset
};

void restart(Converter* conv)
{
    conv->cd = conv->bigEndian;
    conv->markToRead = conv->source == kUtf16;
    conv->markToWrite = conv->target == kUtf16;
}

// A name and its "//TRANSLIT"-style suffix.
struct Name {
    std::string base;
    std::string suffix;
};

Name splitName(const char* name)
{
    const char* slashes = strstr(name, "//");
    if (slashes == NULL)
        return {name, ""};
    return {std::string(name, (size_t)(slashes - name)), slashes};
}

Charset charsetOf(const std::string& base)
{
    for (const Alias& alias : kAliases)
        if (strcasecmp(alias.name, base.c_str()) == 0)
            return alias.charset;
    return kOther;
}

std::string targetName(const char* tocode, Charset* charset)
{
    Name name = splitName(tocode);
    *charset = charsetOf(name.base);
    if (*charset == kUcs2)
        return "UCS-2BE" + name.suffix;
    if (*charset == kUtf16)
        return "UTF-16BE" + name.suffix;
    return tocode;
}

void closeAll(Converter* conv)
{
    if (conv->littleEndian != kNoConversion)
        iconv_close(conv->littleEndian);
    if (conv->bigEndian != kNoConversion)
        iconv_close(conv->bigEndian);
    delete conv;
}

// Takes a leading byte-order mark off a UTF-16 source and picks the reader.
// Returns false (errno EINVAL) when too little input came to tell.
bool takeMark(Converter* conv, char** in, size_t* inLeft)
{
    if (*inLeft < 2) {
        errno = EINVAL;
        return false;
    }
    const unsigned char b0 = (unsigned char)(*in)[0], b1 = (unsigned char)(*in)[1];
    conv->cd = b0 == 0xFF && b1 == 0xFE ? conv->littleEndian : conv->bigEndian;
    if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE)) {
        *in += 2;
        *inLeft -= 2;
    }
    conv->markToRead = false;
    return true;
}

// Converts and puts FE FF before the first character produced.
size_t convertWithMark(Converter* conv, char** in, size_t* inLeft, char** out,
                       size_t* outLeft)
{
    if (*outLeft < 2) {
        errno = E2BIG;
        return (size_t)-1;
    }
    char* mark = *out;
    *out += 2;
    *outLeft -= 2;
    const size_t result = iconv(conv->cd, in, inLeft, out, outLeft);
    const int saved = errno;
    if (*out > mark + 2) {
        mark[0] = (char)0xFE;
        mark[1] = (char)0xFF;
        conv->markToWrite = false;
    } else {
        *out = mark;
        *outLeft += 2;
    }
    errno = saved;
    return result;
}

}  // namespace

extern "C" libiconv_t libiconv_open(const char* tocode, const char* fromcode)
{
    if (tocode == NULL || fromcode == NULL) {
        errno = EINVAL;
        return (libiconv_t)-1;
    }
    Charset target;
    const std::string to = targetName(tocode, &target);
    const Charset source = charsetOf(splitName(fromcode).base);

    Converter* conv = new (std::nothrow) Converter{target, source, kNoConversion, kNoConversion,
                                                   kNoConversion, false, false};
    if (conv == NULL) {
        errno = ENOMEM;
        return (libiconv_t)-1;
    }
    if (source == kUtf16) {
        conv->bigEndian = iconv_open(to.c_str(), "UTF-16BE");
        conv->littleEndian = iconv_open(to.c_str(), "UTF-16LE");
    } else {
        conv->bigEndian = iconv_open(to.c_str(), source == kUcs2 ? "UCS-2BE" : fromcode);
    }
    if (conv->bigEndian == kNoConversion ||
        (source == kUtf16 && conv->littleEndian == kNoConversion)) {
        closeAll(conv);
        errno = EINVAL;
        return (libiconv_t)-1;
    }
    restart(conv);
    return conv;
}

extern "C" size_t libiconv(libiconv_t cd, char** inbuf, size_t* inbytesleft,
                           char** outbuf, size_t* outbytesleft)
{
    Converter* conv = (Converter*)cd;
    if (cd == (libiconv_t)-1 || cd == NULL) {
        errno = EBADF;
        return (size_t)-1;
    }
    if (inbuf == NULL || *inbuf == NULL) {
        // Back to the initial state: the next text gets (or is read for) a mark again.
        const size_t result = iconv(conv->cd, NULL, NULL, outbuf, outbytesleft);
        restart(conv);
        return result;
    }
    if (*inbytesleft == 0)
        return 0;
    if (conv->markToRead) {
        if (!takeMark(conv, inbuf, inbytesleft))
            return (size_t)-1;
        if (*inbytesleft == 0)
            return 0;
    }
    if (conv->markToWrite)
        return convertWithMark(conv, inbuf, inbytesleft, outbuf, outbytesleft);
    return iconv(conv->cd, inbuf, inbytesleft, outbuf, outbytesleft);
}

extern "C" int libiconv_close(libiconv_t cd)
{
    if (cd == (libiconv_t)-1 || cd == NULL) {
        errno = EBADF;
        return -1;
    }
    closeAll((Converter*)cd);
    return 0;
}
