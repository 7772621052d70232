// The socket layer: listening options the station bus relies on, and
// bounded waits on a peer.
#include "hal/hal_socket.h"
#include "hal_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace iec61850;

namespace {

// Exercises the socket layer on real loopback connections. Listeners bind to port 0 and are asked
// for the port they got, a plain client socket connects to it, and the accepted end is driven
// through the send and read calls. The options are read back from the kernel, where -1 marks a
// failed query, and the timing cases check that a stalled or slow peer cannot hold a call beyond
// its limit.
int intOption(int fd, int level, int name)
{
    int value = -1;
    socklen_t len = sizeof value;
    getsockopt(fd, level, name, &value, &len);
    return value;
}

// The kernel completes the handshake from the listen queue, so a test can connect first and accept
// afterwards in the same thread. Returns -1, with the descriptor closed, when the connection
// fails.
int connectTo(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A loopback connection: the client's end and the one the server accepted.
struct Connected {
    // Members are initialised in declaration order, and each step yields -1 if the one before it
    // failed. Checking server alone therefore covers all three; reordering the members would break
    // this.
    int listener = hal::listenTcp(0, hal::ListenOptions{});
    int client = listener < 0 ? -1 : connectTo(hal::localPort(listener));
    int server = client < 0 ? -1 : hal::acceptTcp(listener);

    ~Connected()
    {
        hal::closeSocket(client);
        hal::closeSocket(server);
        hal::closeSocket(listener);
    }
};

} // namespace

TEST(HalSocket, ListeningSocketKeepsAliveAndReusesItsAddress)
{
    const int fd = hal::listenTcp(0, hal::ListenOptions{});
    ASSERT_GE(fd, 0);
    EXPECT_EQ(intOption(fd, SOL_SOCKET, SO_REUSEADDR), 1);
    EXPECT_EQ(intOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    // With these values a silent peer is given up after about 5 + 2 * 2 = 9 seconds without an
    // answer.
    EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 5);
    EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), 2);
    EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_KEEPCNT), 2);
    const int port = hal::localPort(fd);
    ASSERT_GT(port, 0);
    EXPECT_EQ(hal::listenTcp(port, hal::ListenOptions{}), -1); // taken
    // 70000 is beyond the 16-bit port range. Cut to 16 bits it would turn into port 4464, so it
    // has to be refused before any conversion.
    EXPECT_EQ(hal::listenTcp(70000, hal::ListenOptions{}), -1);
    hal::closeSocket(fd);
    const int again = hal::listenTcp(port, hal::ListenOptions{});
    EXPECT_GE(again, 0);
    hal::closeSocket(again);
}

TEST(HalSocket, SendToAPeerThatStopsReadingTimesOut)
{
    const int listener = hal::listenTcp(0, hal::ListenOptions{});
    ASSERT_GE(listener, 0);
    const int client = connectTo(hal::localPort(listener));
    ASSERT_GE(client, 0);
    const int server = hal::acceptTcp(listener);
    ASSERT_GE(server, 0);
    // Accepted sockets inherit the keep-alive: a vanished peer is found.
    EXPECT_EQ(intOption(server, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(intOption(server, IPPROTO_TCP, TCP_KEEPIDLE), 5);
    std::vector<uint8_t> block(1 << 20, 0x5A);
    hal::IoResult r = hal::IoResult::Ok;
    const uint64_t start = Hal_getTimeInMs();
    // The client never reads, so up to 256 blocks of 1 MiB are offered to overrun the buffers of
    // both sockets. The loop ends at the first send that is not Ok.
    for (int i = 0; i < 256 && r == hal::IoResult::Ok; ++i)
        r = hal::sendFully(server, block.data(), block.size(), 200);
    EXPECT_EQ(r, hal::IoResult::TimedOut);
    // Even 256 sends of 200 ms each add up to 51.2 s, which stays under this bound.
    EXPECT_LT(Hal_getTimeInMs() - start, 60000u);

    uint8_t byte;
    EXPECT_EQ(hal::readFully(client, &byte, 1, 0, 0), hal::IoResult::Ok); // data waits there
    // Received data is still unread here, so the close may reach the server as a connection reset.
    // Closed has to cover that as well as an orderly end.
    close(client);
    uint8_t sink[64];
    hal::IoResult end = hal::IoResult::Ok;
    while (end == hal::IoResult::Ok)
        end = hal::readFully(server, sink, sizeof sink, 2000, 2000);
    EXPECT_EQ(end, hal::IoResult::Closed);
    hal::closeSocket(server);
    hal::closeSocket(listener);
}

TEST(HalSocket, ReadOfAPeerThatTricklesEndsWhenTheRestIsDue)
{
    Connected c;
    ASSERT_GE(c.server, 0);
    const int client = c.client, server = c.server;
    // A byte every 100 ms: each one in time, the ten of them not.
    std::thread trickle([client] {
        for (uint8_t i = 0; i < 10; ++i) {
            if (send(client, &i, 1, MSG_NOSIGNAL) != 1)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    uint8_t buffer[10];
    // The first byte may take 5000 ms, but the remaining ones share 300 ms, while ten bytes at 100
    // ms apart need about 900. A limit restarted at each byte would never expire. EXPECT is used
    // because leaving the test before join() would terminate the process.
    EXPECT_EQ(hal::readFully(server, buffer, sizeof buffer, 5000, 300), hal::IoResult::TimedOut);
    // After the join no more bytes are coming, and those the timed-out read did not take are
    // waiting in the socket for the reads below.
    trickle.join();

    // What has come by a past deadline is still taken.
    EXPECT_EQ(hal::readUntil(server, buffer, 1, hal::monotonicMs() - 1), hal::IoResult::Ok);
    EXPECT_EQ(hal::readUntil(server, buffer, 1, hal::monotonicMs() + 50), hal::IoResult::Ok);
    uint8_t more[sizeof buffer];
    // Ten bytes were sent in total and at least two are already consumed, so ten more can never
    // arrive.
    EXPECT_EQ(hal::readUntil(server, more, sizeof more, hal::monotonicMs() + 50),
              hal::IoResult::TimedOut);
}
