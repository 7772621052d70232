/*
 * Passes PDUs from producers to one sender thread through a bounded queue. The lock guards the
 * queue and running_, which is false before start, after stop and after a failed send; post
 * refuses PDUs in those states.
 */
#include "report/report_outbox.h"

namespace iec61850::report {

void Outbox::start(const Send& send)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (running_ || thread_.joinable() || !send)
        return;
    send_ = send;
    running_ = true;
    thread_ = std::thread([this] { run(); });
}

void Outbox::stop()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        running_ = false;
        queue_.clear();
    }
    wake_.notify_all();
    // Joined without the lock, because run() must take it again to see that running_ is false. A
    // send in progress is waited for.
    if (thread_.joinable())
        thread_.join();
}

bool Outbox::post(std::vector<uint8_t> mmsPdu)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The PDU being sent has already left the queue and does not count towards the limit.
        if (!running_ || queue_.size() >= kMaxQueued) {
            ++dropped_;
            return false;
        }
        queue_.push_back(std::move(mmsPdu));
    }
    wake_.notify_one();
    return true;
}

uint64_t Outbox::dropped() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return dropped_;
}

void Outbox::run()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return !queue_.empty() || !running_; });
        if (!running_)
            return;
        std::vector<uint8_t> pdu = std::move(queue_.front());
        queue_.pop_front();
        // Released for the send, which may block, so that post() does not wait for the network.
        hold.unlock();
        const bool sent = send_(pdu);
        hold.lock();
        if (!sent) {
            // The connection is gone or stuck; it ends on its own side.
            running_ = false;
            queue_.clear();
            return;
        }
    }
}

} // namespace iec61850::report
