/*
 * Stores the lists that clients define and finds them by scope and name. Lookup, count, listing
 * and removal go through one scope test, so equal names in different domains or associations stay
 * apart. The class takes no lock itself; the services that list and define names call it with the
 * model lock held.
 */
#include "mms/named_variable_lists.h"

#include <algorithm>

namespace iec61850::mms {

bool NamedVariableLists::sameScope(const NamedList& l, ListScope scope,
                                   std::string_view domainId, const Peer* peer) const
{
    if (l.scope != scope)
        return false;
    // Only the key that belongs to the scope counts: a VMD list matches whatever domain or peer is
    // passed.
    switch (scope) {
    case ListScope::Domain:
        return l.domainId == domainId;
    case ListScope::Association:
        return l.owner == peer;
    case ListScope::Vmd:
        break;
    }
    return true;
}

size_t NamedVariableLists::countIn(ListScope scope, std::string_view domainId,
                                   const Peer* peer) const
{
    return std::count_if(lists_.begin(), lists_.end(), [&](const NamedList& l) {
        return sameScope(l, scope, domainId, peer);
    });
}

NamedList* NamedVariableLists::find(ListScope scope, std::string_view domainId,
                                    std::string_view name, const Peer* peer)
{
    for (NamedList& l : lists_)
        if (sameScope(l, scope, domainId, peer) && l.name == name)
            return &l;
    return nullptr;
}

NamedVariableLists::Defined NamedVariableLists::define(NamedList list)
{
    if (find(list.scope, list.domainId, list.name, list.owner))
        return Defined::Exists;
    size_t limit = kMaxVmd;
    if (list.scope == ListScope::Domain)
        limit = kMaxPerDomain;
    else if (list.scope == ListScope::Association)
        limit = kMaxPerAssociation;
    // The limit applies per domain or per association: with 10 lists in one domain an 11th is
    // refused there, while another domain still has room.
    if (countIn(list.scope, list.domainId, list.owner) >= limit)
        return Defined::NoRoom;
    lists_.push_back(std::move(list));
    return Defined::Ok;
}

bool NamedVariableLists::remove(ListScope scope, std::string_view domainId, std::string_view name,
                                const Peer* peer)
{
    for (auto it = lists_.begin(); it != lists_.end(); ++it) {
        if (sameScope(*it, scope, domainId, peer) && it->name == name) {
            lists_.erase(it);
            return true;
        }
    }
    return false;
}

std::vector<std::string> NamedVariableLists::names(ListScope scope,
                                                   std::string_view domainId,
                                                   const Peer* peer) const
{
    std::vector<std::string> out;
    for (const NamedList& l : lists_)
        if (sameScope(l, scope, domainId, peer))
            out.push_back(l.name);
    // GetNameList pages with a binary search, which needs this order.
    std::sort(out.begin(), out.end());
    return out;
}

void NamedVariableLists::dropAssociation(const Peer* peer)
{
    // Blocks that reported on these lists were disabled with the association.
    lists_.remove_if([peer](const NamedList& l) {
        // Owners are compared by address, so this has to run before another Peer can take the same
        // address.
        return l.scope == ListScope::Association && l.owner == peer;
    });
}

} // namespace iec61850::mms
