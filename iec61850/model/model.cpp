// The IED, its logical devices and logical nodes, and freeing a model.
#include "iec61850_dynamic_model.h"
#include "model/model_nodes.h"

#include <cstdlib>

using namespace iec61850;

// The braces zero the struct, so its lists start empty, as appendToList needs. The name is a copy,
// so the caller's buffer may go away afterwards.
extern "C" IedModel* IedModel_create(const char* name)
{
    if (!name)
        return nullptr;
    auto* model = new IedModel{};
    model->name = copyText(name);
    return model;
}

extern "C" LogicalDevice* LogicalDevice_create(const char* name, IedModel* parent)
{
    if (!name || !parent)
        return nullptr;
    auto* device = new LogicalDevice{};
    device->modelType = LogicalDeviceModelType;
    device->name = copyText(name);
    // The link up to the IED goes into model, whereas a logical node keeps its link to the device
    // in parent.
    device->model = parent;
    // The IED's device list is a ModelNode chain like every other.
    appendToList(*reinterpret_cast<ModelNode**>(&parent->firstChild),
                 reinterpret_cast<ModelNode*>(device));
    return device;
}

extern "C" LogicalNode* LogicalNode_create(const char* name, LogicalDevice* parent)
{
    if (!name || !parent)
        return nullptr;
    auto* node = new LogicalNode{};
    node->modelType = LogicalNodeModelType;
    node->name = copyText(name);
    node->parent = reinterpret_cast<ModelNode*>(parent);
    appendToList(parent->firstChild, reinterpret_cast<ModelNode*>(node));
    return node;
}

extern "C" void IedModel_destroy(IedModel* model)
{
    if (!model)
        return;
    // Each of these steps reads from the model, so the struct itself goes last. The name came from
    // strdup and takes free; the model came from new and takes delete.
    freeControlBlocks(model);
    freeDataSets(model->dataSets);
    freeNodeTree(reinterpret_cast<ModelNode*>(model->firstChild));
    free(model->name);
    delete model;
}
