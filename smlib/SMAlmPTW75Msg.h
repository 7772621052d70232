// The TIA/EIA-637 point-to-point message of the CDMA driver as the hex text
// of its AT+CMGS line: teleservice 0x1002, the destination address (DTMF
// digits) and bearer data with a message identifier (submit, id 0) and
// UTF-16 user data.
#ifndef VEK_SMALMPTW75MSG_H
#define VEK_SMALMPTW75MSG_H

#define CDMA_DIGITS_MAX 25
// User-data units, a byte-order mark included.
#define CDMA_UNITS_MAX 71

// The message for digits and the units (UTF-16 octets, high first) in
// lower-case hex into out (size bytes): its length, or -1 when the number
// is not 1..CDMA_DIGITS_MAX digits, there are more than CDMA_UNITS_MAX
// units or out is too small.
int CdmaMessageHex(const char* digits, const unsigned char* utf16, int units, char* out, int size);

#endif
