/*
 * Runs an IEC 61850 server inside the test process and hands out clients connected to it over
 * loopback. The constructor builds the model, creates and starts the server and then reads its
 * port, which connect() and associate() use. The remaining functions find a port that can be
 * listened on and count this process's descriptors and threads through /proc.
 */
#include "server_fixture.h"

#include "hal/hal_socket.h"
#include "server/ied_server_port.h"

#include <gtest/gtest.h>

#include <random>

#include <dirent.h>

namespace vektest {

RunningServer::RunningServer(const gwmodel::Shape& shape) : gw_(gwmodel::build(shape))
{
    server_ = IedServer_create(gw_.model);
    MmsServer_setServerIdentity(IedServer_getMmsServer(server_), kVendor, kModel, kRevision);
    // Port 0 lets the system choose, so the real number can be asked for only after the start.
    IedServer_start(server_, 0);
    port_ = iec61850::IedServer_localPort(server_);
}

RunningServer::~RunningServer()
{
    // The server works on the model, so it is stopped and destroyed before the model is.
    IedServer_stop(server_);
    IedServer_destroy(server_);
    IedModel_destroy(gw_.model);
}

std::unique_ptr<MmsTestClient> RunningServer::connect() const
{
    auto client = std::make_unique<MmsTestClient>();
    EXPECT_TRUE(client->connect("127.0.0.1", port_)) << client->lastError();
    return client;
}

std::unique_ptr<MmsTestClient> RunningServer::associate(uint32_t maxPduSize) const
{
    auto client = connect();
    EXPECT_TRUE(client->associate(maxPduSize)) << client->lastError();
    return client;
}

DataAttribute* RunningServer::attribute(const char* ln, const char* path) const
{
    ModelNode* node = ModelNode_getChild(reinterpret_cast<ModelNode*>(gw_.device), ln);
    return node ? reinterpret_cast<DataAttribute*>(ModelNode_getChild(node, path)) : nullptr;
}

int freeFixedPort()
{
    std::random_device seed;
    std::mt19937 pick(seed());
    // The range stays below 32768, where Linux by default begins to hand out ports for outgoing
    // connections.
    std::uniform_int_distribution<int> range(20000, 31999);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = range(pick);
        const int fd = iec61850::hal::listenTcp(port, iec61850::hal::ListenOptions{});
        if (fd >= 0) {
            iec61850::hal::closeSocket(fd);
            return port;
        }
    }
    return -1;
}

namespace {
int countEntries(const char* dir)
{
    DIR* d = opendir(dir);
    if (!d)
        return -1;
    int n = 0;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            ++n;
    closedir(d);
    // While listing /proc/self/fd the open stream has an entry itself: five other descriptors are
    // counted as six, and 5 is returned.
    return n - 1; // the directory stream itself, or nothing for tasks
}
} // namespace

int openDescriptors()
{
    return countEntries("/proc/self/fd");
}

int threadCount()
{
    // The stream is no task, so the 1 taken off in countEntries is added back.
    return countEntries("/proc/self/task") + 1;
}

} // namespace vektest
