#include "server/connection.h"

#include "hal/hal_socket.h"
#include "iso/cotp.h"
#include "server/association.h"

#include <algorithm>
#include <mutex>

#include <sys/socket.h>

namespace iec61850 {

namespace {

// A peer must have its association within this time of connecting; until
// then it holds a place that other clients may need.
constexpr int kAssociateTimeoutMs = 5000;
// A peer that started a TPKT must finish it in this time; an associated
// peer may be silent between frames as long as it likes (the keep-alive
// finds a vanished one).
constexpr int kFrameTimeoutMs = 10000;
// A peer that stops reading loses its connection after this time.
constexpr int kSendTimeoutMs = 5000;
// After the last answer, how long the peer may take to close its side, in
// all: whatever it still sends is dropped.
constexpr int kLingerMs = 2000;
// Largest TSDU reassembled: an MMS PDU of the largest size with the
// headers of session, presentation and ACSE.
constexpr size_t kMaxTsdu = mms::kMaxPduSize + 1024;
constexpr uint16_t kLocalReference = 0x0001;

using hal::IoResult;

class Transport {
public:
    explicit Transport(int fd) : fd_(fd) {}

    // One TPKT's TPDU, begun by waitUntil (-1: no limit) and then whole
    // within the frame time, never past waitUntil; false when the peer
    // closed, timed out or sent an invalid TPKT.
    bool receive(std::vector<uint8_t>& tpdu, int64_t waitUntil)
    {
        uint8_t header[cotp::kTpktHeaderSize];
        if (hal::readUntil(fd_, header, 1, waitUntil) != IoResult::Ok)
            return false;
        int64_t frameEnd = hal::monotonicMs() + kFrameTimeoutMs;
        if (waitUntil >= 0)
            frameEnd = std::min(frameEnd, waitUntil);
        if (hal::readUntil(fd_, header + 1, sizeof header - 1, frameEnd) != IoResult::Ok)
            return false;
        const size_t length = cotp::tpktLength(header);
        if (length == 0)
            return false;
        tpdu.resize(length - cotp::kTpktHeaderSize);
        return hal::readUntil(fd_, tpdu.data(), tpdu.size(), frameEnd) == IoResult::Ok;
    }

    bool send(const std::vector<uint8_t>& frame)
    {
        std::lock_guard<std::mutex> hold(sendLock_);
        return hal::sendFully(fd_, frame.data(), frame.size(), kSendTimeoutMs) == IoResult::Ok;
    }

    // Responses and unconfirmed PDUs of other threads share the socket:
    // the frames of one TSDU go out together.
    bool sendTsdu(const std::vector<uint8_t>& tsdu, size_t tpduSize)
    {
        std::lock_guard<std::mutex> hold(sendLock_);
        for (const auto& frame : cotp::dataFrames(tsdu.data(), tsdu.size(), tpduSize))
            if (hal::sendFully(fd_, frame.data(), frame.size(), kSendTimeoutMs) != IoResult::Ok)
                return false;
        return true;
    }

