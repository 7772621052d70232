// Creating, finding and freeing the nodes of a model, for the builders.
#ifndef IEC61850_MODEL_MODEL_NODES_H
#define IEC61850_MODEL_MODEL_NODES_H

#include "iec61850_model.h"

#include <cstddef>
#include <string_view>

namespace iec61850 {

// One attribute of a data object or control block, with its components
// when constructed. Components take their parent's FC and trigger options.
struct AttributeSpec {
    const char* name;
    DataAttributeType type;
    FunctionalConstraint fc;
    uint8_t triggerOptions;
    const AttributeSpec* components;
    size_t componentCount;
};

char* copyText(const char* text);

// A new node appended as the parent's last child.
DataObject* newDataObject(const char* name, ModelNode* parent);

// A new attribute (with its components) appended to parent; basic
// attributes hold their type's default value.
DataAttribute* newDataAttribute(const AttributeSpec& spec, ModelNode* parent);

// The same without linking it into parent's children: the attribute tree
// of a control block, which hangs off its block, not off the node.
DataAttribute* newDetachedAttribute(const AttributeSpec& spec, ModelNode* parent);

// The direct child of that name, or nullptr.
ModelNode* findChild(const ModelNode* node, std::string_view name);

// Frees the node, all its descendants, their names and values.
void freeNodeTree(ModelNode* node);

// The model's lists of data sets and control blocks keep creation order.
template <typename T> void appendToList(T*& head, T* item)
{
    T** link = &head;
    while (*link)
        link = &(*link)->sibling;
    *link = item;
}

// Free what the model's lists hold (data_sets.cpp, control_blocks.cpp).
void freeDataSets(DataSet* list);
void freeControlBlocks(IedModel* model);

} // namespace iec61850

#endif
