// The simulator as these devices need it: the on/off detector's byte per
// channel, the transformer controller's coils and input registers, the
// shipped images, and the fault that answers a read one register short.
#include <gtest/gtest.h>

#include <string>

#include "mbsim.h"
#include "vektest.h"

using vektest::Bytes;
using vektest::Hex;
using vektest::WithModbusCrc;

namespace {

// Adds the CRC to the request, lets the image answer it and gives the reply as hex text, so that
// it can be compared with Crc() of the expected bytes as one string.
std::string Answer(MbImage& image, const std::string& requestHex) {
    const Bytes request = WithModbusCrc(requestHex);
    uint8_t out[256];
    const int n = MbAnswer(image, request.data(), static_cast<int>(request.size()), out);
    return Hex(out, static_cast<size_t>(n));
}

std::string Crc(const std::string& hex) { return Hex(WithModbusCrc(hex)); }

MbImage Load(std::initializer_list<const char*> names) {
    MbImage image;
    // An empty string means the image was loaded. ASSERT_EQ cannot be used in a function that
    // returns a value, so a failed load is reported and the next name is still tried.
    for (const char* name : names)
        EXPECT_EQ("", MbLoad(image, std::string(VEK_SIM_IMAGES) + "/" + name + ".img")) << name;
    return image;
}

}  // namespace

TEST(PowerSim, ShippedImagesAnswerAsTheDevices) {
    MbImage image = Load({"onoff", "transf"});
    EXPECT_EQ("onoff", image[8].profile);
    EXPECT_EQ("transf", image[9].profile);
    // Six channels of the detector give byte count 06, not 0C, as each takes one byte. The
    // controller sends words: 0x69 is 105. Coil byte 02 has bit 1 alone set, the second coil.
    struct Case {
        const char* name;
        const char* request;
        std::string reply;
    } cases[] = {
        {"detector: a byte per channel", "08 04 00 00 00 06", Crc("08 04 06 00 01 00 00 00 00")},
        {"detector: no coils", "08 01 00 00 00 04", Crc("08 81 01")},
        {"controller: four coils", "09 01 00 00 00 04", Crc("09 01 01 02")},
        {"controller: temperatures as words", "09 04 00 00 00 04",
         Crc("09 04 08 00 69 00 64 00 5F 00 5A")},
        {"controller: no fifth temperature", "09 04 00 00 00 05", Crc("09 84 02")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.reply, Answer(image, c.request)) << c.name;
}

TEST(PowerSim, FewerAnswersAReadOneRegisterShortAndWellFormed) {
    MbImage image = Load({"onoff", "transf", "airc"});
    ASSERT_EQ("", MbCommand(image, "set 1 hr 0 1 2 3"));
    // Coil 8 is the lowest bit of the second coil byte. With it set, the nine-coil read below
    // shows that this byte is dropped, not merely zero.
    ASSERT_EQ("", MbCommand(image, "set 9 co 8 1"));
    for (const char* addr : {"1", "6", "8", "9"})
        ASSERT_EQ("", MbCommand(image, std::string("fault ") + addr + " fewer"));
    // Byte count and CRC fit what is left: three registers asked give count 04 and two words, so
    // only the count betrays the missing one.
    struct Case {
        const char* name;
        const char* request;
        std::string reply;
    } cases[] = {
        {"registers: one fewer", "01 03 00 00 00 03", Crc("01 03 04 00 01 00 02")},
        {"one register: none", "01 03 00 00 00 01", Crc("01 03 00")},
        {"a byte per register: a byte fewer", "08 04 00 00 00 06", Crc("08 04 05 00 01 00 00 00")},
        {"controller temperatures", "09 04 00 00 00 04", Crc("09 04 06 00 69 00 64 00 5F")},
        {"coils: the last byte left out", "09 01 00 00 00 09", Crc("09 01 01 02")},
        {"four coils: no byte", "09 01 00 00 00 04", Crc("09 01 00")},
        // Other answers stay as they are.
        {"exception", "01 03 00 02 00 02", Crc("01 83 02")},
        {"write echo", "01 06 00 00 00 07", Crc("01 06 00 00 00 07")},
        {"vendor read", "06 09 00 40 00 01", Crc("06 09 02 5A 00")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.reply, Answer(image, c.request)) << c.name;
    // The write echoed above took effect in spite of the fault, so register 0 now reads 7, and all
    // three words come back.
    ASSERT_EQ("", MbCommand(image, "fault 1 none"));
    EXPECT_EQ(Crc("01 03 06 00 07 00 02 00 03"), Answer(image, "01 03 00 00 00 03"));
}

TEST(PowerSim, FewerIsAFaultOfTheCommandLanguage) {
    MbImage image;
    EXPECT_EQ("", MbCommand(image, "fault 8 fewer"));
    EXPECT_EQ(MB_FAULT_FEWER, image[8].fault);
    // A name that is refused leaves the former fault in place.
    EXPECT_EQ("unknown fault fewest", MbCommand(image, "fault 8 fewest"));
    EXPECT_EQ(MB_FAULT_FEWER, image[8].fault);
}
