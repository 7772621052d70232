// Write with the access policy of the model: settings are written,
// controls and control blocks go to their services, the rest is refused.
#include "mms/mms_data.h"
#include "mms/mms_services.h"
#include "mms/variable_access.h"

#include <mutex>

namespace iec61850::mms {

using namespace ber;

namespace {

constexpr uint32_t kListOfData = contextC(0);

// Handles one target and returns its result as a code, so that a refusal affects this item and not
// the rest of the request. The order of checks matters: the access class is asked for only once
// the ref is known to name something.
DataAccessError writeOne(ServiceContext& ctx, const AccessTarget& target, const MmsValue& value)
{
    if (!target.ref)
        return DataAccessError::ObjectNonExistent;
    if (target.alternate)
        return DataAccessError::ObjectAccessUnsupported;
    Device& device = ctx.device;
    // A unique_lock rather than a lock_guard, because the control branch has to release it early.
    // The other branches keep it until they return, so the block writer and the setting check run
    // with the model locked.
    std::unique_lock<std::recursive_mutex> hold(device.modelLock());
    const WriteAccess access = writeAccess(target.ref);
    if (access == WriteAccess::Control) {
        hold.unlock(); // the operation waits for a handler that updates values
        const Device::ControlOperator* op = device.controlOperator();
        return op ? (*op)(target.ref, value, ctx.peer) : DataAccessError::ObjectAccessDenied;
    }
    if (access == WriteAccess::ControlBlock) {
        const Device::BlockWriter* writer = device.blockWriter(target.ref.fc);
        return writer ? (*writer)(target.ref, value, ctx.peer)
                      : DataAccessError::ObjectAccessDenied;
    }
    if (access == WriteAccess::Settings && device.settingCheck()) {
        // The check can veto: any code but Success becomes the result of this item and the value
        // stays as it was.
        const DataAccessError e = (*device.settingCheck())(target.ref, ctx.peer);
        if (e != DataAccessError::Success)
            return e;
    }
    return writeVariable(target.ref, value); // refuses what is Denied
}

} // namespace

Outcome serveWrite(ServiceContext& ctx, const Tlv& request, Writer& w)
{
    const uint32_t service = static_cast<uint32_t>(Service::Write);
    if (request.tag != contextC(service))
        return Outcome::rejected(reject::kInvalidArgument);
    Reader r(request);
    Tlv spec, dataList;
    if (!r.next(spec) || !r.nextIf(kListOfData, dataList) || !r.atEnd())
        return Outcome::rejected(reject::kInvalidArgument);

    // Every value is decoded before the first write, so a malformed one rejects the request while
    // the model is still untouched.
    std::vector<MmsValuePtr> values;
    Reader dr(dataList);
    Tlv d;
    while (dr.next(d)) {
        MmsValuePtr v = readData(d);
        if (!v)
            return Outcome::rejected(reject::kInvalidArgument);
        values.push_back(std::move(v));
    }
    if (dr.failed())
        return Outcome::rejected(reject::kInvalidArgument);

    VariableAccess access;
    {
        // Released at the end of this block and taken again per item in writeOne. The mutex is
        // recursive, so holding it around the writes would leave it locked after writeOne's
        // unlock, and the control handler would wait in vain.
        std::lock_guard<std::recursive_mutex> hold(ctx.device.modelLock());
        const Outcome resolved = resolveVariableAccess(spec, ctx.device, &ctx.peer, access);
        if (resolved.kind != Outcome::Kind::Response)
            return resolved;
    }
    // Values pair with targets by index. A list name counts as its members, so a list of three
    // needs three values; two would be rejected before anything is written.
    if (access.targets.size() != values.size())
        return Outcome::rejected(reject::kInvalidArgument);

    Writer::Mark m = w.begin(contextC(service));
    for (size_t i = 0; i < values.size(); ++i) {
        // Items are written one by one with no rollback: after a failure at the second of three,
        // the first stays written and the third is still tried.
        const DataAccessError e = writeOne(ctx, access.targets[i], *values[i]);
        if (e == DataAccessError::Success)
            w.null(context(1));
        else
            writeAccessFailure(w, e);
    }
    w.end(m);
    return Outcome::response();
}

} // namespace iec61850::mms
