// The device list smhost reads: good lines become records, every malformed
// line is named and skipped without taking the good ones with it.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "DeviceList.h"

namespace {

// Reads text as a device list; the devices, and what was printed.
std::vector<tagHostDevice> Read(const std::string& text, int* skipped, std::string* printed) {
    // The stream reads text's own buffer, so text must outlive it. Mode "r" keeps the const_cast
    // from leading to a write.
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    std::vector<tagHostDevice> devices;
    // Capturing has to start before the call and end right after it, so that printed holds just
    // the reader's messages.
    testing::internal::CaptureStdout();
    *skipped = HostReadDevices(f, "dev.lst", &devices);
    *printed = testing::internal::GetCapturedStdout();
    fclose(f);
    return devices;
}

}  // namespace

TEST(DeviceList, FieldsOfAGoodLine) {
    int skipped;
    std::string printed;
    // The input mixes a comment line, an empty line, leading blanks, a tab, a trailing comment and
    // both hex and decimal types. None of these may count as skipped.
    auto d = Read("# room A\n\n 12\t0x501 Room_A 2 ttyUSB2:9600,n,8,1 17 5 -6  # first\n"
                  "13 1280 Room_B 0 - 3\n",
                  &skipped, &printed);
    EXPECT_EQ(0, skipped);
    EXPECT_EQ("", printed);
    ASSERT_EQ(2u, d.size());
    const tagSMItem& a = d[0].item;
    EXPECT_EQ(12, a.SID);
    EXPECT_EQ(0x501, a.Type);
    EXPECT_STREQ("Room_A", a.Name);
    EXPECT_EQ(2, a.Mode);
    EXPECT_EQ("ttyUSB2:9600,n,8,1", d[0].channel);
    // The port has no field of its own: it comes from the digits ending the channel's name, here
    // the 2 of ttyUSB2.
    EXPECT_EQ(2, a.Port);
    EXPECT_EQ(17, a.Addr);
    EXPECT_EQ(5, a.Param1);
    EXPECT_EQ(-6, a.Param2);
    EXPECT_EQ(nullptr, a.pSer);
    // A "-" channel is stored as an empty string and leads to port 0.
    EXPECT_EQ("", d[1].channel);
    EXPECT_EQ(0, d[1].item.Port);
    EXPECT_EQ(0, d[1].item.Param1);
}

TEST(DeviceList, MalformedLinesAreNamedAndSkipped) {
    // Each why is the start of the expected message. The first two lines have five and nine fields
    // where six to eight are accepted. 99999999999 does not fit a 32-bit int, and the 1100 zeros
    // must be refused for the line's length, not as a bad number.
    struct Case {
        std::string line;
        std::string why;
    } cases[] = {
        {"1 0x500 A 0 ttyS1:9600,n,8,1", "expected: sid type name mode channel addr"},
        {"1 0x500 A 0 ttyS1:9600,n,8,1 1 2 3 4", "expected: sid type name mode channel addr"},
        {"x 0x500 A 0 ttyS1:9600,n,8,1 1", "sid is not a number"},
        {"-1 0x500 A 0 ttyS1:9600,n,8,1 1", "sid is not a number"},
        {"1 0x50G A 0 ttyS1:9600,n,8,1 1", "type is not a type code"},
        {"1 0x500 " + std::string(64, 'n') + " 0 ttyS1:9600,n,8,1 1", "name is too long"},
        {"1 0x500 A m ttyS1:9600,n,8,1 1", "mode is not a number"},
        {"1 0x500 A 0 ttyS1 1", "channel is neither"},
        {"1 0x500 A 0 ttyS1:9600,n,8,1 99999999999", "addr is not a number"},
        {"1 0x500 A 0 ttyS1:9600,n,8,1 1 p", "param1 is not a number"},
        {"1 0x500 A 0 ttyS1:9600,n,8,1 1 0 q", "param2 is not a number"},
        {"1 0x500 A 0 ttyS1:9600,n,8,1 1 " + std::string(1100, '0'), "line is too long"},
    };
    for (const Case& c : cases) {
        int skipped;
        std::string printed;
        auto d = Read("7 0x500 Good 0 - 1\n" + c.line + "\n8 0x500 Good2 0 - 2\n", &skipped,
                      &printed);
        EXPECT_EQ(1, skipped) << c.line;
        // Position 0 means that nothing was printed before this message, while its ending is left
        // open.
        EXPECT_EQ(0u, printed.find("[smhost] dev.lst:2: " + c.why)) << printed;
        // This has to be an ASSERT, because d[1] is read next.
        ASSERT_EQ(2u, d.size()) << c.line;
        EXPECT_EQ(8, d[1].item.SID) << "the line after a bad one is read";
    }
}

