/*
 * Wraps TCP sockets for a server: listening, accepting, and reading or writing whole buffers
 * within a time limit. Transfers wait in poll before each recv or send and measure time on the
 * steady clock, so a deadline covers the whole buffer, however many pieces it moves in. The caller
 * owns the descriptors from listenTcp and acceptTcp and releases them with closeSocket.
 */
#include "hal/hal_socket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace iec61850::hal {

int64_t monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// The result is ignored: a refused option leaves the system's default in force.
void setIntOption(int fd, int level, int name, int value)
{
    setsockopt(fd, level, name, &value, sizeof value);
}

// What is left of a deadline as a poll timeout; -1 waits without limit.
int timeoutUntil(int64_t deadlineMs)
{
    if (deadlineMs < 0)
        return -1;
    // A deadline already past gives 0, so poll still reports data that is waiting. Long waits are
    // capped to what an int holds.
    const int64_t left = deadlineMs - monotonicMs();
    return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, INT_MAX));
}

int64_t deadlineIn(int timeoutMs)
{
    return timeoutMs < 0 ? -1 : monotonicMs() + timeoutMs;
}

int waitFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    for (;;) {
        int n = poll(&p, 1, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n;
        // Hang-up and error count as ready, so the recv or send that follows reports the cause.
        return (p.revents & (events | POLLHUP | POLLERR)) ? 1 : 0;
    }
}

} // namespace

// Prefers one IPv6 socket that serves IPv4 as well and falls back to IPv4 alone when none can be
// created. Port 0 lets the system choose; localPort then tells which. Returns -1 on failure.
int listenTcp(int port, const ListenOptions& options)
{
    if (port < 0 || port > 65535)
        return -1;
    int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool dualStack = fd >= 0;
    if (!dualStack)
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Lets a restarted server bind while old connections linger in TIME_WAIT. The keep-alive
    // settings below are inherited by accepted sockets on Linux, so acceptTcp does not repeat
    // them.
    setIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
    setIntOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    setIntOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, options.keepAliveIdleS);
    setIntOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, options.keepAliveIntervalS);
    setIntOption(fd, IPPROTO_TCP, TCP_KEEPCNT, options.keepAliveProbes);

    int rc;
    if (dualStack) {
        // Must precede bind; with it off, IPv4 peers arrive as mapped addresses.
        setIntOption(fd, IPPROTO_IPV6, IPV6_V6ONLY, 0);
        sockaddr_in6 addr{};
        addr.sin6_family = AF_INET6;
        addr.sin6_addr = in6addr_any;
        addr.sin6_port = htons(static_cast<uint16_t>(port));
        rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } else {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    if (rc != 0 || listen(fd, options.backlog) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int localPort(int fd)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return -1;
    if (addr.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

int acceptTcp(int listenFd)
{
    for (;;) {
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0 && errno == EINTR)
            continue;
        // Turns off Nagle's algorithm, so small replies are not held back.
        if (fd >= 0)
            setIntOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
        return fd;
    }
}

int waitReadable(int fd, int timeoutMs)
{
    return waitFor(fd, POLLIN, timeoutMs);
}

// Ok means the buffer is full. On any other result part of it may have been written, and the count
// is not reported.
IoResult readUntil(int fd, uint8_t* buffer, size_t size, int64_t deadlineMs)
{
    size_t done = 0;
    while (done < size) {
        int w = waitFor(fd, POLLIN, timeoutUntil(deadlineMs));
        if (w < 0)
            return IoResult::Error;
        if (w == 0)
            return IoResult::TimedOut;
        ssize_t n = recv(fd, buffer + done, size - done, 0);
        if (n == 0)
            return IoResult::Closed;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return errno == ECONNRESET ? IoResult::Closed : IoResult::Error;
        }
        done += static_cast<size_t>(n);
    }
    return IoResult::Ok;
}

// Two limits let a connection sit idle for long, or without limit at -1, while a message that has
// begun must finish soon. The second limit starts once the first byte is in.
IoResult readFully(int fd, uint8_t* buffer, size_t size, int firstByteTimeoutMs,
                   int restTimeoutMs)
{
    // Without this an empty request would still read one byte.
    if (size == 0)
        return IoResult::Ok;
    const IoResult first = readUntil(fd, buffer, 1, deadlineIn(firstByteTimeoutMs));
    if (first != IoResult::Ok)
        return first;
    return readUntil(fd, buffer + 1, size - 1, deadlineIn(restTimeoutMs));
}

// Unlike the read limits, a negative timeout here does not mean forever: it yields TimedOut at
// once unless size is 0.
IoResult sendFully(int fd, const uint8_t* data, size_t size, int timeoutMs)
{
    const int64_t deadline = monotonicMs() + timeoutMs;
    size_t done = 0;
    while (done < size) {
        int64_t left = deadline - monotonicMs();
        if (left <= 0)
            return IoResult::TimedOut;
        int w = waitFor(fd, POLLOUT, static_cast<int>(left));
        if (w < 0)
            return IoResult::Error;
        if (w == 0)
            return IoResult::TimedOut;
        // MSG_NOSIGNAL turns a broken connection into an error instead of SIGPIPE. MSG_DONTWAIT
        // takes what fits now, so the deadline is checked again between pieces.
        ssize_t n = send(fd, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return IoResult::Closed;
        }
        done += static_cast<size_t>(n);
    }
    return IoResult::Ok;
}

void closeSocket(int fd)
{
    if (fd >= 0)
        close(fd);
}

// Wakes a thread blocked on the socket but keeps the descriptor number taken until closeSocket, so
// it cannot be reused under that thread.
void shutdownSocket(int fd)
{
    if (fd >= 0)
        shutdown(fd, SHUT_RDWR);
}

} // namespace iec61850::hal
