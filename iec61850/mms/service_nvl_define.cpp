// DefineNamedVariableList: a client's own data set, of at least one named
// variable, each of which exists, within the limits of the list store.
#include "mms/list_lookup.h"
#include "mms/mms_object_name.h"
#include "mms/mms_peer.h"
#include "mms/mms_services.h"
#include "mms/variable_access.h"

#include <mutex>

namespace iec61850::mms {

using namespace ber;

namespace {

constexpr uint32_t kListOfVariable = contextC(0);
// Applies to the item name only: 64 characters are accepted, 65 are not.
constexpr size_t kMaxNameLength = 64;

constexpr ServiceError kObjectExists{ErrorClass::Definition, 5};
constexpr ServiceError kTypeUnsupported{ErrorClass::Definition, 3};
constexpr ServiceError kObjectAttributeInconsistent{ErrorClass::Definition, 6};
constexpr ServiceError kCapabilityUnavailable{ErrorClass::Resource, 4};

} // namespace

// Checks what needs no model first, then locks, resolves each member and hands the finished list
// to the store. A malformed request is rejected; a well-formed one that can't be met gets a
// service error.
Outcome serveDefineNamedVariableList(ServiceContext& ctx, const Tlv& request, Writer& w)
{
    const uint32_t service = static_cast<uint32_t>(Service::DefineNamedVariableList);
    if (request.tag != contextC(service))
        return Outcome::rejected(reject::kInvalidArgument);
    Reader r(request);
    Tlv nameElement, list;
    ObjectName name;
    std::vector<VariableName> memberNames;
    // The name stands directly in the request, without a wrapper, and must be followed by the
    // variable list and nothing else.
    if (!r.next(nameElement) || !parseObjectName(nameElement, name) ||
        !r.nextIf(kListOfVariable, list) || !r.atEnd() || !parseVariableNames(list, memberNames))
        return Outcome::rejected(reject::kInvalidArgument);
    if (name.itemId.empty() || name.itemId.size() > kMaxNameLength)
        return Outcome::failed(error::kObjectUndefined);
    // A list holds whole variables, not parts chosen by alternate access.
    for (const VariableName& m : memberNames)
        if (m.alternate)
            return Outcome::failed(kTypeUnsupported);
    if (memberNames.empty())
        return Outcome::failed(kObjectAttributeInconsistent);
    // A list of 100 members passes; 101 is answered as a resource error.
    if (memberNames.size() > NamedVariableLists::kMaxMembers)
        return Outcome::failed(kCapabilityUnavailable);

    // Held to the end, so the model and the list store can't change under this lock between the
    // checks, the resolving of members and the insertion.
    std::lock_guard<std::recursive_mutex> hold(ctx.device.modelLock());
    if (name.scope == ObjectName::Scope::Domain && !resolveDomain(ctx.device, name))
        return Outcome::failed(error::kObjectUndefined);
    // Needed besides the test in define(), which sees only client lists, while this lookup covers
    // the model's data sets too.
    if (lookupList(ctx.device, name, &ctx.peer).found)
        return Outcome::failed(kObjectExists);

    NamedList def;
    def.scope = listScopeOf(name.scope);
    // The parsed names are views, so the stored list gets its own strings.
    def.domainId = std::string(name.domainId);
    def.name = std::string(name.itemId);
    // Stays null outside association scope, where the scope test ignores it.
    def.owner = name.scope == ObjectName::Scope::Association ? &ctx.peer : nullptr;
    for (const VariableName& m : memberNames) {
        VariableRef ref = resolveVariable(ctx.device, m.name);
        // One unknown member fails the whole request; def is still local, so nothing has been
        // stored.
        if (!ref)
            return Outcome::failed(error::kObjectUndefined);
        def.members.push_back({std::string(m.name.domainId), std::string(m.name.itemId), ref});
    }
    // The limit on lists per scope is enforced here, in the store, and reported like too many
    // members.
    switch (ctx.device.namedLists().define(std::move(def))) {
    case NamedVariableLists::Defined::Exists:
        return Outcome::failed(kObjectExists);
    case NamedVariableLists::Defined::NoRoom:
        return Outcome::failed(kCapabilityUnavailable);
    case NamedVariableLists::Defined::Ok:
        break;
    }
    w.null(context(service));
    return Outcome::response();
}

} // namespace iec61850::mms
