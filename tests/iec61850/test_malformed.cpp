// Malformed, truncated, oversize and lying input at every layer: each case
// gets the standard answer or loses its connection, and the server goes on
// serving everybody else.
#include "server_fixture.h"

#include "hal/hal_socket.h"
#include "iso/acse.h"
#include "iso/cotp.h"
#include "iso/presentation.h"
#include "iso/session.h"
#include "mms/mms_initiate.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/socket.h>

using namespace vektest;
using namespace iec61850;
using Bytes = std::vector<uint8_t>;

namespace {

// Tcp: raw TPKTs on a fresh connection; Transport: raw TPKTs after CR/CC;
// Session: TSDUs after CR/CC; Associated: MMS PDUs on an association.
enum class Setup { Tcp, Transport, Session, Associated };

// In check(), the first five outcomes each require the connection to end, while the last two
// require the association to survive and prove it with an identify. Only those two look at
// Case::problem and Case::code.
enum class Expect {
    Closed,       // the connection ends
    ErrorTpdu,    // ER, then the end
    Disconnect,   // DR, then the end
    SessionAbort, // ABORT SPDU, then the end
    AareRejected, // REFUSE with CPR and a rejecting AARE, then the end
    MmsReject,    // RejectPDU with the problem and code, association goes on
    MmsError,     // confirmed error with class and code, association goes on
};

// One row of the table. The input is a function, so its octets are built when check() runs the row
// and not while the global table is initialized.
struct Case {
    const char* name;
    Setup setup;
    std::function<Bytes()> input;
    Expect expect;
    // Compared with the reply's errorClass and errorCode. For a reject they are the problem and
    // its code, for a confirmed error the class and code; rows that end the connection leave both
    // at 0.
    uint32_t problem = 0;
    int64_t code = 0;
    // Tells the server that the rest of an announced frame will not come. The row with f[3] += 40
    // announces 40 octets more than it sends.
    bool halfClose = false; // end sending after the input
};

// The left operand is taken by value, so the caller's buffer is left alone and a result may be
// assigned back to either argument.
Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes tpkt(const Bytes& tpdu) { return cotp::tpktFrame(tpdu); }

// A valid connection request that the transport rows damage in one place. The TPDU size is a power
// of two: 13 means 8192 octets, and the row for size 64 passes 6. Octet 6 of the result holds the
// class in its upper half, which is why 0x40 there asks for class 4.
Bytes classZeroCr() { return cotp::connectRequest(1, 13, {0, 1}, {0, 1}); }

// The 3 is the presentation context id for MMS, the same id that cpWith() is given for the MMS
// abstract syntax.
Bytes aarqWith(const Bytes& initiate) { return acse::aarq(3, initiate); }

// Wraps the AARQ in a well-formed CP and CONNECT, so that a damaged AARQ gets through the lower
// layers and is judged by ACSE.
Bytes connectWith(const Bytes& aarq)
{
    return session::connect(presentation::connectRequest(aarq));
}

Bytes goodAarq() { return aarqWith(mms::initiateRequest(65000)); }

// A CP with the given contexts (id, abstract syntax, transfer syntax).
Bytes cpWith(const std::vector<std::tuple<int, presentation::Oid, presentation::Oid>>& contexts)
{
    using namespace ber;
    // Builds the CP by hand because the rows need context lists that
    // presentation::connectRequest() takes no argument for. Elements are closed in the reverse
    // order of their opening: mode selector [0] with value 1 for normal mode, then the parameters
    // [2] holding the context definition list [4].
    Writer w;
    auto cp = w.begin(kSet);
    auto mode = w.begin(contextC(0));
    w.integer(context(0), 1);
    w.end(mode);
    auto params = w.begin(contextC(2));
    auto list = w.begin(contextC(4));
    for (const auto& [id, abstract, transfer] : contexts) {
        auto item = w.begin(kSequence);
        w.integer(kInteger, id);
        w.oid(kObjectId, abstract);
        auto ts = w.begin(kSequence);
        w.oid(kObjectId, transfer);
        w.end(ts);
        w.end(item);
    }
    w.end(list);
    // The AARQ is sent on context 1, which each caller defines as ACSE, so the context list stays
    // the only fault. The length comes from a second build with the same argument, and the
    // temporary behind the pointer lives until the call returns.
    presentation::writeUserData(w, 1, goodAarq().data(), goodAarq().size());
    w.end(params);
    w.end(cp);
    return w.take();
}

// A write of one variable with a structure nested depth deep.
Bytes deepWrite(int depth)
{
    // The innermost value is a boolean of 3 octets, and each turn wraps it in one more structure,
    // tag 0xA2. A short-form layer adds 2 octets, so depth 40 gives 3 + 2 * 40 = 83. Content of
    // 128 octets or more needs the long form, whose single length octet reaches 255; a depth that
    // goes past this needs a wider length.
    Bytes data{0x83, 0x01, 0x00};
    for (int i = 0; i < depth; ++i) {
        Bytes outer{0xA2, static_cast<uint8_t>(data.size())};
        if (data.size() >= 0x80)
            outer = {0xA2, 0x81, static_cast<uint8_t>(data.size())};
        data = concat(outer, data);
    }
    // The target is a setting that accepts writes, so the refusal comes from the nesting and not
    // from the access policy. The final false addresses a variable; the row for an unknown list
    // passes true.
    return mmsConfirmedRequest(
        9, mmsWriteRequest(kDomain, "airGGIO_1_1$SP$SetTmp$setMag$i", data, false));
}

// Rows run from the lowest layer to the highest, and each gets its own connection, so their order
// carries no state. A row that sets halfClose has to spell out the two zeros before it.
const Case kCases[] = {
    // Transport
    {"tpkt version 4", Setup::Tcp, [] { Bytes f = tpkt(classZeroCr()); f[0] = 4; return f; },
     Expect::Closed},
    {"tpkt length below its header", Setup::Tcp, [] { return Bytes{3, 0, 0, 3, 0xE0}; },
     Expect::Closed},
    {"tpkt longer than what comes", Setup::Tcp,
     [] { Bytes f = tpkt(classZeroCr()); f[3] += 40; return f; }, Expect::Closed, 0, 0, true},
    {"first tpdu is data", Setup::Tcp, [] { return tpkt({2, 0xF0, 0x80, 1, 2, 3}); },
     Expect::Closed},
    {"cr length indicator beyond the tpkt", Setup::Tcp,
     [] { Bytes t = classZeroCr(); t[0] = 60; return tpkt(t); }, Expect::Closed},
    {"cr parameter beyond its tpdu", Setup::Tcp,
     [] { return tpkt({9, 0xE0, 0, 0, 0, 1, 0, 0xC1, 9, 0}); }, Expect::Closed},
    {"cr for class 4", Setup::Tcp,
     [] { Bytes t = classZeroCr(); t[6] = 0x40; return tpkt(t); }, Expect::Disconnect},
    {"cr with tpdu size 64", Setup::Tcp,
     [] { return tpkt(cotp::connectRequest(1, 6, {0, 1}, {0, 1})); }, Expect::Disconnect},
    {"data header of class 2", Setup::Transport, [] { return tpkt({3, 0xF0, 0x80, 0x00, 0x01}); },
     Expect::ErrorTpdu},
    {"unknown tpdu code", Setup::Transport, [] { return tpkt({2, 0x10, 0x00}); },
     Expect::ErrorTpdu},
    {"second connection request", Setup::Transport, [] { return tpkt(classZeroCr()); },
     Expect::ErrorTpdu},
    // Session
    {"unknown spdu", Setup::Session, [] { return Bytes{0x55, 0x00}; }, Expect::SessionAbort},
    {"spdu length lies", Setup::Session, [] { return Bytes{0x0D, 0xC8, 0x05, 0x01}; },
     Expect::SessionAbort},
    {"parameter length lies", Setup::Session,
     [] { return Bytes{0x0D, 0x04, 0xC1, 0xFF, 0x10, 0x00}; }, Expect::SessionAbort},
    {"data before connect", Setup::Session,
     [] { return session::dataTransfer(presentation::userData(3, {0x82, 0x00})); },
     Expect::SessionAbort},
    {"connect without user data", Setup::Session, [] { return session::connect({}); },
     Expect::SessionAbort},
    // Presentation
    {"cp not a set", Setup::Session, [] { return session::connect({0x30, 0x00}); },
     Expect::SessionAbort},
    {"cp truncated", Setup::Session,
     [] {
         // The CP is cut before session::connect() wraps it, so the session layer frames the
         // shortened bytes and the fault lies in the presentation layer alone.
         Bytes cp = presentation::connectRequest(goodAarq());
         cp.resize(cp.size() / 2);
         return session::connect(cp);
     },
     Expect::SessionAbort},
    {"cp without the mms context", Setup::Session,
     [] {
         // Offers context 1 for ACSE and nothing else, so the AARQ itself has a valid context but
         // MMS has none.
         return session::connect(cpWith({{1, presentation::kAcseAbstractSyntax,
                                          presentation::kBerTransferSyntax}}));
     },
     Expect::SessionAbort},
    {"cp without ber for mms", Setup::Session,
     [] {
         // Both abstract syntaxes are offered, but the MMS context names only a transfer syntax
         // other than BER, which leaves nothing to agree on for context 3.
         return session::connect(
             cpWith({{1, presentation::kAcseAbstractSyntax, presentation::kBerTransferSyntax},
                     {3, presentation::kMmsAbstractSyntax, {2, 1, 2, 1}}}));
     },
     Expect::SessionAbort},
    // ACSE and initiate
    {"aarq of another application context", Setup::Session,
     [] {
         // The name is encoded as 28 CA 22 02 03: 0x28 is 1 * 40 + 0, and CA 22 is 74 * 128 + 34 =
         // 9506. The last arc therefore sits at i + 4, and the loop bound keeps that index inside
         // the buffer.
         Bytes aarq = goodAarq();
         // 1.0.9506.2.3 becomes 1.0.9506.2.1
         for (size_t i = 0; i + 4 < aarq.size(); ++i)
             if (aarq[i] == 0x28 && aarq[i + 1] == 0xCA && aarq[i + 4] == 0x03) {
                 // One octet replaces one octet, so all enclosing lengths stay right and only the
                 // context name differs.
                 aarq[i + 4] = 0x01;
                 break;
             }
         return connectWith(aarq);
     },
     Expect::AareRejected},
    {"aarq length lies", Setup::Session,
     [] { Bytes aarq = goodAarq(); aarq[1] += 30; return connectWith(aarq); },
     Expect::SessionAbort},
    {"aarq carrying no initiate", Setup::Session,
     [] { return connectWith(aarqWith({0xA0, 0x03, 0x02, 0x01, 0x01})); }, Expect::AareRejected},
    {"initiate with a pdu size of 10", Setup::Session,
     [] { return connectWith(aarqWith(mms::initiateRequest(10))); }, Expect::AareRejected},
    // MMS on an association
    {"unknown pdu type", Setup::Associated, [] { return Bytes{0x9F, 0x30, 0x00}; },
     Expect::MmsReject, 5, 0},
    {"unconfirmed service", Setup::Associated, [] { return Bytes{0xA3, 0x02, 0x80, 0x00}; },
     Expect::MmsReject, 4, 1},
    {"request without invoke id", Setup::Associated, [] { return Bytes{0xA0, 0x02, 0x82, 0x00}; },
     Expect::MmsReject, 5, 1},
    {"pdu length lies", Setup::Associated, [] { return Bytes{0xA0, 0x7F, 0x02, 0x01, 0x01}; },
     Expect::MmsReject, 5, 1},
    {"service length lies", Setup::Associated,
     [] { return Bytes{0xA0, 0x05, 0x02, 0x01, 0x01, 0x82, 0x05}; }, Expect::MmsReject, 5, 1},
    {"indefinite length", Setup::Associated,
     [] { return Bytes{0xA0, 0x07, 0x02, 0x01, 0x01, 0xA5, 0x80, 0x00, 0x00}; },
     Expect::MmsReject, 5, 1},
    {"request with a modifier", Setup::Associated,
     [] { return Bytes{0xA0, 0x07, 0x02, 0x01, 0x01, 0x30, 0x00, 0x82, 0x00}; },
     Expect::MmsReject, 1, 2},
    {"identify with content", Setup::Associated,
     [] { return Bytes{0xA0, 0x06, 0x02, 0x01, 0x01, 0x82, 0x01, 0x00}; }, Expect::MmsReject, 1,
     4},
    {"name list of class 99", Setup::Associated,
     [] {
         // The lengths are consistent, 3 + 2 + 9 = 14 outside and 5 + 4 = 9 inside, so decoding
         // gets as far as the object class, 0x63 = 99.
         return Bytes{0xA0, 0x0E, 0x02, 0x01, 0x01, 0xA1, 0x09, 0xA0,
                      0x03, 0x80, 0x01, 0x63, 0xA1, 0x02, 0x80, 0x00};
     },
     Expect::MmsReject, 1, 4},
    {"read of a variable by address", Setup::Associated,
     [] {
         // Lengths again add up at each level. The variable is given by the address choice, tag
         // 0x81, where a read by name would carry an object name.
         return Bytes{0xA0, 0x0E, 0x02, 0x01, 0x01, 0xA4, 0x09, 0xA1,
                      0x07, 0xA0, 0x05, 0x30, 0x03, 0x81, 0x01, 0x00};
     },
     Expect::MmsReject, 1, 4},
    {"write data nested too deep", Setup::Associated, [] { return deepWrite(40); },
     Expect::MmsReject, 1, 4},
    {"write of a list name unknown", Setup::Associated,
     [] { return mmsConfirmedRequest(4, mmsWriteRequest(kDomain, "LLN0$nothing", {0x83, 0x01, 0xFF}, true)); },
     Expect::MmsError, 7, 2},
    {"conclude with content", Setup::Associated, [] { return Bytes{0x8B, 0x01, 0x00}; },
     Expect::MmsReject, 5, 1},
};

// Bounds the wait for the server's side to close at 15 seconds, so a connection left open fails
// its row instead of hanging the run.
bool expectEnd(MmsTestClient& client) { return client.waitClosed(15000); }

// Brings a new connection up to the layer under test, sends the input and judges the answer. A
// failed ASSERT returns from this function only; the calling loop still goes on to query the
// bystander.
void check(const RunningServer& srv, const Case& c)
{
    auto client = srv.connect();
    // The session rows need an open transport connection too, because their TSDUs travel in data
    // TPDUs.
    if (c.setup == Setup::Transport || c.setup == Setup::Session) {
        ASSERT_TRUE(client->connectTransport());
    }
    if (c.setup == Setup::Associated) {
        ASSERT_TRUE(client->associate());
    }
    // Raw input goes out exactly as built, while sendTsdu() adds the transport framing. Associated
    // rows send nothing here: exchange() sends their PDU in the switch below and returns the
    // reply.
    if (c.setup == Setup::Tcp || c.setup == Setup::Transport) {
        ASSERT_TRUE(client->sendRaw(c.input()));
    } else if (c.setup == Setup::Session) {
        ASSERT_TRUE(client->sendTsdu(c.input()));
    }
    // Only the sending direction is shut, so the client can still observe how the server ends the
    // connection.
    if (c.halfClose)
        shutdown(client->fd(), SHUT_WR);

    Bytes tpdu, tsdu;
    cotp::Tpdu t;
    switch (c.expect) {
    case Expect::Closed:
        EXPECT_TRUE(expectEnd(*client));
        break;
    case Expect::ErrorTpdu:
    case Expect::Disconnect:
        // The answer has to be read and checked before waiting for the end; a connection that
        // closes without an ER or DR fails here.
        ASSERT_TRUE(client->receiveTpdu(tpdu));
        ASSERT_TRUE(cotp::parseTpdu(tpdu.data(), tpdu.size(), t));
        EXPECT_EQ(t.type, c.expect == Expect::ErrorTpdu ? cotp::TpduType::Error
                                                        : cotp::TpduType::DisconnectRequest);
        EXPECT_TRUE(expectEnd(*client));
        break;
    case Expect::SessionAbort:
        ASSERT_TRUE(client->receiveTsdu(tsdu)) << client->lastError();
        // Guards the access to the first octet, which is the SPDU identifier.
        ASSERT_FALSE(tsdu.empty());
        EXPECT_EQ(tsdu[0], static_cast<uint8_t>(session::SpduType::Abort));
        EXPECT_TRUE(expectEnd(*client));
        break;
    case Expect::AareRejected: {
        session::Spdu spdu;
        presentation::Pdv pdv;
        acse::Association aare;
        // Starts at a value that differs from the expected 1, so a result that was never filled in
        // cannot pass.
        int64_t result = -1;
        // The refusal is unwrapped from the outside in: REFUSE SPDU, then the CPR in its user
        // data, then the AARE in the CPR. Each step reads what the one before it found, hence the
        // ASSERTs.
        ASSERT_TRUE(client->receiveTsdu(tsdu));
        ASSERT_TRUE(session::parse(tsdu.data(), tsdu.size(), spdu));
        EXPECT_EQ(spdu.si, static_cast<uint8_t>(session::SpduType::Refuse));
        EXPECT_EQ(spdu.reason, 2);
        ASSERT_TRUE(presentation::parseReject(spdu.userData, spdu.userDataLength, pdv));
        ASSERT_TRUE(acse::parseAare(pdv.data, pdv.length, aare, result));
        EXPECT_EQ(result, 1); // rejected permanently
        EXPECT_TRUE(expectEnd(*client));
        break;
    }
    case Expect::MmsReject:
    case Expect::MmsError: {
        // These inputs are complete MMS PDUs including any invoke id, so they go through
        // exchange() and not through request(), which is given just the service part.
        MmsReply reply = client->exchange(c.input());
        EXPECT_EQ(reply.kind, c.expect == Expect::MmsReject ? MmsReply::Kind::Reject
                                                            : MmsReply::Kind::Error);
        EXPECT_EQ(reply.errorClass, c.problem);
        EXPECT_EQ(reply.errorCode, c.code);
        std::string vendor, model, revision;
        EXPECT_TRUE(client->identify(vendor, model, revision)); // the association goes on
        break;
    }
    }
}

} // namespace

