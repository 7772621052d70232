// The ISO layers one by one: TPDU parsing, size negotiation, segmentation
// and reassembly; SPDU parsing; presentation and ACSE round trips.
#include "iso/acse.h"
#include "iso/cotp.h"
#include "iso/presentation.h"
#include "iso/session.h"
#include "server/event_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace iec61850;
using Bytes = std::vector<uint8_t>;

// Tests each layer under MMS by itself, from bytes to parsed structures and back, with no socket
// involved. COTP covers size codes, connection set-up and the split of a TSDU into frames that a
// Reassembler joins again. Session, presentation and ACSE are checked by wrapping a payload and
// finding it unchanged after parsing, followed by malformed input that must be refused. The event
// worker is tested here too, for order, thread and shutdown.
TEST(Cotp, SizeNegotiationCapsAt8192AndDefaultsTo128)
{
    const struct {
        uint8_t proposed;
        uint8_t confirmed;
    } cases[] = {{0, 7}, {7, 7}, {10, 10}, {13, 13}, {14, 13}, {6, 0}};
    for (const auto& c : cases) {
        cotp::Tpdu cr;
        ASSERT_TRUE(cotp::parseTpdu(cotp::connectRequest(5, c.proposed, {}, {}).data(),
                                    cotp::connectRequest(5, c.proposed, {}, {}).size(), cr));
        EXPECT_EQ(cotp::negotiateSizeCode(cr), c.confirmed) << int(c.proposed);
    }
}

TEST(Cotp, ConnectConfirmAnswersTheRequest)
{
    const Bytes crBytes = cotp::connectRequest(0x1234, 10, {0, 1}, {0, 2});
    cotp::Tpdu cr, cc;
    ASSERT_TRUE(cotp::parseTpdu(crBytes.data(), crBytes.size(), cr));
    EXPECT_EQ(cr.srcRef, 0x1234);
    const Bytes ccBytes = cotp::connectConfirm(cr, 0x0001, 10);
    ASSERT_TRUE(cotp::parseTpdu(ccBytes.data(), ccBytes.size(), cc));
    EXPECT_EQ(cc.type, cotp::TpduType::ConnectConfirm);
    // The confirm is addressed with the reference the requester chose for itself, so its source
    // reference returns as the destination.
    EXPECT_EQ(cc.dstRef, 0x1234);
    EXPECT_EQ(cc.sizeCode, 10);
    EXPECT_EQ(cc.calledTsap, (Bytes{0, 2}));
}

TEST(Cotp, SegmentsReassembleToTheTsduAndOversizeIsRefused)
{
    Bytes tsdu(1000);
    // Multiplying by 7 makes the pattern repeat only after 256 octets, so each 125-octet segment
    // starts differently and a swapped or repeated one shows in the final comparison.
    for (size_t i = 0; i < tsdu.size(); ++i)
        tsdu[i] = static_cast<uint8_t>(i * 7);
    const auto frames = cotp::dataFrames(tsdu.data(), tsdu.size(), 128);
    // The 128 octets include a three-octet data header, which leaves 125 for payload, and 1000 /
    // 125 is exactly 8. An extra empty frame at the even end would be caught here.
    ASSERT_EQ(frames.size(), 8u); // 125 octets each
    cotp::Reassembler r(1000);
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        ASSERT_LE(f.size(), 128u + cotp::kTpktHeaderSize);
        ASSERT_EQ(cotp::tpktLength(f.data()), f.size());
        cotp::Tpdu dt;
        // dataFrames puts a four-octet TPKT header before each TPDU and parseTpdu expects none, so
        // it is skipped.
        ASSERT_TRUE(cotp::parseTpdu(f.data() + 4, f.size() - 4, dt));
        EXPECT_EQ(dt.endOfTsdu, i + 1 == frames.size());
        EXPECT_EQ(r.add(dt), i + 1 == frames.size() ? cotp::Reassembler::Result::Complete
                                                      : cotp::Reassembler::Result::Incomplete);
    }
    EXPECT_EQ(r.tsdu(), tsdu);

    // One octet less than the TSDU: seven segments make 875 and still fit, the eighth would make
    // 1000.
    cotp::Reassembler small(999);
    cotp::Reassembler::Result last = cotp::Reassembler::Result::Incomplete;
    for (const auto& f : frames) {
        cotp::Tpdu dt;
        ASSERT_TRUE(cotp::parseTpdu(f.data() + 4, f.size() - 4, dt));
        last = small.add(dt);
        if (last == cotp::Reassembler::Result::TooLarge)
            break;
    }
    EXPECT_EQ(last, cotp::Reassembler::Result::TooLarge);
}

