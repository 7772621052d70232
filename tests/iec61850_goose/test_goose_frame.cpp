// The GOOSE frame and the retransmission intervals, checked without a
// network: frames go to a pcap file that tshark decodes.
#include "goose/goose_frame.h"
#include "goose/retransmission.h"
#include "goose_decode.h"
#include "iso/ber.h"
#include "mms/mms_data.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

using namespace iec61850::goose;
using namespace vektest;

namespace {

// A previous interval of 0 stands for the first repeat and gives MinTime. After that the value
// doubles until the cap: 800 gives 1600, and 1600 gives 3000 because 3200 would pass MaxTime. In
// the last case doubling 0x80000000 in 32 bits would wrap to 0, so the cap is expected instead.
TEST(Retransmission, DoublesFromMinTimeUpToMaxTime)
{
    struct Case {
        uint32_t previous, minTime, maxTime, next;
    };
    const Case cases[] = {
        {0, 200, 3000, 200},     {200, 200, 3000, 400},   {400, 200, 3000, 800},
        {800, 200, 3000, 1600},  {1600, 200, 3000, 3000}, {3000, 200, 3000, 3000},
        {0, 500, 100, 500},      {500, 500, 100, 500}, // MaxTime below MinTime: MinTime
        {0, 0, 1000, 1},         {1, 0, 1000, 2},      // no MinTime: never a busy loop
        {0x80000000u, 10, 0xFFFFFFFFu, 0xFFFFFFFFu},   // no overflow near the top
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextInterval(c.previous, c.minTime, c.maxTime), c.next)
            << c.previous << " " << c.minTime << " " << c.maxTime;
}

// Each result is fed back as the next previous value, as a sender would do, to show that the
// series settles at MaxTime.
TEST(Retransmission, ReachesMaxTimeAfterFewSteps)
{
    uint32_t interval = 0;
    std::vector<uint32_t> seen;
    for (int i = 0; i < 7; ++i)
        seen.push_back(interval = nextInterval(interval, 200, 3000));
    EXPECT_EQ(seen, (std::vector<uint32_t>{200, 400, 800, 1600, 3000, 3000, 3000}));
}

// A message with a distinct value in most fields, so that a mix-up shows in the decoded row. The
// long-frame test reuses it and replaces the data.
GoosePdu samplePdu()
{
    GoosePdu p;
    p.gocbRef = "ANIEDMONT/LLN0$GO$gse01";
    p.timeAllowedToLive = 400;
    p.datSet = "ANIEDMONT/LLN0$dsState";
    p.goId = "urcbMeasure01";
    p.timeMs = 1700000000123ull;
    p.stNum = 3;
    p.sqNum = 0x80000001u; // needs a leading zero octet as INTEGER
    p.confRev = 1;
    p.ndsCom = true;
    // This count is set by hand and has to agree with the number of values written to allData
    // below.
    p.numDatSetEntries = 2;
    iec61850::ber::Writer w;
    iec61850::mms::writeData(w, *MmsValue::newBoolean(true));
    iec61850::mms::writeData(w, *MmsValue::newFloat(21.5f));
    // allData takes elements that are already encoded, one after the other, without an enclosing
    // tag.
    p.allData = w.take();
    return p;
}

const uint8_t kSource[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x07};

TEST(GooseFrame, DecodesInTsharkWithEveryField)
{
    // The values after the address are priority, VLAN id and APPID, as the expectations below
    // show.
    GooseAddress to{{0x01, 0x0C, 0xCD, 0x01, 0x00, 0x01}, 4, 0, 0x1000};
    const std::vector<uint8_t> frame = encodeFrame(kSource, to, samplePdu());
    // The process id keeps test programs that run at the same time from sharing a file.
    const std::string path = ::testing::TempDir() + "goose-frame-" + std::to_string(getpid()) + ".pcap";
    const std::vector<GooseRow> rows = decodeGoose(path, {{1700000000000000ull, frame}});
    ASSERT_EQ(rows.size(), 1u) << "tshark did not see one GOOSE frame";
    const GooseRow& r = rows[0];
    EXPECT_EQ(r.at("eth.dst"), "01:0c:cd:01:00:01");
    EXPECT_EQ(r.at("vlan.priority"), "4");
    EXPECT_EQ(r.at("vlan.id"), "0");
    EXPECT_EQ(r.at("vlan.etype"), "0x88b8");
    EXPECT_EQ(r.at("goose.appid"), "0x1000");
    EXPECT_EQ(r.at("goose.gocbRef"), "ANIEDMONT/LLN0$GO$gse01");
    EXPECT_EQ(r.at("goose.timeAllowedtoLive"), "400");
    EXPECT_EQ(r.at("goose.datSet"), "ANIEDMONT/LLN0$dsState");
    EXPECT_EQ(r.at("goose.goID"), "urcbMeasure01");
    // Looking for the year alone keeps the check free of tshark's time layout and time zone.
    EXPECT_NE(r.at("goose.t").find("2023"), std::string::npos) << r.at("goose.t");
    EXPECT_EQ(r.at("goose.stNum"), "3");
    // This is 0x80000001 unsigned; without the leading zero octet it would decode as a negative
    // number.
    EXPECT_EQ(r.at("goose.sqNum"), "2147483649");
    EXPECT_EQ(r.at("goose.simulation"), "0");
    EXPECT_EQ(r.at("goose.confRev"), "1");
    EXPECT_EQ(r.at("goose.ndsCom"), "1");
    EXPECT_EQ(r.at("goose.numDatSetEntries"), "2");
    EXPECT_EQ(r.at("goose.boolean"), "1");
    // dissect() reads the file decodeGoose() wrote, so the file is removed only after this.
    const std::string full = dissect(path);
    EXPECT_EQ(full.find("Malformed"), std::string::npos) << full;
    EXPECT_NE(full.find("21.5"), std::string::npos) << full;
    unlink(path.c_str());
}

// An almost empty message shows the padding, and the largest priority and VLAN id show how the
// tag's bits are packed.
TEST(GooseFrame, LengthCountsFromAppIdAndShortFramesArePadded)
{
    GooseAddress to{{0x01, 0x0C, 0xCD, 0x01, 0x00, 0x01}, 7, 0xFFF, 0x3FFF};
    GoosePdu tiny;
    tiny.gocbRef = "A/B$GO$c";
    const std::vector<uint8_t> frame = encodeFrame(kSource, to, tiny);
    // 60 octets is the smallest Ethernet frame when the checksum is not counted.
    ASSERT_GE(frame.size(), 60u);
    EXPECT_EQ(frame[12], 0x81);
    EXPECT_EQ(frame[13], 0x00);
    // Priority 7 fills the top three bits (0xE0) and the upper four bits of the VLAN id add 0x0F.
    EXPECT_EQ(frame[14], 0xEF); // priority 7, VLAN 0xFFF
    EXPECT_EQ(frame[15], 0xFF);
    EXPECT_EQ(frame[16], 0x88);
    EXPECT_EQ(frame[17], 0xB8);
    // The length field follows 12 address octets, 4 of tag, 2 of Ethertype and 2 of APPID, hence
    // offset 20.
    const size_t length = size_t(frame[20]) << 8 | frame[21];
    // APPID .. end of the goosePdu, which starts with 0x61 and its length.
    EXPECT_EQ(frame[26], 0x61);
    // The 8 octets are APPID, length and two reserved fields, the 2 are the tag and its length.
    // Reading the length from one octet works only while the content is under 128 octets.
    EXPECT_EQ(length, 8 + 2 + size_t(frame[27]));
    // Padding may follow the message and is not counted, so the frame can be longer than 18 plus
    // the length.
    EXPECT_LE(18 + length, frame.size());
}

// A hundred floats take more than 255 octets, so BER has to write the enclosing lengths as 0x82
// and two more octets.
TEST(GooseFrame, LongDataSetsGetLongFormLengths)
{
    GooseAddress to{{0x01, 0x0C, 0xCD, 0x01, 0x00, 0x01}, 4, 0, 0x1000};
    GoosePdu p = samplePdu();
    iec61850::ber::Writer w;
    for (int i = 0; i < 100; ++i)
        iec61850::mms::writeData(w, *MmsValue::newFloat(static_cast<float>(i)));
    p.allData = w.take();
    p.numDatSetEntries = 100;
    const std::vector<uint8_t> frame = encodeFrame(kSource, to, p);
    const size_t length = size_t(frame[20]) << 8 | frame[21];
    // A frame this long needs no padding, so here the length must match exactly.
    EXPECT_EQ(18 + length, frame.size());
    const std::string path = ::testing::TempDir() + "goose-long-" + std::to_string(getpid()) + ".pcap";
    const std::vector<GooseRow> rows = decodeGoose(path, {{1700000000000000ull, frame}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("goose.numDatSetEntries"), "100");
    // The cell lists its values with commas between them, so 99 commas mean 100 values.
    EXPECT_EQ(std::count(rows[0].at("goose.floating_point").begin(),
                         rows[0].at("goose.floating_point").end(), ',') + 1, 100);
    EXPECT_EQ(dissect(path).find("Malformed"), std::string::npos);
    unlink(path.c_str());
}

} // namespace
