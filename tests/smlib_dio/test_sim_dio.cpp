// The simulator as the digital modules need it: the discharge switch's coil
// read and single-coil write, the 220 V module's byte per channel and its
// vendor write without a byte count, and the shipped images.
#include <gtest/gtest.h>

#include <string>

#include "mbsim.h"
#include "vektest.h"

using vektest::Bytes;
using vektest::Hex;
using vektest::WithModbusCrc;

namespace {

// Runs one request through the simulator. The CRC is appended here, so tests write requests
// without it, while the returned text still carries the reply's CRC and has to be compared with
// Crc(...). A write changes image, so the order of calls within a test matters.
std::string Answer(MbImage& image, const std::string& requestHex) {
    const Bytes request = WithModbusCrc(requestHex);
    uint8_t out[256];
    const int n = MbAnswer(image, request.data(), static_cast<int>(request.size()), out);
    return Hex(out, static_cast<size_t>(n));
}

std::string Crc(const std::string& hex) { return Hex(WithModbusCrc(hex)); }

// Loads both images into one MbImage keyed by slave address: 0x0A is image[10], the switch, and
// 0x0B is image[11], the module. Each test takes its own copy, so its writes don't reach the next
// test.
MbImage Shipped() {
    MbImage image;
    for (const char* name : {"fd220", "pd2206"})
        EXPECT_EQ("", MbLoad(image, std::string(VEK_SIM_IMAGES) + "/" + name + ".img")) << name;
    return image;
}

}  // namespace

TEST(DioSim, ShippedImagesAnswerAsTheModules) {
    MbImage image = Shipped();
    struct Case {
        const char* name;
        const char* request;
        std::string reply;
    } cases[] = {
        {"switch: its coil is on", "0A 01 00 00 00 01", Crc("0A 01 01 01")},
        {"switch: no registers", "0A 04 00 00 00 01", Crc("0A 84 02")},
        {"module: a byte per channel", "0B 04 00 00 00 0C",
         Crc("0B 04 0C 01 01 00 01 01 01 00 00 01 00 01 00")},
        {"module: no coils", "0B 01 00 00 00 01", Crc("0B 81 01")},
    };
    // An exception reply is the function code plus 0x80 and a reason: 0x04 comes back as 0x84 with
    // 02, 0x01 as 0x81 with 01.
    for (const Case& c : cases) EXPECT_EQ(c.reply, Answer(image, c.request)) << c.name;
}

TEST(DioSim, SwitchWriteSetsTheCoilAndEchoes) {
    MbImage image = Shipped();
    EXPECT_EQ(Crc("0A 05 00 00 00 00"), Answer(image, "0A 05 00 00 00 00"));
    EXPECT_EQ(Crc("0A 01 01 00"), Answer(image, "0A 01 00 00 00 01")) << "switched off";
    EXPECT_EQ(Crc("0A 05 01 F4 FF 00"), Answer(image, "0A 05 01 F4 FF 00"));
    // The address bytes 01 F4 are coil 500, a different coil from the one written above.
    EXPECT_EQ(1, image[10].tables["co"][500]);
    EXPECT_EQ(Crc("0A 85 03"), Answer(image, "0A 05 00 00 12 34")) << "neither on nor off";
}

TEST(DioSim, ModuleVendorWriteHasNoByteCount) {
    MbImage image = Shipped();
    // After start 0x0040 and count 1 the data word 01 02 follows at once; the reply repeats start
    // and count without the data.
    EXPECT_EQ(Crc("0B 08 00 40 00 01"), Answer(image, "0B 08 00 40 00 01 01 02"));
    EXPECT_EQ(0x0102, image[11].tables["vw"][0x40]);
    EXPECT_EQ(Crc("0B 08 00 40 00 02"), Answer(image, "0B 08 00 40 00 02 00 01 00 02"));
    // Two words were sent, so the second, 00 02, lands one address further on, at 0x41.
    EXPECT_EQ(2, image[11].tables["vw"][0x41]);
    struct Case {
        const char* name;
        const char* request;
    } refused[] = {
        {"a byte count, as fc 16 has", "0B 08 00 40 00 01 02 01 02"},
        {"data missing", "0B 08 00 40 00 01 01"},
        {"no words", "0B 08 00 40 00 00"},
    };
    for (const Case& c : refused) EXPECT_EQ(Crc("0B 88 03"), Answer(image, c.request)) << c.name;
}
