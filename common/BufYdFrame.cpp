// YD/T 1363 command frames: "~" VER ADR CID1 CID2 LENGTH INFO CHKSUM CR, every
// byte as two hex characters.
#include "BufHelper.h"

#include <ctype.h>

enum {
    kLengthAt = 9,        // LENGTH field: LCHKSUM nibble and 12-bit LENID
    kInfoAt = 13,
    kFrameOverhead = 18,  // every character but INFO
};

// The LENGTH nibble that makes the four nibbles of LENGTH sum to 0 mod 16.
static unsigned lengthCheck(unsigned lenid)
{
    // For six INFO bytes LENID is 12, or 0x00C; its nibbles sum to 12, the check nibble is 4 and
    // LENGTH reads 400C.
    return (0u - ((lenid >> 8 & 0xF) + (lenid >> 4 & 0xF) + (lenid & 0xF))) & 0xF;
}

// CHKSUM: the two's complement of the character codes after SOI.
static unsigned frameCheck(const char* frame, unsigned lenid)
{
    // The sum takes the 12 header characters after "~" and then INFO, stopping before CHKSUM.
    return (0u - CBufHelper::sum((const unsigned char*)frame + 1,
                                 (int)(kInfoAt - 1 + lenid))) & 0xFFFF;
}

static char* putHex(char* p, unsigned value, int digits)
{
    // Highest digit first; _hexchar keeps only the low nibble, so the shifted value needs no mask.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        *p++ = CBufHelper::_hexchar((unsigned char)(value >> shift));
    return p;
}

int CBufHelper::YdCmd(char* buf, unsigned char adr, unsigned char cid1, unsigned char cid2,
                      unsigned char ver, const unsigned char* info, int infoLen)
{
    // The modulo keeps LENID at 4094 or less, within its 12 bits. An infoLen of exactly 2048
    // therefore sends no INFO.
    const int count = info != NULL && infoLen > 0 ? infoLen % 2048 : 0;
    const unsigned lenid = 2u * (unsigned)count;
    const unsigned length = lenid == 0 ? 0 : lengthCheck(lenid) << 12 | lenid;

    char* p = buf;
    *p++ = '~';
    p = putHex(p, ver, 2);
    p = putHex(p, adr, 2);
    p = putHex(p, cid1, 2);
    p = putHex(p, cid2, 2);
    p = putHex(p, length, 4);
    for (int i = 0; i < count; i++)
        p = putHex(p, info[i], 2);
    // Must come after INFO, because frameCheck sums the characters already in buf.
    p = putHex(p, frameCheck(buf, lenid), 4);
    *p++ = '\r';
    *p = '\0';
    return (int)(p - buf);
}

static unsigned lenidOf(const char* frame)
{
    return (unsigned)CBufHelper::HexVal(frame + kLengthAt, 4) & 0xFFF;
}

int CBufHelper::YdChk(const char* frame, int len)
{
    if (frame == NULL || len < kFrameOverhead)
        return 1;
    if (frame[0] != '~')
        return 2;
    int end = 1;
    for (; end < len && frame[end] != '\r'; end++)
        if (!isxdigit((unsigned char)frame[end]))
            return 3;
    // Anything after the first CR is ignored. When no CR is found, all len characters count as the
    // frame.
    const int frameLen = end < len ? end + 1 : len;
    if (frameLen < kFrameOverhead)
        return 4;
    const unsigned lenid = lenidOf(frame);
    // Besides checking the length, this guarantees that the CHKSUM read at kInfoAt + lenid lies
    // inside the frame.
    if ((unsigned)frameLen != lenid + kFrameOverhead)
        return 5;
    if ((unsigned)HexVal(frame + kLengthAt, 1) != lengthCheck(lenid))
        return 6;
    // Hex digits of either case are accepted, but the sum runs over the characters as received, so
    // changing their case changes CHKSUM.
    if ((unsigned)HexVal(frame + kInfoAt + lenid, 4) != frameCheck(frame, lenid))
        return 7;
    return 0;
}

int CBufHelper::YdDatLen(const char* frame, int len)
{
    if (frame == NULL || len < kFrameOverhead)
        return -1;
    // Only len is tested here; the LENGTH check nibble is masked off unexamined, which YdChk
    // covers.
    return (int)lenidOf(frame);
}

int CBufHelper::YdIdxF(unsigned char a, unsigned char b, unsigned char c)
{
    if (a <= b)
        a = (unsigned char)(b + 1);
    // Each byte field takes two characters and each float eight: a = 3, b = 1, c = 0 gives 13 + 2
    // + 8 = 23, the second float.
    return kInfoAt + 2 * b + 8 * (a - b - 1) + (c ? 2 : 0);
}

float CBufHelper::YdDatF(const char* text, unsigned char a, unsigned char b, unsigned char c)
{
    return HexValF(text + YdIdxF(a, b, c));
}
