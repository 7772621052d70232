// The unconfirmed PDUs (reports) waiting for one association. Producers
// never block: a full queue drops the newest PDU, so a client that does not
// read loses its own reports. A sender thread of its own writes them.
#ifndef IEC61850_REPORT_REPORT_OUTBOX_H
#define IEC61850_REPORT_REPORT_OUTBOX_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace iec61850::report {

class Outbox {
public:
    // Sends one MMS PDU on the association (may block up to the send
    // time-out); false when the connection is lost.
    using Send = std::function<bool(const std::vector<uint8_t>& mmsPdu)>;

    static constexpr size_t kMaxQueued = 64;

    Outbox() = default;
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;
    ~Outbox() { stop(); }

    // Starts the sender once; later calls do nothing.
    void start(const Send& send);
    // Ends the sender; what is still queued is dropped.
    void stop();

    // False when dropped: not started, stopped, or the queue is full.
    bool post(std::vector<uint8_t> mmsPdu);

    uint64_t dropped() const;

private:
    void run();

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::vector<uint8_t>> queue_;
    Send send_;
    bool running_ = false;
    uint64_t dropped_ = 0;
    std::thread thread_;
};

} // namespace iec61850::report

#endif
