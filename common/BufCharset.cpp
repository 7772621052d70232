// Text between character sets through the libiconv the host provides.
#include "BufHelper.h"

#include <string.h>

static const libiconv_t kInvalidHandle = (libiconv_t)-1;

int CBufHelper::conv_code(libiconv_t cd, char* dst, const char* src, int n)
{
    if (n <= 0)
        return 0;
    if (cd == kInvalidHandle) {
        memcpy(dst, src, (size_t)n);
        return n;
    }
    char* in = const_cast<char*>(src);  // iconv's signature; the input is not written
    size_t inLeft = (size_t)n;
    char* out = dst;
    size_t outLeft = 4 * (size_t)n;
    // A stop at a bad or incomplete sequence keeps what was produced before it.
    libiconv(cd, &in, &inLeft, &out, &outLeft);
    return (int)(out - dst);
}

int CBufHelper::conv_code(const char* to, const char* from, char* dst, const char* src)
{
    libiconv_t cd = libiconv_open(to, from);
    const int produced = conv_code(cd, dst, src, (int)strlen(src));  // invalid handle: a copy
    if (cd != kInvalidHandle)
        libiconv_close(cd);
    return produced;
}
