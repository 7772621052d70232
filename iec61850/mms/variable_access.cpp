#include "mms/variable_access.h"

#include "mms/mms_object_name.h"

namespace iec61850::mms {

using namespace ber;

namespace {

constexpr uint32_t kListOfVariable = contextC(0);
constexpr uint32_t kVariableListName = contextC(1);
constexpr uint32_t kByName = contextC(0);
constexpr uint32_t kAlternateAccess = contextC(5);

bool parseListOfVariable(const Tlv& list, const Device& device, VariableAccess& out)
{
    Reader r(list);
    Tlv item;
    while (r.next(item)) {
        if (item.tag != kSequence)
            return false;
        Reader ir(item);
        Tlv spec, alternate;
        ObjectName name;
        if (!ir.nextIf(kByName, spec) || !parseWrappedObjectName(spec, name))
            return false;
        AccessTarget target;
        target.alternate = ir.nextIf(kAlternateAccess, alternate);
        if (!ir.atEnd())
            return false;
        target.ref = resolveVariable(device, name);
        out.targets.push_back(target);
    }
    return !r.failed();
}

Outcome resolveListName(const Tlv& wrapper, const Device& device, VariableAccess& out)
{
    ObjectName name;
    if (!parseWrappedObjectName(wrapper, name))
        return Outcome::rejected(reject::kInvalidArgument);
    LogicalDevice* ld = resolveDomain(device, name);
    DataSet* dataSet = ld ? findDataSet(ld, name.itemId) : nullptr;
    if (!dataSet)
        return Outcome::failed(error::kObjectNonExistent);
    for (const DataSetMember& member : dataSetMembers(dataSet))
        out.targets.push_back(AccessTarget{member.ref, false});
    return Outcome::response();
}

} // namespace

Outcome resolveVariableAccess(const Tlv& spec, const Device& device, VariableAccess& out)
{
    out = VariableAccess{};
    if (spec.tag == kVariableListName)
        return resolveListName(spec, device, out);
    if (spec.tag == kListOfVariable && parseListOfVariable(spec, device, out))
        return Outcome::response();
    return Outcome::rejected(reject::kInvalidArgument);
}

void writeAccessFailure(Writer& w, DataAccessError e)
{
    w.integer(context(0), static_cast<int64_t>(e));
}

} // namespace iec61850::mms