// One server lives through the whole table. The bystander associates before the first row and must
// answer after each one; if it does not, the loop stops, since later rows would tell nothing. The
// new association at the end shows that the server still accepts clients.
TEST(MalformedInput, EveryLayerAnswersOrAbortsAndOthersAreServed)
{
    RunningServer srv;
    auto bystander = srv.associate();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        check(srv, c);
        std::string vendor, model, revision;
        ASSERT_TRUE(bystander->identify(vendor, model, revision));
    }
    auto fresh = srv.associate();
    EXPECT_TRUE(fresh->release());
}

TEST(MalformedInput, OversizeTsduEndsTheTransportConnection)
{
    RunningServer srv;
    auto client = srv.connect();
    // Size code 13 allows TPDUs of 8192 octets, which the 3 header octets and 8189 data octets
    // below fill exactly.
    ASSERT_TRUE(client->connectTransport(13));
    // Data TPDUs without end of TSDU, past any PDU the server takes.
    Bytes frame = tpkt(concat({2, 0xF0, 0x00}, Bytes(8189, 0x55)));
    bool refused = false;
    // Twelve frames carry up to 12 * 8189 = 98268 octets of one TSDU. A failed send just ends the
    // loop, because the server may already have closed; the verdict comes from the TPDU read
    // afterwards.
    for (int i = 0; i < 12 && !refused; ++i) {
        if (!client->sendRaw(frame))
            break;
        // Polls without waiting and stops as soon as an answer is there. Sending on to a closed
        // socket can provoke a TCP reset, which may discard the disconnect TPDU before it is read.
        refused = iec61850::hal::waitReadable(client->fd(), 0) == 1;
    }
    Bytes tpdu;
    cotp::Tpdu t;
    ASSERT_TRUE(client->receiveTpdu(tpdu));
    ASSERT_TRUE(cotp::parseTpdu(tpdu.data(), tpdu.size(), t));
    EXPECT_EQ(t.type, cotp::TpduType::DisconnectRequest);
    EXPECT_TRUE(client->waitClosed(5000));
}

TEST(MalformedInput, DataAboveTheNegotiatedTpduSizeIsAnError)
{
    RunningServer srv;
    auto client = srv.connect();
    ASSERT_TRUE(client->connectTransport(7)); // 128 octets
    // The TPDU has 203 octets against the 128 agreed. It is well formed otherwise and marked as
    // the end of its TSDU, so its size is the only fault.
    ASSERT_TRUE(client->sendRaw(tpkt(concat({2, 0xF0, 0x80}, Bytes(200, 0x01)))));
    Bytes tpdu;
    cotp::Tpdu t;
    ASSERT_TRUE(client->receiveTpdu(tpdu));
    ASSERT_TRUE(cotp::parseTpdu(tpdu.data(), tpdu.size(), t));
    EXPECT_EQ(t.type, cotp::TpduType::Error);
}
