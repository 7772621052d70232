/*
 * Finds the settings of a logical device as pairs of leaf values, the active (SG) one beside its
 * editable (SE) twin. pairUnder() walks down to the attributes and matches twins by name under the
 * same parent, and pairTree() then descends both trees together. The pairs point at the model's
 * own values and follow model order. A setting without a twin is left out.
 */
#include "sgcb/setting_pairs.h"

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

// The name alone is not enough: the SG and SE twins share both name and parent and differ only in
// their functional constraint.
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
void pairTree(DataAttribute* active, DataAttribute* edited, std::vector<SettingPair>& out)
{
    // A leaf facing a constructed attribute yields no pair, so each pair holds values from two
    // leaves.
    if (active->type != IEC61850_CONSTRUCTED) {
        if (edited->type != IEC61850_CONSTRUCTED)
            out.push_back({leafValue(active), leafValue(edited)});
        return;
    }
    auto* node = reinterpret_cast<ModelNode*>(active);
    for (ModelNode* c = node->firstChild; c; c = c->sibling) {
        // Components are matched by name, not position, so the two trees may order them
        // differently. One that is missing on the edited side is skipped.
        DataAttribute* target = namesake(reinterpret_cast<ModelNode*>(edited), c->name, edited->fc);
        if (DataAttribute* source = asAttribute(c); source && target)
            pairTree(source, target, out);
    }
}

void pairUnder(ModelNode* node, std::vector<SettingPair>& out)
{
    for (ModelNode* c = node->firstChild; c; c = c->sibling) {
        DataAttribute* da = asAttribute(c);
        if (!da) {
            pairUnder(c, out); // logical node, data object
            continue;
        }
        if (da->fc != IEC61850_FC_SG)
            continue;
        if (DataAttribute* edited = namesake(node, c->name, IEC61850_FC_SE))
            pairTree(da, edited, out);
    }
}

} // namespace

std::vector<SettingPair> settingPairs(LogicalDevice* device)
{
    std::vector<SettingPair> out;
    if (device)
        pairUnder(reinterpret_cast<ModelNode*>(device), out);
    return out;
}

} // namespace iec61850::sgcb
