// Every time stamp the server writes itself carries the time quality its
// clock warrants: leap seconds known, 10 bits of accuracy.
#include "server_fixture.h"

#include "goose/goose_frame.h"
#include "model/mms_mapping.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vektest;

namespace {

// In binary this is 1000 1010: the top bit says leap seconds known, the two clear bits below it
// report no clock failure and no lost synchronization, and the low five bits hold 10.
constexpr uint8_t kClockQuality = 0x8A;
constexpr uint64_t kSomeTimeMs = 1797595200123ULL;

// The UtcTime octets of ms without their time quality.
std::vector<uint8_t> secondsAndFraction(uint64_t ms)
{
    // A UtcTime has eight octets: four of seconds, three of binary fraction, one of quality. The
    // end at 7 drops the quality.
    const MmsValuePtr t = MmsValue::newUtcTime(ms);
    return {t->utcTimeBytes().begin(), t->utcTimeBytes().begin() + 7};
}

} // namespace

TEST(TimeStamps, EveryTimeStampTheServerWritesCarriesTheQualityOfItsClock)
{
    RunningServer srv;
    auto client = srv.associate();

    IedServer_updateUTCTimeAttributeValue(srv.server(), srv.attribute("SENV_1_1", "EnvTmp.t"),
                                          kSomeTimeMs);
    const MmsReadResult t = client->read(kDomain, "SENV_1_1$MX$EnvTmp$t");
    ASSERT_TRUE(t.value);
    EXPECT_EQ(t.value->getUtcTimeMs(), kSomeTimeMs);
    EXPECT_EQ(t.value->timeQuality(), kClockQuality) << "an updated time stamp";

    // -1 means the write succeeded. It makes the server stamp LActTm from its own clock, so the
    // test can expect a non-zero time but no exact value.
    ASSERT_EQ(client->write(kDomain, "LLN0$SP$SGCB$ActSG", *MmsValue::newUnsigned(1)), -1);
    const MmsReadResult lActTm = client->read(kDomain, "LLN0$SP$SGCB$LActTm");
    ASSERT_TRUE(lActTm.value);
    EXPECT_GT(lActTm.value->getUtcTimeMs(), 0u);
    EXPECT_EQ(lActTm.value->timeQuality(), kClockQuality) << "the group's activation time";

    iec61850::goose::GoosePdu pdu;
    pdu.timeMs = kSomeTimeMs;
    const uint8_t source[6] = {0x02, 0, 0, 0, 0, 1};
    const std::vector<uint8_t> frame = iec61850::goose::encodeFrame(source, {}, pdu);
    // 0x84 is context tag 4 in primitive form and 0x08 the length. With the seven time octets the
    // search pattern has nine, so at[9] below is the quality octet.
    std::vector<uint8_t> field = {0x84, 0x08}; // goosePdu t [4]
    const std::vector<uint8_t> time = secondsAndFraction(kSomeTimeMs);
    field.insert(field.end(), time.begin(), time.end());
    const auto at = std::search(frame.begin(), frame.end(), field.begin(), field.end());
    ASSERT_NE(at, frame.end()) << "no t in the GOOSE frame";
    EXPECT_EQ(at[field.size()], kClockQuality) << "the GOOSE time of the last change";
}
