// The server's event-worker thread: runs jobs (control handlers) away
// from the connection threads, one at a time, in the order posted.
#ifndef IEC61850_SERVER_EVENT_WORKER_H
#define IEC61850_SERVER_EVENT_WORKER_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace iec61850 {

class EventWorker {
public:
    ~EventWorker() { stop(); }

    void start();
    // Runs the jobs already posted, then ends the thread.
    void stop();
    // False when the worker is not running; the job is then dropped.
    bool post(std::function<void()> job);
    // Runs job in the worker and waits for it; false when not running.
    bool call(const std::function<void()>& job);

private:
    void run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = false;
    std::thread thread_;
};

} // namespace iec61850

#endif
