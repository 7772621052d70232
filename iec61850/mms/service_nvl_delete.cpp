// DeleteNamedVariableList: by name, or every list of the association, of
// a domain or of the VMD. The model's own lists count as matched but stay.
// A list that a control block names stays too: named one by one, the
// request fails with object-constraint-conflict and deletes nothing.
#include "mms/mms_object_name.h"
#include "mms/mms_peer.h"
#include "mms/mms_services.h"
#include "mms/list_lookup.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace iec61850::mms {

using namespace ber;

namespace {

// These are the numbers the request carries in its [0] element. The range check in
// serveDeleteNamedVariableList relies on kSpecific being the lowest and kVmd the highest.
enum Scope : int64_t { kSpecific = 0, kAssociation = 1, kDomain = 2, kVmd = 3 };

// Holds the name in strings of its own, so a target collected while listing stays usable while
// deleteOne removes lists.
struct Target {
    ObjectName::Scope scope;
    std::string domainId;
    std::string itemId;
};

constexpr ServiceError kObjectConstraintConflict{ErrorClass::Service, 5};

struct Count {
    uint32_t matched = 0;
    uint32_t deleted = 0;
};

// A name that namedLists() does not know gives false, just like a list that no block uses. A
// caller that must tell the two apart needs its own lookup, as deleteOne does with lookupList.
bool namedByABlock(ServiceContext& ctx, const Target& t)
{
    const NamedList* list =
        ctx.device.namedLists().find(listScopeOf(t.scope), t.domainId, t.itemId, &ctx.peer);
    return list && ctx.device.listInUse(*list);
}

// Looks the name up afresh for each target. When a request names one client-defined list twice,
// the first pass removes it and the second finds nothing, so it counts once in both totals.
void deleteOne(ServiceContext& ctx, const Target& t, Count& count)
{
    const ObjectName name{t.scope, t.domainId, t.itemId};
    if (!lookupList(ctx.device, name, &ctx.peer).found)
        return;
    ++count.matched;
    // The block check is repeated here because the wide scopes skip the conflict check that
    // specific names go through. A list in use then adds 1 to matched and 0 to deleted.
    if (!namedByABlock(ctx, t) &&
        ctx.device.namedLists().remove(listScopeOf(t.scope), t.domainId, t.itemId, &ctx.peer))
        ++count.deleted;
}

bool parseNames(const Tlv& list, std::vector<Target>& out)
{
    Reader r(list);
    Tlv element;
    while (r.next(element)) {
        ObjectName n;
        if (!parseObjectName(element, n))
            return false;
        out.push_back({n.scope, std::string(n.domainId), std::string(n.itemId)});
    }
    // The loop ends both at the end of the list and on a broken element; failed() tells them
    // apart. An empty list is accepted.
    return !r.failed();
}

// Every list of a scope: the client-defined ones, and for a domain its
// model data sets too (matched, never deleted).
void addScope(ServiceContext& ctx, ObjectName::Scope scope, const std::string& domainId,
              std::vector<Target>& out)
{
    for (const std::string& n : ctx.device.namedLists().names(listScopeOf(scope), domainId, &ctx.peer))
        out.push_back({scope, domainId, n});
    if (scope != ObjectName::Scope::Domain)
        return;
    if (const LogicalDevice* ld = findDomain(ctx.device.model(), domainId))
        for (const std::string& n : dataSetNames(ld))
            out.push_back({scope, domainId, n});
}

} // namespace

Outcome serveDeleteNamedVariableList(ServiceContext& ctx, const Tlv& request, Writer& w)
{
    const uint32_t service = static_cast<uint32_t>(Service::DeleteNamedVariableList);
    if (request.tag != contextC(service))
        return Outcome::rejected(reject::kInvalidArgument);
    Reader r(request);
    Tlv t;
    int64_t scope = kSpecific;
    std::vector<Target> targets;
    std::string domainId;
    if (r.nextIf(context(0), t) && !toInt64(t, scope))
        return Outcome::rejected(reject::kInvalidArgument);
    if (r.nextIf(contextC(1), t) && !parseNames(t, targets))
        return Outcome::rejected(reject::kInvalidArgument);
    if (r.nextIf(context(2), t))
        domainId = std::string(toText(t));
    if (!r.atEnd() || scope < kSpecific || scope > kVmd)
        return Outcome::rejected(reject::kInvalidArgument);

    // Held until the return, so the conflict check, the listing and the removal work on the same
    // set of lists.
    std::lock_guard<std::recursive_mutex> hold(ctx.device.modelLock());
    if (scope == kAssociation)
        addScope(ctx, ObjectName::Scope::Association, {}, targets);
    else if (scope == kDomain)
        addScope(ctx, ObjectName::Scope::Domain, domainId, targets);
    else if (scope == kVmd)
        addScope(ctx, ObjectName::Scope::Vmd, {}, targets);
    else if (std::any_of(targets.begin(), targets.end(),
                         [&](const Target& t) { return namedByABlock(ctx, t); }))
        return Outcome::failed(kObjectConstraintConflict);

    // For a domain with two model data sets and three client-defined lists, one of them in use,
    // the answer is 5 matched and 2 deleted.
    Count count;
    for (const Target& target : targets)
        deleteOne(ctx, target, count);
    Writer::Mark m = w.begin(contextC(service));
    w.unsignedInteger(context(0), count.matched);
    w.unsignedInteger(context(1), count.deleted);
    w.end(m);
    return Outcome::response();
}

} // namespace iec61850::mms
