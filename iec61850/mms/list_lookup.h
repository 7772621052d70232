// Named variable lists by their MMS name, as the services see them: one of
// the model's data sets, or a list a client defined.
#ifndef IEC61850_MMS_LIST_LOOKUP_H
#define IEC61850_MMS_LIST_LOOKUP_H

#include "mms/mms_device.h"
#include "mms/mms_object_name.h"
#include "mms/named_variable_lists.h"

#include <vector>

namespace iec61850::mms {

ListScope listScopeOf(ObjectName::Scope scope);

struct ListLookup {
    bool found = false;
    bool deletable = false; // only lists that clients defined
    std::vector<DataSetMember> members;
};

// Needs the model lock.
ListLookup lookupList(Device& device, const ObjectName& name, const Peer* peer);

} // namespace iec61850::mms

#endif
