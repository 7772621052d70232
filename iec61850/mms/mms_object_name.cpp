/*
 * Reads and writes the three forms of an MMS object name and resolves names in the model. Parsing
 * yields a scope, an item and, for domain names, a domain; writeObjectName is the reverse.
 * resolveVariable goes through resolveDomain, so names of the other scopes resolve to nothing.
 */
#include "mms/mms_object_name.h"

namespace iec61850::mms {

using namespace ber;

namespace {
constexpr uint32_t kVmdSpecific = context(0);
constexpr uint32_t kDomainSpecific = contextC(1);
constexpr uint32_t kAaSpecific = context(2);
} // namespace

bool parseObjectName(const Tlv& t, ObjectName& out)
{
    // Reset first, because the VMD and association forms set no domainId and a reused object would
    // keep its old one.
    out = ObjectName{};
    if (t.tag == kVmdSpecific || t.tag == kAaSpecific) {
        out.scope = t.tag == kVmdSpecific ? ObjectName::Scope::Vmd : ObjectName::Scope::Association;
        out.itemId = toText(t);
        return true;
    }
    if (t.tag != kDomainSpecific)
        return false;
    Reader r(t);
    Tlv domain, item;
    // Exactly two strings are accepted, the domain before the item.
    if (!r.nextIf(kVisibleString, domain) || !r.nextIf(kVisibleString, item) || !r.atEnd())
        return false;
    out.scope = ObjectName::Scope::Domain;
    out.domainId = toText(domain);
    out.itemId = toText(item);
    return true;
}

bool parseWrappedObjectName(const Tlv& wrapper, ObjectName& out)
{
    Reader r(wrapper);
    Tlv inner;
    // The wrapper must hold one element and nothing after it; only then is the name parsed.
    return r.next(inner) && r.atEnd() && parseObjectName(inner, out);
}

void writeObjectName(Writer& w, const ObjectName& name)
{
    switch (name.scope) {
    case ObjectName::Scope::Vmd:
        w.text(kVmdSpecific, name.itemId);
        break;
    case ObjectName::Scope::Association:
        w.text(kAaSpecific, name.itemId);
        break;
    case ObjectName::Scope::Domain: {
        Writer::Mark m = w.begin(kDomainSpecific);
        w.text(kVisibleString, name.domainId);
        w.text(kVisibleString, name.itemId);
        w.end(m);
        break;
    }
    }
}

LogicalDevice* resolveDomain(const Device& device, const ObjectName& name)
{
    if (name.scope != ObjectName::Scope::Domain)
        return nullptr;
    return findDomain(device.model(), name.domainId);
}

VariableRef resolveVariable(const Device& device, const ObjectName& name)
{
    LogicalDevice* ld = resolveDomain(device, name);
    // An empty VariableRef covers both a name of another scope and an unknown domain.
    return ld ? findVariable(ld, name.itemId) : VariableRef{};
}

void writeElement(Writer& w, const Tlv& element)
{
    if (isConstructed(element.tag)) {
        Writer::Mark m = w.begin(element.tag);
        // The contents are already encoded, so they are copied as they stand; begin and end only
        // put tag and length around them.
        w.raw(element.value, element.length);
        w.end(m);
    } else {
        w.primitive(element.tag, element.value, element.length);
    }
}

} // namespace iec61850::mms
