// sersim in process: what each personality answers, and its faults.
#include <gtest/gtest.h>

#include <fstream>

#include "sersim.h"
#include "vektest.h"

using vektest::Bytes;
using vektest::FromHex;
using vektest::Hex;

namespace {

std::string Bin(const std::string& hex) {
    const Bytes b = FromHex(hex);
    return std::string(b.begin(), b.end());
}

// A reply is a list of bursts; most checks look at the bytes regardless of how they were split.
std::string Joined(const SerReply& reply) {
    std::string all;
    for (const std::string& b : reply) all += b;
    return all;
}

// SerCommand returns an empty string on success and a message otherwise. EXPECT is used because an
// ASSERT cannot stand in a function that returns a value.
SerDevice Device(const char* personality) {
    SerDevice dev;
    EXPECT_EQ("", SerCommand(dev, std::string("personality ") + personality));
    return dev;
}

// 34 bytes. The checksum covers what lies between the first byte and itself, 01 + 81 + 10 = 92,
// and goes low byte first.
const std::string kCardRequest = "7E 01 00 81 10 " + Hex(Bytes(26, 0)) + " 92 00 0D";

}  // namespace

TEST(SerSim, CardReaderRecord) {
    SerDevice dev = Device("card");
    for (const char* line : {"set rec 5", "set card 712345", "set st 1", "set date 2022-01-01",
                             "set time 11:32:58", "door 2"})
        ASSERT_EQ("", SerCommand(dev, line)) << line;
    const std::string reply = Joined(SerAnswer(dev, Bin(kCardRequest)));
    ASSERT_EQ(34u, reply.size());
    EXPECT_EQ("7E 01 00 81 10", Hex(reply.substr(0, 5)));
    EXPECT_EQ("05 00 00", Hex(reply.substr(12, 3)));
    // Card 712345 is split into 12345 (39 30, low byte first) and 7. The date packs year 22, month
    // and day into 0x2C21, the time packs 11, 32 and half of 58 into 0x5C1D. Then come 00 and the
    // door.
    EXPECT_EQ("39 30 07 01 21 2C 1D 5C 00 02", Hex(reply.substr(17, 10)));
    unsigned sum = 0;
    for (int i = 1; i <= 30; i++) sum += static_cast<unsigned char>(reply[i]);
    EXPECT_EQ(sum & 0xFFFF, static_cast<unsigned char>(reply[31]) |
                                static_cast<unsigned>(static_cast<unsigned char>(reply[32])) << 8);
    EXPECT_TRUE(SerAnswer(dev, Bin(kCardRequest).substr(0, 33)).empty()) << "a cut request";
}

TEST(SerSim, Faults) {
    struct Case {
        const char* fault;
        size_t len;
        bool same;
    } cases[] = {{"none", 34, true}, {"silent", 0, false}, {"short", 17, false},
                 {"length", 33, false}, {"garbled", 34, false}};
    // One device serves all cases: each fault replaces the one before, and the "none" case shows
    // that asking again gives the same record.
    SerDevice dev = Device("card");
    const std::string good = Joined(SerAnswer(dev, Bin(kCardRequest)));
    for (const Case& c : cases) {
        ASSERT_EQ("", SerCommand(dev, std::string("fault ") + c.fault));
        const std::string got = Joined(SerAnswer(dev, Bin(kCardRequest)));
        EXPECT_EQ(c.len, got.size()) << c.fault;
        EXPECT_EQ(c.same, got == good) << c.fault;
        if (std::string(c.fault) == "garbled") {
            EXPECT_NE(good[17], got[17]);
            EXPECT_EQ(good.substr(0, 17), got.substr(0, 17));
        }
    }
    EXPECT_NE("", SerCommand(dev, "fault loud"));
    EXPECT_NE("", SerCommand(dev, "personality printer"));
}

TEST(SerSim, CameraServesItsPictureInBursts) {
    vektest::TempDir dir;
    std::string picture(1300, 'p');
    picture[0] = '\xFF';
    picture[1] = '\xD8';
    std::ofstream(dir.file("pic.jpg"), std::ios::binary) << picture;
    SerDevice dev = Device("camera");
    ASSERT_EQ("", SerCommand(dev, "set picture " + dir.file("pic.jpg")));
    ASSERT_EQ("", SerCommand(dev, "set burst 500"));
    EXPECT_EQ("76 00 26 00", Hex(Joined(SerAnswer(dev, Bin("56 00 26 00")))));
    EXPECT_EQ("76 00 36 00 00", Hex(Joined(SerAnswer(dev, Bin("56 00 36 01 00")))));
    EXPECT_EQ("76 00 34 00 04 00 00 05 14", Hex(Joined(SerAnswer(dev, Bin("56 00 34 01 00")))));
    const SerReply data = SerAnswer(dev, Bin("56 00 32 0C 00 0A 00 00 00 00 00 00 05 14 00 1A"));
    // The 1300 picture bytes stand between two five-byte acknowledgements, 1310 in all, which
    // bursts of 500 split into 500, 500 and 310.
    ASSERT_EQ(3u, data.size());
    EXPECT_EQ(500u, data[0].size());
    EXPECT_EQ(Hex(Bin("76 00 32 00 00") + picture + Bin("76 00 32 00 00")), Hex(Joined(data)));
    // The announced length can be set apart from the file: 100000 is 01 86 A0, though the picture
    // still has 1300 bytes.
    ASSERT_EQ("", SerCommand(dev, "set length 100000"));
    EXPECT_EQ("76 00 34 00 04 00 01 86 A0", Hex(Joined(SerAnswer(dev, Bin("56 00 34 01 00")))));
}

TEST(SerSim, ControllerAnswersItsOwnSerialNumber) {
    SerDevice dev = Device("controller");
    for (const char* line : {"set serial 223000123", "set rec 7", "set date 2022-01-31",
                             "set time 23:59:58"})
        ASSERT_EQ("", SerCommand(dev, line));
    Bytes req(64, 0);
    req[0] = 0x17;
    req[1] = 0xB0;
    // 223000123 is 0x0D4AB63B, sent low byte first. Clearing the first of these bytes later asks
    // for another controller, which this one leaves unanswered.
    const Bytes sn = FromHex("3B B6 4A 0D");
    std::copy(sn.begin(), sn.end(), req.begin() + 4);
    const std::string reply = Joined(SerAnswer(dev, std::string(req.begin(), req.end())));
    ASSERT_EQ(64u, reply.size());
    EXPECT_EQ("07 00 00 00", Hex(reply.substr(8, 4)));
    EXPECT_EQ("20 22 01 31 23 59 58", Hex(reply.substr(20, 7)));
    req[4] = 0;
    EXPECT_TRUE(SerAnswer(dev, std::string(req.begin(), req.end())).empty());
}
