// Character-set conversion imported from the process that loads the driver
// library (GNU libiconv's entry points and signatures). Our own processes
// link vek_iconv, which provides them over the C library's iconv.
#ifndef VEK_LIBICONV_H
#define VEK_LIBICONV_H

#include <stddef.h>

extern "C" {
typedef void* libiconv_t;

// (libiconv_t)-1 with errno EINVAL when a name is not known.
libiconv_t libiconv_open(const char* tocode, const char* fromcode);
// Converts as much as fits; (size_t)-1 with errno E2BIG, EILSEQ or EINVAL
// where it stops. A NULL inbuf returns the descriptor to its initial state.
size_t libiconv(libiconv_t cd, char** inbuf, size_t* inbytesleft,
                char** outbuf, size_t* outbytesleft);
int libiconv_close(libiconv_t cd);
}

#endif
