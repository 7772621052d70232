/*
 * Queues jobs under lock_ and runs them in one thread. post() appends and wakes run(), which takes
 * jobs from the front and releases the lock around each, so a job may itself post more. stop()
 * only clears running_ and joins: run() ends once the queue is empty too.
 */
#include "server/event_worker.h"

namespace iec61850 {

void EventWorker::start()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (running_)
        return;
    running_ = true;
    thread_ = std::thread([this] { run(); });
}

void EventWorker::stop()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        running_ = false;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool EventWorker::post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!running_)
            return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

// Must not be called from inside a job: the worker would wait for a job that only it can run. The
// captured references stay valid because this frame waits until done is set.
bool EventWorker::call(const std::function<void()>& job)
{
    std::mutex doneLock;
    std::condition_variable doneWake;
    bool done = false;
    const bool posted = post([&] {
        job();
        // Notifying with doneLock held keeps the caller from returning, and destroying doneWake,
        // before notify_one() is through with it.
        std::lock_guard<std::mutex> hold(doneLock);
        done = true;
        doneWake.notify_one();
    });
    if (!posted)
        return false;
    std::unique_lock<std::mutex> wait(doneLock);
    doneWake.wait(wait, [&] { return done; });
    return true;
}

void EventWorker::run()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return !jobs_.empty() || !running_; });
        if (jobs_.empty())
            return; // stopped, nothing left
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        hold.unlock();
        job();
        hold.lock();
    }
}

} // namespace iec61850
