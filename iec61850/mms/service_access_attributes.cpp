// GetVariableAccessAttributes of any named variable, and
// GetNamedVariableListAttributes of the model's data sets and of the
// lists clients defined.
#include "mms/list_lookup.h"
#include "mms/mms_data.h"
#include "mms/mms_object_name.h"
#include "mms/mms_services.h"

#include <mutex>

namespace iec61850::mms {

using namespace ber;

namespace {
// Wraps an ObjectName both in the request's choice and in each member written to a list response.
constexpr uint32_t kByName = contextC(0);
} // namespace

// Finds the variable and its type under the model lock, then encodes the type after the lock is
// released. Nothing is written to w until the lookup has succeeded, so an error leaves no partial
// response.
Outcome serveGetVariableAccessAttributes(ServiceContext& ctx, const Tlv& request, Writer& w)
{
    const uint32_t service = static_cast<uint32_t>(Service::GetVariableAccessAttributes);
    if (request.tag != contextC(service))
        return Outcome::rejected(reject::kInvalidArgument);
    Reader r(request);
    Tlv choice;
    ObjectName name;
    if (!r.next(choice) || !r.atEnd())
        return Outcome::rejected(reject::kInvalidArgument);
    // Access by address: this server's variables have names only.
    if (choice.tag != kByName)
        return Outcome::failed(error::kObjectNonExistent);
    if (!parseWrappedObjectName(choice, name))
        return Outcome::rejected(reject::kInvalidArgument);

    TypeSpec type;
    {
        std::lock_guard<std::recursive_mutex> hold(ctx.device.modelLock());
        VariableRef ref = resolveVariable(ctx.device, name);
        // The reference is also empty for names outside any domain, so VMD-specific and
        // association-specific names end here as non-existent.
        if (!ref)
            return Outcome::failed(error::kObjectNonExistent);
        type = typeOf(ref);
    }
    Writer::Mark m = w.begin(contextC(service));
    w.boolean(context(0), false); // mmsDeletable
    Writer::Mark td = w.begin(contextC(2));
    writeTypeDescription(w, type);
    w.end(td);
    w.end(m);
    return Outcome::response();
}

Outcome serveGetNamedVariableListAttributes(ServiceContext& ctx, const Tlv& request, Writer& w)
{
    const uint32_t service = static_cast<uint32_t>(Service::GetNamedVariableListAttributes);
    ObjectName name;
    // The service element itself is the wrapper around the name, so there is no inner choice to
    // read first.
    if (request.tag != contextC(service) || !parseWrappedObjectName(request, name))
        return Outcome::rejected(reject::kInvalidArgument);

    ListLookup list;
    {
        std::lock_guard<std::recursive_mutex> hold(ctx.device.modelLock());
        // The calling peer goes along because an association-specific name means something only
        // together with its association.
        list = lookupList(ctx.device, name, &ctx.peer);
        if (!list.found)
            return Outcome::failed(error::kObjectNonExistent);
    }
    Writer::Mark m = w.begin(contextC(service));
    w.boolean(context(0), list.deletable);
    Writer::Mark items = w.begin(contextC(1));
    // Each member becomes a SEQUENCE with one domain-specific name, in stored order; the type is
    // not sent.
    for (const DataSetMember& member : list.members) {
        Writer::Mark item = w.begin(kSequence);
        Writer::Mark spec = w.begin(kByName);
        writeObjectName(w, ObjectName{ObjectName::Scope::Domain, member.domainId, member.itemId});
        w.end(spec);
        w.end(item);
    }
    w.end(items);
    w.end(m);
    return Outcome::response();
}

} // namespace iec61850::mms
