// The server objects behind the opaque IedServer and MmsServer handles.
#ifndef IEC61850_SERVER_IED_SERVER_IMPL_H
#define IEC61850_SERVER_IED_SERVER_IMPL_H

#include "control/control_service.h"
#include "goose/goose_service.h"
#include "iec61850_server.h"
#include "mms/mms_device.h"
#include "server/connection.h"
#include "report/report_engine.h"
#include "server/event_worker.h"
#include "sgcb/setting_groups.h"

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
    explicit sIedServer(IedModel* m) : model(m), mms(m), goose(m, mms.device) {}

    static constexpr int kMaxConnections = 5;

    IedModel* model;
    sMmsServer mms;
    iec61850::goose::GooseService goose;
    iec61850::EventWorker worker;
    std::vector<ControlRegistration> controls;
    // Depth of IedServer_lockDataModel, under the model lock: updates made
    // inside are one batch.
    int lockDepth = 0;
    // Reporting, setting groups and control (J), hooked into mms.device.
    iec61850::report::ReportEngine reports{mms.device};
    iec61850::sgcb::SettingGroupService settingGroups{mms.device};
    iec61850::control::ControlService control{mms.device, worker, [this](DataObject* node) {
        for (const ControlRegistration& c : controls)
            if (c.node == node)
                return iec61850::control::HandlerSlot{c.handler, c.parameter};
        return iec61850::control::HandlerSlot{};
    }};

    std::mutex lifeCycleLock; // start, stop and destroy
    std::atomic<bool> running{false};
    int listenFd = -1;
    int wakeFd = -1; // eventfd: stop, or a connection ended
    int port = -1;
    std::thread listener;
    std::vector<std::unique_ptr<iec61850::Connection>> connections; // listener thread only
};

#endif
