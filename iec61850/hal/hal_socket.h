// TCP sockets as the server uses them: a listening socket with the
// keep-alive settings of the station bus, and bounded waits on a client.
#ifndef IEC61850_HAL_SOCKET_H
#define IEC61850_HAL_SOCKET_H

#include <cstddef>
#include <cstdint>

namespace iec61850::hal {

struct ListenOptions {
    int backlog = 10;
    int keepAliveIdleS = 5;
    int keepAliveIntervalS = 2;
    int keepAliveProbes = 2;
};

// A socket listening on every local address with address reuse; -1 when
// the port cannot be bound. Port 0 lets the kernel choose.
int listenTcp(int port, const ListenOptions& options);

// The local port a socket is bound to; -1 on error.
int localPort(int fd);

// Accepts one pending connection; -1 when none could be taken.
int acceptTcp(int listenFd);

// Waits until fd is readable or timeoutMs passes (-1: no limit).
// 1 readable, 0 timed out, -1 error.
int waitReadable(int fd, int timeoutMs);

enum class IoResult { Ok, Closed, TimedOut, Error };

// Milliseconds of a monotonic clock, the time base of deadlines.
int64_t monotonicMs();

// Reads exactly size bytes by deadlineMs (-1: no limit); bytes already
// waiting are taken even once the deadline has passed.
IoResult readUntil(int fd, uint8_t* buffer, size_t size, int64_t deadlineMs);

// Reads exactly size bytes; the first byte may take firstByteTimeoutMs
// (-1: no limit), the rest must follow within restTimeoutMs in all, so a
// peer cannot stretch a read by trickling bytes.
IoResult readFully(int fd, uint8_t* buffer, size_t size, int firstByteTimeoutMs,
                   int restTimeoutMs);

// Sends everything within timeoutMs in total; a peer that stops reading
// gives TimedOut rather than blocking the caller.
IoResult sendFully(int fd, const uint8_t* data, size_t size, int timeoutMs);

void closeSocket(int fd);

// Wakes a thread blocked on fd without closing it.
void shutdownSocket(int fd);

} // namespace iec61850::hal

#endif
