// Bounded text formatting for SQL statements and status texts.
//
// Every driver formats its statements into the one shared buffer, so nothing
// here may write past the size it is given, and a statement that does not fit
// is reported instead of being cut: a cut statement could still be valid SQL
// and store the wrong thing.
#ifndef VEK_SMFORMAT_H
#define VEK_SMFORMAT_H

#include <stdarg.h>

// printf-style formatting into out (size bytes, always NUL-terminated when
// size > 0). Conversions: d i u x X o c s f F e E g G and %%, with flags,
// width, precision and the length modifiers hh h l ll z; and %q, a text that
// goes between single quotes in SQL: its single quotes are doubled (NULL is
// the empty text). Returns the length, or -1 when the result does not fit.
int SMFormatV(char* out, int size, const char* fmt, va_list ap);
int SMFormat(char* out, int size, const char* fmt, ...);

// Appends to the text of *len characters in out. Once an append does not fit,
// *len becomes -1 and every later append does nothing; returns *len.
int SMAppend(char* out, int size, int* len, const char* fmt, ...);

// The one quoting helper: text with each single quote doubled. Returns the
// length, or -1 when it does not fit (out then holds the empty text).
int SMQuote(char* out, int size, const char* text);

// Copies text into out, cut to size - 1 bytes without splitting a GBK
// double-byte character. Returns the length copied.
int SMCopyCut(char* out, int size, const char* text);
// The same, but a text that does not fit whole is cut further so that it
// ends in "..." (texts made of names users give). Returns the length.
int SMCopyEllipsis(char* out, int size, const char* text);

#endif
