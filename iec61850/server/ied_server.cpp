// IedServer life cycle: a listening thread, a thread per connection, an
// event worker; at most five clients.
#include "server/ied_server_impl.h"
#include "server/ied_server_port.h"

#include "hal/hal_socket.h"

#include <algorithm>
#include <cstdio>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

void signal(int fd)
{
    const uint64_t one = 1;
    ssize_t n = write(fd, &one, sizeof one);
    (void)n; // a full counter still wakes the reader
}

// One read resets the eventfd counter to zero, so several signals may collapse into a single
// wake-up. The reader must therefore look at all connections, not at one per signal.
void drain(int fd)
{
    uint64_t count;
    ssize_t n = read(fd, &count, sizeof count);
    (void)n;
}

// Runs in the listener thread, the only one that touches the list. The join in the destructor is
// short, as finished() is set by a thread that is about to end.
void reapFinished(IedServer self)
{
    auto& list = self->connections;
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->finished())
            it = list.erase(it); // joins the thread, closes the socket
        else
            ++it;
    }
}

// Connections that have ended their association but not yet closed; each
// ends within its linger time. The bound keeps peers that never close from
// piling up threads.
constexpr size_t kMaxClosing = 16;

// A place is free again once its association has ended, though the
// connection may still be closing.
bool hasPlace(IedServer self)
{
    const auto& list = self->connections;
    // Counted once, since serving() can turn false at any moment and both tests below need the
    // same number. With 4 serving and 3 closing there is a place (4 < 5, 3 < 16); with 5 serving
    // there is none.
    const size_t serving = static_cast<size_t>(
        std::count_if(list.begin(), list.end(), [](const auto& c) { return c->serving(); }));
    return serving < static_cast<size_t>(sIedServer::kMaxConnections) &&
           list.size() - serving < kMaxClosing;
}

// False when no connection could be taken (out of descriptors, say).
bool acceptClient(IedServer self)
{
    // True also when the client is turned away: it has left the accept queue, so the listener need
    // not pause. Only a failed accept returns false.
    const int fd = iec61850::hal::acceptTcp(self->listenFd);
    if (fd < 0)
        return false;
    // Reaping first removes connections that have finished but whose signal the loop has not
    // handled yet, so they don't count against the closing bound.
    reapFinished(self);
    if (!hasPlace(self)) {
        iec61850::hal::closeSocket(fd);
        return true;
    }
    const int wake = self->wakeFd;
    // The Connection owns fd from here on. Its callback holds only the eventfd number, which stays
    // open until the listener has been joined.
    self->connections.push_back(std::make_unique<iec61850::Connection>(
        fd, self->mms.device, [wake] { signal(wake); }));
    self->connections.back()->start();
    return true;
}

void listenLoop(IedServer self)
{
    pollfd fds[2] = {{self->listenFd, POLLIN, 0}, {self->wakeFd, POLLIN, 0}};
    while (self->running) {
        // A failed poll, such as one interrupted by a signal, leaves revents meaningless, so the
        // loop starts over and checks running again.
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents & POLLIN) {
            drain(self->wakeFd);
            reapFinished(self);
        }
        // A pending connection that cannot be taken keeps the socket
        // readable: pause instead of spinning.
        if (self->running && (fds[0].revents & POLLIN) && !acceptClient(self))
            poll(&fds[1], 1, 100);
    }
    // All are aborted before any is joined, so the connections wind down side by side and clear()
    // doesn't wait out each one in turn.
    for (auto& c : self->connections)
        c->abort();
    self->connections.clear();
}

// Needs lifeCycleLock held. running goes false before the signal, so the woken listener sees it
// and leaves its loop. Joining the listener also ends all connection threads; only then do the
// services and the worker stop, and the descriptors close last because ending connections still
// write to wakeFd. As it joins these threads, it must not be called from one of them, a control
// handler included.
void stopLocked(IedServer self)
{
    if (!self->running)
        return;
    self->running = false;
    signal(self->wakeFd);
    self->listener.join();
    self->reports.stop();
    self->settingGroups.stop();
    self->goose.stop();
    self->worker.stop();
    iec61850::hal::closeSocket(self->listenFd);
    close(self->wakeFd);
    self->listenFd = self->wakeFd = self->port = -1;
}

} // namespace

