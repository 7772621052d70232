// A table-driven conversion between GBK and UCS-2 beside the CDMA driver,
// called by nothing in the library: every two-byte GBK code and its Unicode
// value, read once from the host's character-set converter.
#ifndef VEK_SMALMPTW75GBK_H
#define VEK_SMALMPTW75GBK_H

#define GBK_MISSING 0xFFFF

// The number of pairs of the table.
int giGBCount();
// The Unicode value of a two-byte GBK code (lead byte high), or GBK_MISSING.
unsigned short getun(unsigned short gbk);
// The GBK code of a Unicode value, or GBK_MISSING.
unsigned short getgb(unsigned short unicode);
// n GBK bytes as big-endian 16-bit units into units (2 * n octets): a byte
// above 0x80 and the next one are one code looked up, any other byte is its
// own value. The octets written.
int gb2unicode(unsigned char* units, const unsigned char* gbk, int n);
// Big-endian units (octets, an odd last octet ignored) as GBK into gbk
// (octets bytes): two bytes for a unit above 0xFF, one for the others. The
// bytes written.
int unicode2gb(unsigned char* gbk, const unsigned char* units, int octets);

#endif
