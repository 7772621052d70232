// The GBK table beside the CDMA driver agrees with Python's GBK codec on
// every two-byte code, both ways, and its text conversions with iconv's.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "SMAlmPTW75Gbk.h"
#include "decoders.h"
#include "vektest.h"

namespace {

// Every two-byte code Python's codec decodes, with its value.
std::map<unsigned, unsigned> PythonGbk() {
    vektest::TempDir dir;
    const std::string out = dir.file("gbk.txt");
    // Python's ranges leave out their upper end, so the lead runs to FE and the trail to FE. Codes
    // the codec rejects are skipped, and their absence from the map is what later demands
    // GBK_MISSING.
    const std::string script =
        "import sys\n"
        "with open(sys.argv[1], 'w') as f:\n"
        "    for lead in range(0x81, 0xFF):\n"
        "        for trail in range(0x40, 0xFF):\n"
        "            try:\n"
        "                u = bytes([lead, trail]).decode('gbk')\n"
        "            except UnicodeDecodeError:\n"
        "                continue\n"
        "            f.write('%x %x\\n' % (lead << 8 | trail, ord(u)))\n";
    FILE* f = fopen(dir.file("gbk.py").c_str(), "w");
    fputs(script.c_str(), f);
    fclose(f);
    const std::string command = "/usr/bin/python3 " + dir.file("gbk.py") + " " + out;
    EXPECT_EQ(0, system(command.c_str()));
    std::map<unsigned, unsigned> codes;
    for (const std::string& line : smstest::Lines(out)) {
        unsigned gbk, uni;
        // Only lines with both hex values count, so an empty line adds no entry.
        if (sscanf(line.c_str(), "%x %x", &gbk, &uni) == 2) codes[gbk] = uni;
    }
    return codes;
}

}  // namespace

TEST(GbkTable, AgreesWithAGbkCodec) {
    const std::map<unsigned, unsigned> codec = PythonGbk();
    // Stops the test when the script gave nothing; otherwise the loops would compare the table
    // with an empty map.
    ASSERT_GT(codec.size(), 20000u);
    EXPECT_EQ(static_cast<int>(codec.size()), giGBCount());
    int wrong = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; lead++)
        for (unsigned trail = 0x40; trail <= 0xFE; trail++) {
            const unsigned code = lead << 8 | trail;
            const auto it = codec.find(code);
            const unsigned want = it == codec.end() ? GBK_MISSING : it->second;
            // The count rises only on a mismatch, because && skips it otherwise. Five mismatches
            // are printed at most, while the total goes on for the check below.
            if (getun(static_cast<unsigned short>(code)) != want && wrong++ < 5)
                ADD_FAILURE() << std::hex << code << " gives " << getun(static_cast<unsigned short>(code))
                              << ", the codec " << want;
        }
    EXPECT_EQ(0, wrong);
    // The way back must return the very code it came from, so this also demands that no two codes
    // share a character. The counter is carried on from the first loop.
    for (const auto& p : codec)
        if (getgb(static_cast<unsigned short>(p.second)) != p.first && wrong++ < 5)
            ADD_FAILURE() << std::hex << p.second << " gives " << getgb(static_cast<unsigned short>(p.second));
    EXPECT_EQ(0, wrong);
    EXPECT_EQ(GBK_MISSING, getgb(0xE000 + 0x1800)) << "a value no GBK code has";
}

TEST(GbkTable, TextsBothWays) {
    const std::string text = vektest::Gbk("UPS 市电中断, 温度 23℃");
    unsigned char units[128];
    const int octets = gb2unicode(units, reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    std::string want;
    // The expected octets are built high byte first, the order gb2unicode must write.
    for (char16_t c : std::u16string(u"UPS 市电中断, 温度 23℃")) {
        want += static_cast<char>(c >> 8);
        want += static_cast<char>(c & 0xFF);
    }
    EXPECT_EQ(vektest::Hex(want), vektest::Hex(units, static_cast<size_t>(octets)));
    unsigned char back[128];
    // unicode2gb takes its length in octets, not units, so the result of gb2unicode is passed on
    // as it is.
    const int n = unicode2gb(back, units, octets);
    EXPECT_EQ(vektest::Hex(text), vektest::Hex(back, static_cast<size_t>(n)));
    // The plain letter becomes 00 61 and the unpaired lead byte FF FF, so two bytes in give four
    // octets out.
    const unsigned char cut[] = {'a', 0xC4};
    EXPECT_EQ(4, gb2unicode(units, cut, 2)) << "a lead byte alone";
    EXPECT_EQ("00 61 FF FF", vektest::Hex(units, 4));
}