TEST(DeviceList, RepeatedSidIsSkipped) {
    int skipped;
    std::string printed;
    // The first line with a sid keeps it and the second is dropped, even though its name and
    // address differ.
    auto d = Read("4 0x500 A 0 - 1\n4 0x500 B 0 - 2\n", &skipped, &printed);
    EXPECT_EQ(1, skipped);
    ASSERT_EQ(1u, d.size());
    EXPECT_STREQ("A", d[0].item.Name);
    // The whole output is compared, so a second message would fail the test.
    EXPECT_EQ("[smhost] dev.lst:2: sid is already used; line skipped\n", printed);
}

// The number is the full run of digits before the colon: ttyUSB12 gives 12, not 2. A name without
// digits and an empty channel both give 0.
TEST(DeviceList, PortIsTheNumberEndingTheChannelName) {
    EXPECT_EQ(4, HostChannelPort("ttySP4:9600,n,8,1"));
    EXPECT_EQ(12, HostChannelPort("ttyUSB12:9600,n,8,1"));
    EXPECT_EQ(0, HostChannelPort("ttyACM:9600,n,8,1"));
    EXPECT_EQ(1, HostChannelPort("VEKI1:"));
    EXPECT_EQ(0, HostChannelPort(""));
}

TEST(DeviceList, OptionalKeyValueFields) {
    int skipped;
    std::string printed;
    auto d = Read("5 0x900 Di 0 VEKI1: 0 DetailMode=2 DetailDev=1\n"
                  "6 0xD03 Door 0 - 1 4 AddrStr=127.0.0.1:60000\n"
                  "7 0x900 Plain 1 - 0\n",
                  &skipped, &printed);
    EXPECT_EQ(0, skipped) << printed;
    ASSERT_EQ(3u, d.size());
    EXPECT_EQ(2, d[0].item.DetailMode);
    EXPECT_EQ(1, d[0].item.DetailDev);
    EXPECT_EQ(0, d[0].item.Addr);
    EXPECT_STREQ("", d[0].item.AddrStr);
    EXPECT_STREQ("127.0.0.1:60000", d[1].item.AddrStr);
    EXPECT_EQ(4, d[1].item.Param1);
    // A key that is not given leaves its field at 0.
    EXPECT_EQ(0, d[1].item.DetailMode);
    EXPECT_EQ(0, d[2].item.DetailMode);
    EXPECT_EQ(0, d[2].item.DetailDev);
}

TEST(DeviceList, MalformedKeyValueFieldsAreNamedAndSkipped) {
    // A key in the place of addr is taken as the addr and fails as a number. An empty value, as in
    // "DetailDev=", is no number either. In the last line the four numbers after the channel are
    // one too many, whatever key follows.
    struct Case {
        std::string line;
        std::string why;
    } cases[] = {
        {"1 0x900 A 0 - 1 Detail=2", "unknown KEY=VALUE field"},
        {"1 0x900 A 0 - 1 DetailMode=x", "DetailMode is not a number"},
        {"1 0x900 A 0 - 1 DetailDev=", "DetailDev is not a number"},
        {"1 0x900 A 0 - 1 DetailMode=2 DetailMode=1", "a KEY=VALUE field is given twice"},
        {"1 0x900 A 0 - 1 DetailMode=2 3", "a positional field after KEY=VALUE"},
        {"1 0x900 A 0 - 1 AddrStr=" + std::string(64, 'a'), "AddrStr is too long"},
        {"1 0x900 A 0 - DetailMode=2", "addr is not a number"},
        {"1 0x900 A 0 - 1 2 3 4 DetailMode=2", "expected: sid type name mode channel addr"},
    };
    for (const Case& c : cases) {
        int skipped;
        std::string printed;
        auto d = Read(c.line + "\n8 0x500 Good 0 - 2\n", &skipped, &printed);
        EXPECT_EQ(1, skipped) << c.line;
        EXPECT_EQ(0u, printed.find("[smhost] dev.lst:1: " + c.why)) << printed;
        ASSERT_EQ(1u, d.size()) << c.line;
    }
}
