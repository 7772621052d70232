// Write with the access policy of the model: settings are written,
// everything else is refused.
#include "mms/mms_data.h"
#include "mms/mms_services.h"
#include "mms/variable_access.h"

#include <mutex>

namespace iec61850::mms {

using namespace ber;

namespace {

constexpr uint32_t kListOfData = contextC(0);

DataAccessError writeOne(const AccessTarget& target, const MmsValue& value)
{
    if (!target.ref)
        return DataAccessError::ObjectNonExistent;
    if (target.alternate)
        return DataAccessError::ObjectAccessUnsupported;
    // Controls and control blocks have services of their own; until they
    // are served, writing them is refused like any other non-setting.
    if (writeAccess(target.ref) != WriteAccess::Settings)
        return DataAccessError::ObjectAccessDenied;
    return writeVariable(target.ref, value);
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

    std::lock_guard<std::recursive_mutex> hold(ctx.device.modelLock());
    VariableAccess access;
    const Outcome resolved = resolveVariableAccess(spec, ctx.device, access);
    if (resolved.kind != Outcome::Kind::Response)
        return resolved;
    if (access.targets.size() != values.size())
        return Outcome::rejected(reject::kInvalidArgument);

    Writer::Mark m = w.begin(contextC(service));
    for (size_t i = 0; i < values.size(); ++i) {
        const DataAccessError e = writeOne(access.targets[i], *values[i]);
        if (e == DataAccessError::Success)
            w.null(context(1));
        else
            writeAccessFailure(w, e);
    }
    w.end(m);
    return Outcome::response();
}

} // namespace iec61850::mms
