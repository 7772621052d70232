#include "sgcb/setting_copy.h"

#include "model/mms_mapping.h"

#include <cstring>

namespace iec61850::sgcb {

namespace {

DataAttribute* asAttribute(ModelNode* node)
{
    return node && node->modelType == DataAttributeModelType
               ? reinterpret_cast<DataAttribute*>(node)
               : nullptr;
}

DataAttribute* namesake(ModelNode* parent, const char* name, FunctionalConstraint fc)
{
    for (ModelNode* c = parent->firstChild; c; c = c->sibling) {
        DataAttribute* da = asAttribute(c);
        if (da && da->fc == fc && std::strcmp(c->name, name) == 0)
            return da;
    }
    return nullptr;
}

// Same-shaped attribute trees, component by component.
void copyTree(DataAttribute* from, DataAttribute* to)
{
    if (from->type != IEC61850_CONSTRUCTED) {
        if (to->type != IEC61850_CONSTRUCTED)
            leafValue(to)->assign(*leafValue(from));
        return;
    }
    auto* node = reinterpret_cast<ModelNode*>(from);
    for (ModelNode* c = node->firstChild; c; c = c->sibling) {
        DataAttribute* target = namesake(reinterpret_cast<ModelNode*>(to), c->name, to->fc);
        if (DataAttribute* source = asAttribute(c); source && target)
            copyTree(source, target);
    }
}

void copyUnder(ModelNode* node, FunctionalConstraint from, FunctionalConstraint to)
{
    for (ModelNode* c = node->firstChild; c; c = c->sibling) {
        DataAttribute* da = asAttribute(c);
        if (!da) {
            copyUnder(c, from, to); // logical node, data object
            continue;
        }
        if (da->fc != from)
            continue;
        if (DataAttribute* target = namesake(node, c->name, to))
            copyTree(da, target);
    }
}

} // namespace

void copySettings(LogicalDevice* device, FunctionalConstraint from, FunctionalConstraint to)
{
    if (device)
        copyUnder(reinterpret_cast<ModelNode*>(device), from, to);
}

} // namespace iec61850::sgcb