TEST(Cotp, MalformedTpdusAreRefused)
{
    // The first octet counts those that follow it. In the last two rows that count is right, so
    // the fault lies in the parameter: 0xC0 announces two octets that are not there, or has two
    // where a size code takes one.
    const struct {
        const char* name;
        Bytes tpdu;
    } cases[] = {
        {"empty", {}},
        {"length indicator zero", {0, 0xF0}},
        {"length indicator beyond", {5, 0xF0, 0x80}},
        {"data of class 2", {3, 0xF0, 0x80, 0x00}},
        {"data numbered", {2, 0xF0, 0x81}},
        {"short request", {4, 0xE0, 0, 0, 0}},
        {"request parameter beyond", {8, 0xE0, 0, 0, 0, 1, 0, 0xC0, 2}},
        {"size parameter of two octets", {10, 0xE0, 0, 0, 0, 1, 0, 0xC0, 2, 0, 7}},
    };
    for (const auto& c : cases) {
        cotp::Tpdu t;
        EXPECT_FALSE(cotp::parseTpdu(c.tpdu.data(), c.tpdu.size(), t)) << c.name;
    }
    // In turn a reserved octet that is not zero, a version other than 3, and a length of 6, which
    // leaves only two octets after the header, fewer than a data TPDU needs. Zero stands for
    // refusal.
    const uint8_t badHeaders[][4] = {{3, 1, 0, 20}, {2, 0, 0, 20}, {3, 0, 0, 6}};
    for (const auto& h : badHeaders)
        EXPECT_EQ(cotp::tpktLength(h), 0u);
}

TEST(Session, DataTransferAndConnectCarryTheirUserData)
{
    const Bytes payload{0x61, 0x02, 0x30, 0x00};
    const Bytes dt = session::dataTransfer(payload);
    session::Spdu s;
    ASSERT_TRUE(session::parse(dt.data(), dt.size(), s));
    EXPECT_EQ(s.si, 1);
    EXPECT_EQ(Bytes(s.userData, s.userData + s.userDataLength), payload);

    // Lengths up to 254 take a single octet. Beyond that comes FF and two octets, so 600 is
    // written FF 02 58.
    const Bytes big(600, 0x42); // needs the three-octet length form
    const Bytes cn = session::connect(big);
    ASSERT_TRUE(session::parse(cn.data(), cn.size(), s));
    EXPECT_EQ(s.si, static_cast<uint8_t>(session::SpduType::Connect));
    EXPECT_EQ(s.versions, 2);
    EXPECT_EQ(Bytes(s.userData, s.userData + s.userDataLength), big);

    // In order: a token SPDU with no data transfer after it, a length past the end, a parameter
    // longer than its SPDU, a long length cut short, and an octet left over after a complete SPDU.
    const Bytes bad[] = {{0x01, 0x00}, {0x0D, 0x05, 0xC1}, {0x0D, 0x02, 0xC1, 0x05},
                         {0x0D, 0xFF, 0x00}, {0x09, 0x00, 0x01}};
    for (const Bytes& b : bad)
        EXPECT_FALSE(session::parse(b.data(), b.size(), s));
}

TEST(UpperLayers, ConnectRequestSelectsBothContextsAndAcceptCarriesTheAare)
{
    const Bytes mmsPdu{0xA8, 0x00};
    const Bytes cp = presentation::connectRequest(acse::aarq(3, mmsPdu));
    presentation::ConnectRequest req;
    ASSERT_TRUE(presentation::parseConnect(cp.data(), cp.size(), req));
    const auto selected = presentation::selectContexts(req);
    // Two contexts are in play: 1 carries the ACSE PDUs and 3 the MMS PDU nested inside them. That
    // is why the accept below arrives in context 1 while its user data was built for 3.
    EXPECT_EQ(selected.acseContext, 1);
    EXPECT_EQ(selected.mmsContext, 3);
    acse::Association aarq;
    ASSERT_TRUE(acse::parseAarq(req.userData.data, req.userData.length, aarq));
    EXPECT_EQ(aarq.applicationContext, acse::kMmsApplicationContext);
    EXPECT_EQ(aarq.userContextId, 3);
    EXPECT_EQ(Bytes(aarq.userData, aarq.userData + aarq.userDataLength), mmsPdu);

    const Bytes cpa = presentation::connectAccept(req, selected, acse::aareAccepted(3, {0xA9, 0x00}));
    presentation::Pdv pdv;
    ASSERT_TRUE(presentation::parseAccept(cpa.data(), cpa.size(), pdv));
    EXPECT_EQ(pdv.contextId, 1);
    acse::Association aare;
    // Starts at -1 so that the 0 for accepted must come from the parsed AARE.
    int64_t result = -1;
    ASSERT_TRUE(acse::parseAare(pdv.data, pdv.length, aare, result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Bytes(aare.userData, aare.userData + aare.userDataLength), (Bytes{0xA9, 0x00}));
}

TEST(EventWorker, RunsJobsInItsOwnThreadInOrderAndDrainsOnStop)
{
    EventWorker worker;
    // A worker that has not been started turns jobs away rather than keeping them for later.
    EXPECT_FALSE(worker.post([] {}));
    worker.start();
    std::vector<int> order;
    std::thread::id ran;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(worker.post([&order, i] { order.push_back(i); }));
    // call() waits for its job, which is queued behind the five posted ones. Once it returns they
    // have all run, and order can be read here without a lock.
    ASSERT_TRUE(worker.call([&] { ran = std::this_thread::get_id(); }));
    EXPECT_NE(ran, std::this_thread::get_id());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    std::atomic<int> late{0};
    worker.post([&] { ++late; });
    // The job posted just before may still be queued; stop() has to run it before it returns, or
    // late would stay 0.
    worker.stop();
    EXPECT_EQ(late, 1);
    // After stop() no thread is left to run a job, so call() must return false instead of waiting.
    EXPECT_FALSE(worker.call([] {}));
}
