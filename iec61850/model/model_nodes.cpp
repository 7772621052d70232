/*
 * Builds, searches and frees the tree of model nodes, which is held together by firstChild and
 * sibling pointers. New nodes get a heap copy of their name and, except for detached attributes,
 * are appended to their parent's children. The different node structs are handled through casts to
 * ModelNode, and modelType records which one a node really is. Freeing relies on that field to
 * delete each node as the type it was created with.
 */
#include "model/model_nodes.h"

#include "model/mms_mapping.h"

#include <cstdlib>
#include <cstring>

namespace iec61850 {

char* copyText(const char* text)
{
    return text ? strdup(text) : nullptr;
}

namespace {

void linkChild(ModelNode* parent, ModelNode* child)
{
    appendToList(parent->firstChild, child);
}

// Sets the parent pointer but doesn't add the node to the parent's children; that is left to the
// caller. The FC and trigger options passed in go down to all components, whose own spec values
// are ignored.
DataAttribute* buildAttribute(const AttributeSpec& spec, ModelNode* parent,
                              FunctionalConstraint fc, uint8_t triggerOptions)
{
    auto* da = new DataAttribute{};
    da->modelType = DataAttributeModelType;
    da->name = copyText(spec.name);
    da->parent = parent;
    da->fc = fc;
    da->type = spec.type;
    da->triggerOptions = triggerOptions;
    // A constructed attribute keeps a null mmsValue, since its data lies in its components.
    // Otherwise the node takes ownership of the value, and freeNodeTree deletes it.
    if (spec.type != IEC61850_CONSTRUCTED)
        da->mmsValue = defaultValue(spec.type).release();
    for (size_t i = 0; i < spec.componentCount; ++i)
        linkChild(reinterpret_cast<ModelNode*>(da),
                  reinterpret_cast<ModelNode*>(buildAttribute(
                      spec.components[i], reinterpret_cast<ModelNode*>(da), fc,
                      triggerOptions)));
    return da;
}

} // namespace

DataObject* newDataObject(const char* name, ModelNode* parent)
{
    auto* dobj = new DataObject{};
    dobj->modelType = DataObjectModelType;
    dobj->name = copyText(name);
    dobj->parent = parent;
    linkChild(parent, reinterpret_cast<ModelNode*>(dobj));
    return dobj;
}

DataAttribute* newDetachedAttribute(const AttributeSpec& spec, ModelNode* parent)
{
    return buildAttribute(spec, parent, spec.fc, spec.triggerOptions);
}

DataAttribute* newDataAttribute(const AttributeSpec& spec, ModelNode* parent)
{
    DataAttribute* da = newDetachedAttribute(spec, parent);
    linkChild(parent, reinterpret_cast<ModelNode*>(da));
    return da;
}

ModelNode* findChild(const ModelNode* node, std::string_view name)
{
    for (ModelNode* child = node->firstChild; child; child = child->sibling)
        if (name == child->name)
            return child;
    return nullptr;
}

void freeNodeTree(ModelNode* node)
{
    while (node) {
        // The sibling is read before the node is deleted. Recursion goes down only through
        // children, so its depth follows the tree, not the length of a list.
        ModelNode* next = node->sibling;
        freeNodeTree(node->firstChild);
        free(node->name);
        switch (node->modelType) {
        case DataAttributeModelType: {
            auto* da = reinterpret_cast<DataAttribute*>(node);
            delete da->mmsValue;
            delete da;
            break;
        }
        case DataObjectModelType:
            delete reinterpret_cast<DataObject*>(node);
            break;
        case LogicalNodeModelType:
            delete reinterpret_cast<LogicalNode*>(node);
            break;
        case LogicalDeviceModelType:
            delete reinterpret_cast<LogicalDevice*>(node);
            break;
        }
        node = next;
    }
}

} // namespace iec61850

using namespace iec61850;

extern "C" ModelNode* ModelNode_getChild(ModelNode* self, const char* childName)
{
    if (!self || !childName)
        return nullptr;
    std::string_view path(childName);
    ModelNode* node = self;
    // With "mag.f" the first pass looks up "mag" and cuts the path to "f"; the second finds no
    // dot, looks up "f" and ends. A missing step makes node null, which ends the loop and is
    // returned.
    while (node) {
        size_t dot = path.find('.');
        node = findChild(node, path.substr(0, dot));
        if (dot == std::string_view::npos)
            break;
        path.remove_prefix(dot + 1);
    }
    return node;
}
