// One client connection in a thread of its own: TPKT and the class 0
// transport below the association.
#ifndef IEC61850_SERVER_CONNECTION_H
#define IEC61850_SERVER_CONNECTION_H

#include "mms/mms_device.h"

#include <atomic>
#include <functional>
#include <thread>

namespace iec61850 {

class Connection {
public:
    // onFinished runs in the connection's thread when it ends.
    Connection(int fd, mms::Device& device, std::function<void()> onFinished);
    ~Connection(); // joins the thread and closes the socket

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void start();
    // Ends the connection from another thread; the thread ends soon after.
    void abort();
    // Holds one of the server's places: false from the moment the
    // association has ended, while the last answer and the close may
    // still be under way.
    bool serving() const { return serving_; }
    bool finished() const { return finished_; }

private:
    void run();
    void serve();

    int fd_;
    mms::Device& device_;
    std::function<void()> onFinished_;
    std::atomic<bool> serving_{true};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

} // namespace iec61850

#endif
