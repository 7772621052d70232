// ObjectName of ISO 9506-2 and its resolution against the model.
#ifndef IEC61850_MMS_OBJECT_NAME_H
#define IEC61850_MMS_OBJECT_NAME_H

#include "iso/ber.h"
#include "mms/mms_device.h"
#include "model/mms_mapping.h"

#include <string_view>

namespace iec61850::mms {

struct ObjectName {
    enum class Scope { Vmd, Domain, Association } scope = Scope::Vmd;
    std::string_view domainId; // Domain scope only
    std::string_view itemId;
};

// From the CHOICE element itself.
bool parseObjectName(const ber::Tlv& element, ObjectName& out);
// From an element whose only content is an ObjectName (an explicit tag).
bool parseWrappedObjectName(const ber::Tlv& wrapper, ObjectName& out);
void writeObjectName(ber::Writer& w, const ObjectName& name);

// The variable a name refers to; empty for names outside any domain.
VariableRef resolveVariable(const Device& device, const ObjectName& name);
LogicalDevice* resolveDomain(const Device& device, const ObjectName& name);

// Writes an element again as it came (tag and contents).
void writeElement(ber::Writer& w, const ber::Tlv& element);

} // namespace iec61850::mms

#endif
