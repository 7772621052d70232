// Operate of controllable data objects with direct control and normal
// security: a Write of Oper is checked, the application's handler runs in
// the event worker, and its answer decides the response. A refused
// command reaches the client as LastApplError ahead of the negative
// response.
#ifndef IEC61850_CONTROL_CONTROL_SERVICE_H
#define IEC61850_CONTROL_CONTROL_SERVICE_H

#include "iec61850_server.h"
#include "mms/mms_device.h"
#include "server/event_worker.h"

#include <functional>

namespace iec61850::control {

struct HandlerSlot {
    ControlHandler handler = nullptr;
    void* parameter = nullptr;
};

class ControlService {
public:
    // Looks up the handler registered for a data object (model lock held).
    using FindHandler = std::function<HandlerSlot(DataObject*)>;

    // Registers the control operator on the device.
    ControlService(mms::Device& device, EventWorker& worker, FindHandler findHandler);

private:
    DataAccessError operate(const VariableRef& ref, const MmsValue& value, mms::Peer& peer);

    mms::Device& device_;
    EventWorker& worker_;
    FindHandler findHandler_;
};

} // namespace iec61850::control

#endif
