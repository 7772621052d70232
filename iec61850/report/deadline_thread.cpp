/*
 * Runs the work function on its own thread, sleeping on a condition variable between runs. start,
 * stop and wake change the flags under lock_ and the loop in run reads them there, but the work
 * itself runs unlocked. The deadline is a local of run, replaced by each run's result.
 */
#include "report/deadline_thread.h"

#include <chrono>

namespace iec61850::report {

int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void DeadlineThread::start()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (running_)
        return;
    running_ = true;
    // Makes the first pass skip the wait, so the work runs once at start.
    woken_ = true;
    thread_ = std::thread([this] { run(); });
}

void DeadlineThread::stop()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        running_ = false;
    }
    cv_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void DeadlineThread::wake()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        woken_ = true;
    }
    cv_.notify_one();
}

void DeadlineThread::run()
{
    int64_t deadline = kNoDeadline;
    std::unique_lock<std::mutex> hold(lock_);
    while (running_) {
        if (!woken_) {
            if (deadline == kNoDeadline) {
                cv_.wait(hold, [this] { return woken_ || !running_; });
            } else {
                // A deadline already past gives a negative wait, which times out at once.
                const auto wait = std::chrono::milliseconds(deadline - steadyMs());
                cv_.wait_for(hold, wait, [this] { return woken_ || !running_; });
            }
            if (!running_)
                return;
        }
        // Cleared before the work runs, so a wake arriving meanwhile causes another run.
        woken_ = false;
        hold.unlock();
        deadline = work_(steadyMs());
        hold.lock();
    }
}

} // namespace iec61850::report
