// Numbers and fixed fields of the UPS units' text replies.
//
// Replies come from a serial line and may hold anything: every number goes
// through UpsDecimal, which reads plain decimal digits only (no "nan", "inf",
// hex or exponents), scales them exactly in integers and refuses what does
// not fit in an int.
#ifndef VEK_SMUPSTEXT_H
#define VEK_SMUPSTEXT_H

// The decimal number at the start of text[0..len): an optional sign, digits,
// an optional point and digits (at least one digit in all), times scale (1,
// 10 or 100), the digits beyond it dropped (truncation toward zero). The
// characters it took, or 0 when there is no such number or it does not fit.
int UpsDecimal(const char* text, int len, int scale, int* value);

// The hexadecimal number at the start of text[0..len), at most eight digits:
// the characters it took, or 0.
int UpsHex(const char* text, int len, unsigned* value);

// Separators of a reply's numbers.
struct tagUpsNumRules {
    int scale;       // each number times this
    bool plusSeps;   // "+" separates too, besides blank, "/" and CR
};

// Up to count numbers of text from index *pos, stopping before index len,
// into values. A number is every character between two separators and must
// be a decimal number as a whole; the first that is not ends the reading.
// *pos ends after the separator of the last number read, or, when count
// numbers were read before the text ends, at the next character that opens
// a field (where a Q1 reply's status characters begin). How many were read.
int UpsGetVals(int* values, const char* text, int* pos, int len, int count,
               const tagUpsNumRules& rules);

// The field src[0..width) without its leading and trailing blanks into dst
// (width + 1 bytes), cut so that it ends on a whole GBK character. The
// length copied, 0 when the field is blank.
int UpsIvalTrim(char* dst, const char* src, int width);

#endif