    // Lets the last answer reach the peer before the socket closes.
    void linger()
    {
        shutdown(fd_, SHUT_WR);
        const int64_t until = hal::monotonicMs() + kLingerMs;
        uint8_t sink[256];
        for (;;) {
            const int64_t left = until - hal::monotonicMs();
            if (left <= 0 || hal::waitReadable(fd_, static_cast<int>(left)) != 1 ||
                recv(fd_, sink, sizeof sink, 0) <= 0)
                return;
        }
    }

private:
    int fd_;
    std::mutex sendLock_;
};

// Runs the peer-closed handlers when the association's scope ends, however
// it ends.
class PeerClosedGuard {
public:
    PeerClosedGuard(const mms::Device& device, mms::Peer& peer) : device_(device), peer_(peer) {}
    ~PeerClosedGuard()
    {
        device_.peerClosed(peer_);
        peer_.sendUnconfirmed = nullptr;
    }
    PeerClosedGuard(const PeerClosedGuard&) = delete;
    PeerClosedGuard& operator=(const PeerClosedGuard&) = delete;

private:
    const mms::Device& device_;
    mms::Peer& peer_;
};

} // namespace

Connection::Connection(int fd, mms::Device& device, std::function<void()> onFinished)
    : fd_(fd), device_(device), onFinished_(std::move(onFinished))
{
}

Connection::~Connection()
{
    abort();
    if (thread_.joinable())
        thread_.join();
    hal::closeSocket(fd_);
}

void Connection::start()
{
    thread_ = std::thread([this] { run(); });
}

void Connection::abort()
{
    hal::shutdownSocket(fd_);
}

void Connection::run()
{
    serve();
    serving_ = false;
    finished_ = true;
    if (onFinished_)
        onFinished_();
}

void Connection::serve()
{
    Transport transport(fd_);
    std::vector<uint8_t> tpdu;
    cotp::Tpdu t;
    const int64_t associateBy = hal::monotonicMs() + kAssociateTimeoutMs;

    // Connection establishment: the first TPDU must be a class 0 CR.
    if (!transport.receive(tpdu, associateBy) || !cotp::parseTpdu(tpdu.data(), tpdu.size(), t) ||
        t.type != cotp::TpduType::ConnectRequest)
        return;
    const uint8_t sizeCode = cotp::negotiateSizeCode(t);
    if ((t.classOption >> 4) != 0 || sizeCode == 0) {
        transport.send(cotp::tpktFrame(cotp::disconnectRequest(t.srcRef, kLocalReference, 0)));
        return;
    }
    const uint16_t peerReference = t.srcRef;
    if (!transport.send(cotp::tpktFrame(cotp::connectConfirm(t, kLocalReference, sizeCode))))
        return;
    const size_t tpduSize = cotp::sizeFromCode(sizeCode);

    Association association(device_);
    PeerClosedGuard closed(device_, association.peer());
    cotp::Reassembler reassembler(kMaxTsdu);
    while (transport.receive(tpdu, association.established() ? -1 : associateBy)) {
        if (!cotp::parseTpdu(tpdu.data(), tpdu.size(), t) || t.type == cotp::TpduType::Other ||
            t.type == cotp::TpduType::ConnectRequest || t.type == cotp::TpduType::ConnectConfirm ||
            t.dataLength + 3 > tpduSize) {
            transport.send(cotp::tpktFrame(cotp::errorTpdu(peerReference, 2, tpdu.data(),
                                                           std::min<size_t>(tpdu.size(), 3))));
            return;
        }
        if (t.type != cotp::TpduType::Data)
            return; // DR or ER: the peer ends the connection
        const cotp::Reassembler::Result r = reassembler.add(t);
        if (r == cotp::Reassembler::Result::TooLarge) {
            transport.send(cotp::tpktFrame(
                cotp::disconnectRequest(peerReference, kLocalReference, 0)));
            return;
        }
        if (r == cotp::Reassembler::Result::Incomplete)
            continue;
        const std::vector<uint8_t>& tsdu = reassembler.tsdu();
        const bool wasEstablished = association.established();
        Association::Output out = association.onTsdu(tsdu.data(), tsdu.size());
        // The place is free before the last answer goes out: a peer that
        // has it may connect again at once.
        if (out.close)
            serving_ = false;
        if (!out.tsdu.empty() && !transport.sendTsdu(out.tsdu, tpduSize))
            return;
        if (!wasEstablished && association.established()) {
            association.peer().sendUnconfirmed = [&](const std::vector<uint8_t>& pdu) {
                if (transport.sendTsdu(association.wrapUnconfirmed(pdu), tpduSize))
                    return true;
                abort(); // a PDU left half-sent makes the stream unusable
                return false;
            };
            association.peer().maxPduSize = association.negotiated().maxPduSize;
        }
        if (out.close) {
            transport.linger();
            return;
        }
    }
}

} // namespace iec61850
