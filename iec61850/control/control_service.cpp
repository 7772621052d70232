/*
 * Carries a client's write of Oper to the application's handler and turns the outcome into the
 * write's result. The constructor hooks operate into the device. For each write, operate copies
 * what it needs into a Command under the model lock, lets the lock go, and only then calls the
 * handler through the worker. Errors found before the copy return directly, while later ones go
 * through refuse.
 */
#include "control/control_service.h"

#include "mms/mms_peer.h"
#include "report/report_encoder.h"

#include <mutex>

namespace iec61850::control {

namespace {

// Oper {ctlVal, origin {orCat, orIdent}, ctlNum, T, Test, Check}
enum OperPart : size_t { kCtlVal = 0, kOrigin = 1, kCtlNum = 2, kTest = 4 };

// LastApplError Error codes.
constexpr int kErrorUnknown = 1;
constexpr int kErrorOperatorTestNotOk = 3;

constexpr int64_t kDirectWithNormalSecurity = 1;

// orCat: not-supported (0) to process (8).
constexpr int64_t kLastOrCategory = 8;

// What the worker needs once the model lock is let go.
struct Command {
    std::string object; // "ANIEDMONT/lightGGIO_1_1$CO$SPCSO$Oper"
    MmsValuePtr ctlVal;
    bool test = false;
    report::ControlOrigin origin;
    uint64_t ctlNum = 0;
    HandlerSlot slot;
};

// The client is denied in every case; error and cause travel only in the LastApplError, which is
// skipped when the peer has no way to send it.
DataAccessError refuse(mms::Peer& peer, const Command& c, int error, report::AddCause cause)
{
    if (peer.sendUnconfirmed)
        peer.sendUnconfirmed(report::encodeLastApplError(c.object, error, c.origin, c.ctlNum, cause));
    return DataAccessError::ObjectAccessDenied;
}

ModelNode* child(ModelNode* node, const char* name)
{
    return ModelNode_getChild(node, name);
}

} // namespace

ControlService::ControlService(mms::Device& device, EventWorker& worker, FindHandler findHandler)
    : device_(device), worker_(worker), findHandler_(std::move(findHandler))
{
    // The lambda keeps this, so the service must stay at its address for as long as the device may
    // call the operator.
    device.setControlOperator([this](const VariableRef& ref, const MmsValue& value, mms::Peer& peer) {
        return operate(ref, value, peer);
    });
}

DataAccessError ControlService::operate(const VariableRef& ref, const MmsValue& value,
                                        mms::Peer& peer)
{
    Command c;
    bool inconsistent = false;
    {
        std::lock_guard<std::recursive_mutex> hold(device_.modelLock());
        // Only the whole Oper structure operates; its parts alone do not.
        if (!ref.node || std::string_view(ref.node->name) != "Oper" || !ref.node->parent ||
            ref.node->parent->modelType != DataObjectModelType)
            return DataAccessError::ObjectAccessDenied;
        // A wrong type returns before any element is read, so the accesses below can rely on the
        // structure. OutOfRange is only noted, because its refusal needs the origin and ctlNum
        // copied first.
        const ValueFit fit = fitOf(ref, value);
        if (fit == ValueFit::WrongType)
            return DataAccessError::TypeInconsistent;
        ModelNode* dataObject = ref.node->parent;
        auto* ctlModel = reinterpret_cast<DataAttribute*>(child(dataObject, "ctlModel"));
        // Read from the model on each write; a data object without ctlModel is refused like one
        // with another control model.
        if (!ctlModel || leafValue(ctlModel)->getInteger() != kDirectWithNormalSecurity)
            return DataAccessError::ObjectAccessDenied;

        c.object = domainName(deviceOf(ref.ln)) + "/" + itemIdOf(ref);
        // A clone, so that the handler's argument belongs to the Command and not to the request.
        c.ctlVal = value.element(kCtlVal)->clone();
        c.test = value.element(kTest)->getBoolean();
        const MmsValue* origin = value.element(kOrigin);
        c.origin.orCat = origin->element(0)->getInteger();
        c.origin.orIdent = origin->element(1)->octets();
        c.ctlNum = value.element(kCtlNum)->getUnsigned();
        c.slot = findHandler_(reinterpret_cast<DataObject*>(dataObject));
        // Accepts orCat 0 to 8; -1 or 9 makes the command inconsistent.
        inconsistent = fit == ValueFit::OutOfRange || c.origin.orCat < 0 ||
                       c.origin.orCat > kLastOrCategory;
    }
    if (inconsistent)
        return refuse(peer, c, kErrorUnknown, report::AddCause::InconsistentParameters);
    if (!c.slot.handler)
        return refuse(peer, c, kErrorUnknown, report::AddCause::NotSupported);

    // The handler may update values, so it runs with no lock of ours held.
    ControlHandlerResult result = CONTROL_RESULT_FAILED;
    // The lambda refers to c and result on this stack, so call must not return while the handler
    // can still run. ran tells whether result may be read as the handler's answer.
    const bool ran = worker_.call(
        [&] { result = c.slot.handler(c.slot.parameter, c.ctlVal.get(), c.test); });
    if (!ran)
        return refuse(peer, c, kErrorUnknown, report::AddCause::Unknown);
    if (result != CONTROL_RESULT_OK)
        return refuse(peer, c, kErrorOperatorTestNotOk, report::AddCause::Unknown);
    return DataAccessError::Success;
}

} // namespace iec61850::control
