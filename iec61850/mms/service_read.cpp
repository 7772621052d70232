// Read of named variables at any depth and of named variable lists.
#include "mms/mms_data.h"
#include "mms/mms_object_name.h"
#include "mms/mms_services.h"
#include "mms/variable_access.h"

#include <mutex>

namespace iec61850::mms {

using namespace ber;

Outcome serveRead(ServiceContext& ctx, const Tlv& request, Writer& w)
{
    const uint32_t service = static_cast<uint32_t>(Service::Read);
    if (request.tag != contextC(service))
        return Outcome::rejected(reject::kInvalidArgument);
    Reader r(request);
    Tlv t, specWrapper, spec;
    bool withResult = false;
    // The flag is optional: when it is absent withResult stays false, but when it is present it
    // must parse as a boolean.
    if (r.nextIf(context(0), t) && !toBool(t, withResult))
        return Outcome::rejected(reject::kInvalidArgument);
    if (!r.nextIf(contextC(1), specWrapper) || !r.atEnd())
        return Outcome::rejected(reject::kInvalidArgument);
    Reader sr(specWrapper);
    if (!sr.next(spec) || !sr.atEnd())
        return Outcome::rejected(reject::kInvalidArgument);

    // Held from resolving to the last value read, so the references stay good and the values of
    // one response belong to one state of the model.
    std::lock_guard<std::recursive_mutex> hold(ctx.device.modelLock());
    VariableAccess access;
    const Outcome resolved = resolveVariableAccess(spec, ctx.device, &ctx.peer, access);
    // Ends the whole request. A single unknown variable does not come this way: it resolves to an
    // empty ref and costs one failure entry in the loop below.
    if (resolved.kind != Outcome::Kind::Response)
        return resolved;

    // Taken before the first byte of the response, so the budget check does not count what the
    // writer already held.
    const size_t start = w.size();
    Writer::Mark m = w.begin(contextC(service));
    if (withResult) {
        Writer::Mark echo = w.begin(contextC(0));
        writeElement(w, spec);
        w.end(echo);
    }
    Writer::Mark results = w.begin(contextC(1));
    // Writes one entry per target in request order, failures included, since the client matches
    // results to names by position.
    for (const AccessTarget& target : access.targets) {
        if (!target.ref) {
            writeAccessFailure(w, DataAccessError::ObjectNonExistent);
        } else if (target.alternate) {
            writeAccessFailure(w, DataAccessError::ObjectAccessUnsupported);
        } else {
            MmsValuePtr value = readVariable(target.ref);
            writeData(w, *value);
        }
        if (w.size() - start > ctx.responseBudget) // no need to encode what cannot go out
            return Outcome::failed(error::kPduSize);
    }
    w.end(results);
    w.end(m);
    return Outcome::response();
}

} // namespace iec61850::mms
