// What Initiate advertises is what the server serves: the parameter
// building blocks, and every confirmed service it names.
#include "server_fixture.h"

#include "iso/ber.h"
#include "mms/mms_initiate.h"

#include <gtest/gtest.h>

using namespace vektest;
using namespace iec61850;
using namespace iec61850::ber;

namespace {

// Compares what the Initiate response promises with what the server does. The response is produced
// by calling the MMS layer directly, without a connection, and its two bit strings are unpacked
// into vectors. Each confirmed service whose bit is set is then requested from a running server,
// and only a reject for an unrecognized service counts as not served.
constexpr int kInformationReport = 79;
constexpr int kConclude = 83;

std::vector<bool> bitsOf(const Tlv& t)
{
    std::vector<bool> bits;
    if (t.length == 0)
        return bits;
    // The first octet tells how many trailing bits are unused: three octets with 5 in the first
    // give 2 * 8 - 5 = 11 bits.
    const size_t count = (t.length - 1) * 8 - t.value[0];
    // Bit 0 is the highest bit of its octet, so bit 9 is mask 0x40 of the second data octet.
    for (size_t i = 0; i < count; ++i)
        bits.push_back(t.value[1 + i / 8] & (0x80 >> (i % 8)));
    return bits;
}

// The parameter CBBs and services of the server's Initiate response.
struct Advertised {
    std::vector<bool> parameterCbbs;
    std::vector<bool> services;
};

Advertised advertised()
{
    const std::vector<uint8_t> request = mms::initiateRequest(65000);
    std::vector<uint8_t> response;
    mms::Negotiated negotiated;
    EXPECT_TRUE(mms::answerInitiate(request.data(), request.size(), negotiated, response));
    Advertised a;
    Reader top(response.data(), response.size());
    Tlv pdu, t;
    // When a part cannot be read the lists stay empty, and the comparisons in the tests fail on
    // that.
    if (!top.next(pdu))
        return a;
    Reader r(pdu);
    while (r.next(t) && t.tag != contextC(4)) {
    }
    Reader detail(t);
    Tlv version, cbbs, services;
    if (detail.nextIf(context(0), version) && detail.nextIf(context(1), cbbs) &&
        detail.nextIf(context(2), services)) {
        a.parameterCbbs = bitsOf(cbbs);
        a.services = bitsOf(services);
    }
    return a;
}

// A confirmed request of service n with empty content.
std::vector<uint8_t> emptyRequest(int n)
{
    // Tag numbers from 31 up do not fit the first octet: 31 is sent as 9F 1F 00. One number octet
    // reaches 127, enough for the 85 service bits.
    if (n < 31)
        return {uint8_t(0x80 | n), 0x00};
    return {0x9F, uint8_t(n), 0x00};
}

bool unrecognized(const MmsReply& r)
{
    return r.kind == MmsReply::Kind::Reject && r.errorClass == 1 && r.errorCode == 1;
}

} // namespace

TEST(Initiate, ParameterBuildingBlocksLeaveOutAlternateAccess)
{
    // str1 0, str2 1, vnam 2, valt 3, vadr 4, vsca 5, tpy 6, vlis 7, real 8, cei 10
    std::vector<bool> expected(11, false);
    expected[0] = expected[1] = expected[2] = expected[7] = true;
    EXPECT_EQ(advertised().parameterCbbs, expected);
}

TEST(Initiate, EveryAdvertisedConfirmedServiceIsServed)
{
    const Advertised a = advertised();
    // Fatal, because the fixed indexes 79 and 83 below rely on this size.
    ASSERT_EQ(a.services.size(), 85u);
    RunningServer srv;
    auto client = srv.associate();
    int served = 0;
    for (int n = 0; n < int(a.services.size()); ++n) {
        if (!a.services[n] || n == kInformationReport || n == kConclude)
            continue;
        // Empty content may well earn an error or another kind of reject; that still shows the
        // service is known.
        EXPECT_FALSE(unrecognized(client->request(emptyRequest(n)))) << "service " << n;
        ++served;
    }
    EXPECT_EQ(served, 14);
    EXPECT_TRUE(a.services[kInformationReport]);
    EXPECT_TRUE(a.services[kConclude]);
    // The counter-check: a service that is not offered does produce this reject, so the loop above
    // can fail.
    EXPECT_TRUE(unrecognized(client->request(emptyRequest(3)))) << "rename is not served";
}
