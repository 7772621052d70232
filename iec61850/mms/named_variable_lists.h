// Named variable lists that clients define: VMD-specific, domain-specific
// and association-specific ("@..."), with their limits. The model's own
// data sets are not kept here; they stay in the model.
#ifndef IEC61850_MMS_NAMED_VARIABLE_LISTS_H
#define IEC61850_MMS_NAMED_VARIABLE_LISTS_H

#include "model/mms_mapping.h"

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <vector>

namespace iec61850::mms {

struct Peer;

enum class ListScope { Vmd, Domain, Association };

struct NamedList {
    ListScope scope = ListScope::Vmd;
    std::string domainId; // Domain scope only
    std::string name;
    const Peer* owner = nullptr; // Association scope only
    std::vector<DataSetMember> members;
};

class NamedVariableLists {
public:
    static constexpr size_t kMaxPerDomain = 10;
    static constexpr size_t kMaxPerAssociation = 10;
    static constexpr size_t kMaxVmd = 10;
    static constexpr size_t kMaxMembers = 100;

    enum class Defined { Ok, Exists, NoRoom };

    // peer: the asking association (Association scope names only its own).
    NamedList* find(ListScope scope, std::string_view domainId, std::string_view name,
                    const Peer* peer);
    Defined define(NamedList list);
    // False when there is no such list.
    bool remove(ListScope scope, std::string_view domainId, std::string_view name,
                const Peer* peer);
    // The names of one scope, sorted.
    std::vector<std::string> names(ListScope scope, std::string_view domainId,
                                   const Peer* peer) const;
    void dropAssociation(const Peer* peer);

private:
    bool sameScope(const NamedList& l, ListScope scope, std::string_view domainId,
                   const Peer* peer) const;
    size_t countIn(ListScope scope, std::string_view domainId, const Peer* peer) const;

    std::list<NamedList> lists_; // stable addresses: report blocks keep pointers
};

} // namespace iec61850::mms

#endif
