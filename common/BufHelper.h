// Byte order, checks, Modbus and YD/T 1363 frames, hex text and character-set
// conversion: static routines without data, shared by the driver library and
// the gateway. The driver library exports them to its host.
//
// Buffers need no alignment. Unless a routine says otherwise it trusts its
// arguments: pointers are valid and buffers hold what it reads or writes.
#ifndef VEK_BUFHELPER_H
#define VEK_BUFHELPER_H

#include <string>

#include "libiconv.h"

class __attribute__((visibility("default"))) CBufHelper {
public:
    // --- byte order --------------------------------------------------------
    // 32-bit values use the low 32 bits of v; readers give 0 to 0xFFFFFFFF.
    static unsigned long dwFromBuf(const unsigned char* p);        // big-endian
    static unsigned char* dwToBuf(unsigned char* p, unsigned long v);
    static unsigned long dwFromBufLH(const unsigned char* p);      // little-endian
    static unsigned char* dwToBufLH(unsigned char* p, unsigned long v);
    static int wdFromBuf(const unsigned char* p);                  // 0..65535, big-endian
    static unsigned char* wdToBuf(unsigned char* p, unsigned short v);
    static int wdFromBufLH(const unsigned char* p);                // little-endian (Modbus CRCs)
    static unsigned char* wdToBufLH(unsigned char* p, unsigned short v);
    // Reads memory (little-endian) order but writes big-endian: not inverses.
    static float fvFromBuf(const unsigned char* p);
    static unsigned char* fvToBuf(unsigned char* p, float f);
    static double doubleFromBuf(const unsigned char* p);           // memory order
    // Bit n (bit n % 8 of p[n / 8]); 0 when n is negative or beyond len bytes.
    static int GetBitState(const unsigned char* p, int len, int n);

    // --- checks ------------------------------------------------------------
    // A length of 0 or less gives the value of no bytes.
    static unsigned short sum(const unsigned char* p, int n);      // modulo 65536
    static unsigned char lrc(const unsigned char* p, int n);       // (-sum) & 0xFF
    static unsigned char Xor(const unsigned char* p, int n);
    // The count is 8 bits: longer frames cannot be checked.
    static unsigned short crc16(const unsigned char* p, unsigned char n);   // CRC-16/MODBUS
    static unsigned short crc16x(const unsigned char* p, unsigned char n);  // CRC-16/XMODEM
    static unsigned char ModBusAsciiLRC(const unsigned char* p, unsigned n);

    // --- Modbus frames -----------------------------------------------------
    // Read request: addr, fc, reg and count big-endian, CRC low byte first.
    // Returns 8.
    static int ModBusCmd(unsigned char* buf, unsigned char addr, unsigned char fc,
                         unsigned short reg, unsigned short count);
    // Request with payload: fc 15 carries ceil(count / 8) coil bytes, fc 16
    // 2 * count register bytes (count taken as 0 when data is NULL); other
    // functions carry none. Returns the frame length; 0 when buf is NULL or
    // the payload would not fit one RTU frame (254 bytes before the CRC).
    static int ModBusCmdN(unsigned char* buf, unsigned char addr, unsigned char fc,
                          unsigned short reg, unsigned short count,
                          const unsigned char* data);
    // The read request as Modbus ASCII, ":" .. LRC CR LF and a NUL; returns
    // 17, the length without the NUL.
    static int ModBusCmdAscii(unsigned char* buf, unsigned char addr, unsigned char fc,
                              unsigned short reg, unsigned short count);
    // len counts the RTU frame with its CRC; writes the ASCII frame without a
    // NUL and returns 2 * (len - 2) + 5. A frame shorter than its CRC (len < 2)
    // holds no message: nothing is written and 0 is returned.
    static int ModBusRtu2Ascii(const unsigned char* rtu, unsigned char* out, int len);
    // len counts the ASCII frame with ":" and CR LF. Returns the RTU frame
    // length (message + CRC), or -1 on an LRC mismatch, a frame without one
    // byte and its LRC, or a message too long for an RTU frame.
    static int ModBusAscii2Rtu(const unsigned char* ascii, unsigned char* out, int len);

    // --- YD/T 1363 frames ----------------------------------------------------
    // "~" VER ADR CID1 CID2 LENGTH INFO CHKSUM CR and a NUL; infoLen is taken
    // modulo 2048, and as 0 when negative or info is NULL. buf holds
    // 19 + 2 * infoLen characters. Returns the length with the CR, without NUL.
    static int YdCmd(char* buf, unsigned char adr, unsigned char cid1, unsigned char cid2,
                     unsigned char ver, const unsigned char* info, int infoLen);
    // 0 when the frame is sound, else the number of the first failed check:
    // 1 len < 18 (or no frame), 2 no "~", 3 a non-hex character before the CR, 4 shorter
    // than 18 up to the CR, 5 length is not LENID + 18, 6 LCHKSUM, 7 CHKSUM.
    static int YdChk(const char* frame, int len);
    // LENID; -1 when frame is NULL or len < 18.
    static int YdDatLen(const char* frame, int len);
    // Character index of field a of an INFO block of b one-byte fields then
    // 4-byte floats (c non-zero: one more byte before the fields); a <= b
    // gives the first float.
    static int YdIdxF(unsigned char a, unsigned char b, unsigned char c);
    // The float at YdIdxF(a, b, c) of text (which holds it).
    static float YdDatF(const char* text, unsigned char a, unsigned char b, unsigned char c);

    // --- hex text ----------------------------------------------------------
    // Up to n characters, stopping at a NUL; non-hex characters count as 0.
    static int HexVal(const char* text, int n);
    // Eight characters as four bytes (lowest address first) read as a float in
    // memory order; a NUL ends the text early and the rest reads as 0.
    static float HexValF(const char* text);
    // Pairs of characters into bytes (count 0: the whole text; an odd count
    // gives its last character a byte of its own). Returns ceil(count / 2),
    // 0 when text is NULL.
    static int BufFromStr(unsigned char* buf, const char* text, int count);
    // Upper-case pairs, separated by sep when sep is not 0.
    static std::string BufToStr(const unsigned char* data, int len, char sep);
    static unsigned char ascii2hex(char ch);     // 0..15; 0 for a non-hex character
    static char _hexchar(unsigned char b);       // low nibble, upper case
    static char hex2asciiHigh(unsigned char b);
    static char hex2asciiLow(unsigned char b);
    // Blank-separated hex groups into dst (the caller zeroes it), then one
    // zero byte; reads n characters or up to a NUL. Returns blanks + 1, -1
    // when dst or text is NULL.
    static int AsciiStr2HexStr(unsigned char* dst, const char* text, int n);
    // n bytes as pairs followed by sep when sep > 0, the last sep becoming the
    // NUL. Returns the text length (3n - 1 or 2n), -1 when dst or data is NULL.
    static int HexStr2AsciiStr(char* dst, const unsigned char* data, int n, int sep);

    // --- character sets ----------------------------------------------------
    // Converts n bytes of src into dst (room for 4 * n) through cd; the
    // invalid handle (libiconv_t)-1 copies them. Returns the bytes produced,
    // up to where an invalid or incomplete sequence stopped it. No NUL.
    static int conv_code(libiconv_t cd, char* dst, const char* src, int n);
    // Converts the text src from the set "from" to the set "to"; a set that
    // cannot be opened copies src unchanged. Returns the bytes produced.
    static int conv_code(const char* to, const char* from, char* dst, const char* src);
};

#endif
