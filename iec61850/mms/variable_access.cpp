/*
 * Turns the access part of a request into an ordered vector of targets. resolveVariableAccess
 * chooses by tag: a list of variables is parsed as a whole and then looked up name by name, while
 * a list name is looked up once and expands to its members. Unknown variables become targets with
 * an empty ref, so the caller can report them one by one, whereas an unknown list fails the
 * request. Target order follows the request or the list, and callers depend on it to match results
 * and values.
 */
#include "mms/variable_access.h"

#include "mms/list_lookup.h"
#include "mms/mms_object_name.h"

namespace iec61850::mms {

using namespace ber;

namespace {

// Equal to kByName in value; the nesting level tells them apart, the list outside and the name
// inside each item.
constexpr uint32_t kListOfVariable = contextC(0);
constexpr uint32_t kVariableListName = contextC(1);
constexpr uint32_t kByName = contextC(0);
constexpr uint32_t kAlternateAccess = contextC(5);

bool parseListOfVariable(const Tlv& list, const Device& device, VariableAccess& out)
{
    std::vector<VariableName> names;
    // Parsing finishes before the first lookup, so a malformed item leaves out without targets.
    if (!parseVariableNames(list, names))
        return false;
    for (const VariableName& n : names)
        out.targets.push_back(AccessTarget{resolveVariable(device, n.name), n.alternate});
    return true;
}

Outcome resolveListName(const Tlv& wrapper, Device& device, const Peer* peer,
                        VariableAccess& out)
{
    ObjectName name;
    if (!parseWrappedObjectName(wrapper, name))
        return Outcome::rejected(reject::kInvalidArgument);
    const ListLookup list = lookupList(device, name, peer);
    if (!list.found)
        return Outcome::failed(error::kObjectNonExistent);
    for (const DataSetMember& member : list.members)
        out.targets.push_back(AccessTarget{member.ref, false});
    return Outcome::response();
}

} // namespace

// Checks syntax alone and needs no model. On false, out may already hold the items before the bad
// one, so callers should drop it.
bool parseVariableNames(const Tlv& list, std::vector<VariableName>& out)
{
    Reader r(list);
    Tlv item;
    while (r.next(item)) {
        if (item.tag != kSequence)
            return false;
        Reader ir(item);
        Tlv spec, alternate;
        VariableName n;
        if (!ir.nextIf(kByName, spec) || !parseWrappedObjectName(spec, n.name))
            return false;
        // Records that an alternate access is present without looking into it; the caller decides
        // how to refuse it.
        n.alternate = ir.nextIf(kAlternateAccess, alternate);
        if (!ir.atEnd())
            return false;
        out.push_back(n);
    }
    return !r.failed();
}

Outcome resolveVariableAccess(const Tlv& spec, Device& device, const Peer* peer,
                              VariableAccess& out)
{
    // Clears what an earlier use left behind, since the helpers append.
    out = VariableAccess{};
    if (spec.tag == kVariableListName)
        return resolveListName(spec, device, peer, out);
    if (spec.tag == kListOfVariable && parseListOfVariable(spec, device, out))
        return Outcome::response();
    return Outcome::rejected(reject::kInvalidArgument);
}

void writeAccessFailure(Writer& w, DataAccessError e)
{
    w.integer(context(0), static_cast<int64_t>(e));
}

} // namespace iec61850::mms
