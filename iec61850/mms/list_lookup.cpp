/*
 * Turns an MMS object name into the members of a variable list. A domain name is tried against the
 * model's data sets first; failing that, and for the other scopes, the lists that clients defined
 * are searched.
 */
#include "mms/list_lookup.h"

namespace iec61850::mms {

ListScope listScopeOf(ObjectName::Scope scope)
{
    switch (scope) {
    case ObjectName::Scope::Domain:
        return ListScope::Domain;
    case ObjectName::Scope::Association:
        return ListScope::Association;
    case ObjectName::Scope::Vmd:
        break;
    }
    return ListScope::Vmd;
}

ListLookup lookupList(Device& device, const ObjectName& name, const Peer* peer)
{
    ListLookup out;
    if (name.scope == ObjectName::Scope::Domain) {
        LogicalDevice* ld = resolveDomain(device, name);
        if (DataSet* ds = ld ? findDataSet(ld, name.itemId) : nullptr) {
            out.found = true;
            out.members = dataSetMembers(ds);
            return out;
        }
    }
    // A domain name without a matching data set also gets here, so a data set hides a client's
    // list of the same name.
    if (NamedList* list =
            device.namedLists().find(listScopeOf(name.scope), name.domainId, name.itemId, peer)) {
        out.found = true;
        out.deletable = true;
        out.members = list->members;
    }
    return out;
}

} // namespace iec61850::mms
