// A thread that runs one piece of timed work: at start, whenever woken,
// and at the deadline the work itself returns.
#ifndef IEC61850_REPORT_DEADLINE_THREAD_H
#define IEC61850_REPORT_DEADLINE_THREAD_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace iec61850::report {

// Milliseconds of a clock that never jumps.
int64_t steadyMs();

class DeadlineThread {
public:
    static constexpr int64_t kNoDeadline = INT64_MAX;

    // work(now) does what is due and returns when it is next due
    // (kNoDeadline: only when woken).
    using Work = std::function<int64_t(int64_t nowMs)>;

    explicit DeadlineThread(Work work) : work_(std::move(work)) {}
    DeadlineThread(const DeadlineThread&) = delete;
    DeadlineThread& operator=(const DeadlineThread&) = delete;
    ~DeadlineThread() { stop(); }

    void start();
    void stop();
    // Runs the work soon; never blocks on the work itself.
    void wake();

private:
    void run();

    Work work_;
    std::mutex lock_;
    std::condition_variable cv_;
    bool running_ = false;
    bool woken_ = false;
    std::thread thread_;
};

} // namespace iec61850::report

#endif
