/*
 * Converts between GBK bytes and big-endian 16-bit units through a table of two-byte codes. The
 * table is built on first use and kept for the life of the program; getun and getgb search it in
 * opposite directions, and the two string functions call them one character at a time. A code
 * without a partner becomes GBK_MISSING, which ends up in the output as the bytes FF FF.
 */
#include "SMAlmPTW75Gbk.h"

#include <vector>

#include "BufHelper.h"

namespace {

struct tagGbkPair {
    unsigned short gbk;
    unsigned short unicode;
};

const std::vector<tagGbkPair>& Table() {
    // The initialiser runs once. If the converter cannot be opened the table stays empty and each
    // lookup gives GBK_MISSING.
    static const std::vector<tagGbkPair> table = [] {
        std::vector<tagGbkPair> pairs;
        libiconv_t cd = libiconv_open("UCS-2", "GBK");
        if (cd == (libiconv_t)-1) return pairs;
        for (int lead = 0x81; lead <= 0xFE; lead++)
            for (int trail = 0x40; trail <= 0xFE; trail++) {
                if (trail == 0x7F) continue;
                const char code[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                unsigned char out[8];
                if (CBufHelper::conv_code(cd, reinterpret_cast<char*>(out), code, 2) == 2)
                    pairs.push_back({static_cast<unsigned short>(lead << 8 | trail),
                                     static_cast<unsigned short>(out[0] << 8 | out[1])});
            }
        libiconv_close(cd);
        return pairs;
    }();
    return table;
}

}  // namespace

int giGBCount() { return static_cast<int>(Table().size()); }

unsigned short getun(unsigned short gbk) {
    for (const tagGbkPair& p : Table())
        if (p.gbk == gbk) return p.unicode;
    return GBK_MISSING;
}

unsigned short getgb(unsigned short unicode) {
    // The pairs stand in ascending GBK order, so if several codes share a Unicode value the lowest
    // is returned.
    for (const tagGbkPair& p : Table())
        if (p.unicode == unicode) return p.gbk;
    return GBK_MISSING;
}

int gb2unicode(unsigned char* units, const unsigned char* gbk, int n) {
    int out = 0;
    for (int i = 0; i < n; i++) {
        unsigned short u = gbk[i];
        // The bytes 41 D6 D0 become 00 41 4E 2D: one byte widened, then one pair looked up.
        if (gbk[i] > 0x80) {
            // A lead byte without its trail byte is no character.
            u = i + 1 < n ? getun(static_cast<unsigned short>(gbk[i] << 8 | gbk[i + 1])) : GBK_MISSING;
            i++;
        }
        units[out++] = static_cast<unsigned char>(u >> 8);
        units[out++] = static_cast<unsigned char>(u & 0xFF);
    }
    return out;
}

int unicode2gb(unsigned char* gbk, const unsigned char* units, int octets) {
    int out = 0;
    for (int i = 0; i + 1 < octets; i += 2) {
        const unsigned short u = static_cast<unsigned short>(units[i] << 8 | units[i + 1]);
        if (u <= 0xFF) {
            gbk[out++] = static_cast<unsigned char>(u);
            continue;
        }
        const unsigned short g = getgb(u);
        gbk[out++] = static_cast<unsigned char>(g >> 8);
        gbk[out++] = static_cast<unsigned char>(g & 0xFF);
    }
    return out;
}