extern "C" IedServer IedServer_create(IedModel* dataModel)
{
    if (!dataModel)
        return nullptr;
    return new sIedServer(dataModel);
}

extern "C" void IedServer_destroy(IedServer self)
{
    if (!self)
        return;
    // Stopping joins the threads that use self, and releases lifeCycleLock before the delete
    // destroys it. No other call on self may overlap this one.
    IedServer_stop(self);
    delete self;
}

extern "C" void IedServer_start(IedServer self, int tcpPort)
{
    if (!self)
        return;
    std::lock_guard<std::mutex> hold(self->lifeCycleLock);
    if (self->running)
        return;
    const int fd = iec61850::hal::listenTcp(tcpPort, iec61850::hal::ListenOptions{});
    if (fd < 0) {
        printf("IedServer: cannot listen on TCP port %d\n", tcpPort);
        return;
    }
    // Both descriptors are obtained before anything starts, so a failure here has only the
    // listening socket to undo.
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        iec61850::hal::closeSocket(fd);
        return;
    }
    self->listenFd = fd;
    self->wakeFd = wake;
    self->port = iec61850::hal::localPort(fd);
    // The worker and the service clocks run before the first client can be accepted. running must
    // be true before the thread exists, or listenLoop could find it false and return at once.
    self->worker.start();
    self->reports.start();
    self->settingGroups.start();
    self->running = true;
    self->listener = std::thread(listenLoop, self);
}

extern "C" bool IedServer_isRunning(IedServer self)
{
    return self && self->running;
}

extern "C" void IedServer_stop(IedServer self)
{
    if (!self)
        return;
    std::lock_guard<std::mutex> hold(self->lifeCycleLock);
    stopLocked(self);
}

extern "C" MmsServer IedServer_getMmsServer(IedServer self)
{
    // Points into self, so the handle is valid only until IedServer_destroy.
    return self ? &self->mms : nullptr;
}

extern "C" void MmsServer_setServerIdentity(MmsServer self, const char* vendorName,
                                            const char* modelName, const char* revision)
{
    if (!self)
        return;
    // A null name becomes an empty one; std::string must not be built from a null pointer.
    auto text = [](const char* s) { return std::string(s ? s : ""); };
    self->device.setIdentity({text(vendorName), text(modelName), text(revision)});
}

extern "C" void IedServer_setControlHandler(IedServer self, DataObject* node,
                                            ControlHandler handler, void* parameter)
{
    if (!self || !node)
        return;
    // The model lock guards controls. A node has at most one entry: a second call replaces its
    // handler and parameter, so the lookup, which takes the first match, finds the latest.
    std::lock_guard<std::recursive_mutex> hold(self->mms.device.modelLock());
    for (ControlRegistration& c : self->controls) {
        if (c.node == node) {
            c.handler = handler;
            c.parameter = parameter;
            return;
        }
    }
    self->controls.push_back({node, handler, parameter});
}

extern "C" void IedServer_lockDataModel(IedServer self)
{
    if (!self)
        return;
    self->mms.device.modelLock().lock();
    ++self->lockDepth;
}

extern "C" void IedServer_unlockDataModel(IedServer self)
{
    if (!self)
        return;
    // Must run in the thread that locked. With two nested locks the depth goes 2, 1, 0, and only
    // the outermost unlock ends the batch, while the model is still locked.
    if (--self->lockDepth == 0)
        self->mms.device.batchEnded();
    self->mms.device.modelLock().unlock();
}

int iec61850::IedServer_localPort(IedServer self)
{
    if (!self)
        return -1;
    // port is a plain int that start and stop write under this lock.
    std::lock_guard<std::mutex> hold(self->lifeCycleLock);
    return self->running ? self->port : -1;
}
