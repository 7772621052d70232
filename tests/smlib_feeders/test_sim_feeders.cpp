// The simulator as these devices need it: the air-conditioner controller's
// byte-per-register read, vendor read and commands, coils of the transformer
// controller, and the shipped register images.
#include <gtest/gtest.h>

#include <string>

#include "mbsim.h"
#include "vektest.h"

using vektest::Bytes;
using vektest::Hex;
using vektest::WithModbusCrc;

namespace {

// Sends requests straight to the simulator's answer function, without a serial line, and compares
// the replies as hex text. Load reads a shipped image, Answer adds the CRC to a request and runs
// it against that image, and Crc builds the expected reply in the same way. Requests and set
// commands change the image in memory, so the steps of a test build on one another.
std::string Answer(MbImage& image, const std::string& requestHex) {
    const Bytes request = WithModbusCrc(requestHex);
    uint8_t out[256];
    const int n = MbAnswer(image, request.data(), static_cast<int>(request.size()), out);
    return Hex(out, static_cast<size_t>(n));
}

std::string Crc(const std::string& hex) { return Hex(WithModbusCrc(hex)); }

// MbLoad answers with an empty string on success. A failure is recorded but the image is still
// returned, so the caller goes on.
MbImage Load(const std::string& name) {
    MbImage image;
    EXPECT_EQ("", MbLoad(image, std::string(VEK_SIM_IMAGES) + "/" + name + ".img")) << name;
    return image;
}

}  // namespace

TEST(FeederSim, ShippedImagesLoad) {
    for (const char* name : {"sf6a", "o3", "bwdk3208e", "leakpv", "aircktc", "airc"}) Load(name);
}

TEST(FeederSim, AircAnswersByProfile) {
    MbImage image = Load("airc");
    ASSERT_EQ("airc", image[6].profile);
    struct Case {
        const char* name;
        const char* request;
        std::string reply;
    } cases[] = {
        {"fc 4: one byte per register, unset ones 0", "06 04 00 2E 00 04",
         Crc("06 04 04 00 00 01 00")},
        {"fc 4 from the start", "06 04 00 00 00 02", Crc("06 04 02 34 08")},
        {"fc 9: vendor read as words", "06 09 00 40 00 01", Crc("06 09 02 5A 00")},
        {"fc 11: three bytes at 42", "06 0B 00 2A 00 03 01 02 03", Crc("06 0B 00 2A 00 03")},
        {"fc 8: one byte", "06 08 00 41 00 01 FF", Crc("06 08 00 41 00 01")},
        {"fc 8 with a wrong count", "06 08 00 41 00 02 FF", Crc("06 88 03")},
        {"fc 4 of 0 registers", "06 04 00 00 00 00", Crc("06 84 03")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.reply, Answer(image, c.request)) << c.name;
    // The write started at 0x2A, which is 42, and its bytes 01 02 03 landed one per address in 42
    // to 44.
    EXPECT_EQ(1, image[6].tables["cmd"][42]);
    EXPECT_EQ(3, image[6].tables["cmd"][44]);
    EXPECT_EQ(0xFF, image[6].tables["cmd"][65]);
}

TEST(FeederSim, ProfilesStayWithTheirSlaves) {
    MbImage image = Load("airc");
    // Puts the slaves of three images on one line, keyed by slave number, to show that a profile
    // acts for its own slave alone.
    for (const char* name : {"aircktc", "bwdk3208e"})
        for (auto& slave : Load(name)) image[slave.first] = slave.second;
    // A slave without the profile answers fc 4 the standard way and has no fc 9.
    ASSERT_EQ("", MbCommand(image, "set 5 ir 0 0x1234"));
    EXPECT_EQ(Crc("05 04 02 12 34"), Answer(image, "05 04 00 00 00 01"));
    // A refusal sets the top bit of the function code, 09 becoming 89, and code 01 says that the
    // function is not supported.
    EXPECT_EQ(Crc("05 89 01"), Answer(image, "05 09 00 40 00 01"));
    EXPECT_EQ(Crc("05 81 01"), Answer(image, "05 01 00 00 00 08"));
}

TEST(FeederSim, TransformerCoils) {
    MbImage image = Load("bwdk3208e");
    ASSERT_EQ("", MbCommand(image, "set 3 co 0 1 0 1 1 0 0 0 0 1"));
    // Coils are packed from the lowest bit up: 1 0 1 1 is 1 + 4 + 8, or 0D.
    EXPECT_EQ(Crc("03 01 01 0D"), Answer(image, "03 01 00 00 00 04"));
    // Nine coils need a second byte, in which coil 8 is the lowest bit.
    EXPECT_EQ(Crc("03 01 02 0D 01"), Answer(image, "03 01 00 00 00 09"));
    // Packing starts at the first coil asked for, not at a byte boundary: coils 1 to 3 are 0 1 1,
    // which gives 06.
    EXPECT_EQ(Crc("03 01 01 06"), Answer(image, "03 01 00 01 00 03"));
    EXPECT_EQ(Crc("03 81 03"), Answer(image, "03 01 00 00 00 00"));
    // Its default map answers from the holding registers as any slave does.
    EXPECT_EQ(Crc("03 03 0A 00 00 01 5E 01 68 01 72 01 A4"), Answer(image, "03 03 00 00 00 05"));
}
