// The server objects behind the opaque IedServer and MmsServer handles.
#ifndef IEC61850_SERVER_IED_SERVER_IMPL_H
#define IEC61850_SERVER_IED_SERVER_IMPL_H

#include "iec61850_server.h"
#include "mms/mms_device.h"
#include "server/connection.h"
#include "server/event_worker.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct sMmsServer {
    explicit sMmsServer(IedModel* model) : device(model) {}
    iec61850::mms::Device device;
};

struct ControlRegistration {
    DataObject* node;
    ControlHandler handler;
    void* parameter;
};

struct sIedServer {
    explicit sIedServer(IedModel* m) : model(m), mms(m) {}

    static constexpr int kMaxConnections = 5;

    IedModel* model;
    sMmsServer mms;
    iec61850::EventWorker worker;
    std::vector<ControlRegistration> controls;
    // Called after every value update with the attribute and whether its
    // value changed; report control blocks hook in here.
    std::function<void(DataAttribute*, bool changed)> onValueUpdate;

    std::mutex lifeCycleLock; // start, stop and destroy
    std::atomic<bool> running{false};
    int listenFd = -1;
    int wakeFd = -1; // eventfd: stop, or a connection ended
    int port = -1;
    std::thread listener;
    std::vector<std::unique_ptr<iec61850::Connection>> connections; // listener thread only
};

#endif
