// Data sets and their members.
#include "iec61850_dynamic_model.h"
#include "model/mms_mapping.h"
#include "model/model_nodes.h"

#include <cstdlib>

using namespace iec61850;

// The new set joins the list of the whole model, not one of its logical node or device, so code
// that wants the sets of one device has to filter by parent.
extern "C" DataSet* DataSet_create(const char* name, LogicalNode* parent)
{
    if (!name || !parent)
        return nullptr;
    auto* dataSet = new DataSet{};
    dataSet->name = copyText(name);
    dataSet->parent = parent;
    appendToList(deviceOf(parent)->model->dataSets, dataSet);
    return dataSet;
}

extern "C" DataSetEntry* DataSetEntry_create(DataSet* dataSet, const char* variable, int index,
                                             const char* component)
{
    if (!dataSet || !variable)
        return nullptr;
    auto* entry = new DataSetEntry{};
    entry->variableName = copyText(variable);
    // A negative index is stored as -1, so index < 0 stays the test for a member without an array
    // index.
    entry->index = index < 0 ? -1 : index;
    entry->componentName = copyText(component);
    appendToList(dataSet->fcdas, entry);
    dataSet->elementCount++;
    return entry;
}

namespace iec61850 {

// The sibling link is read before its node is deleted. Nodes are released with delete and texts
// with free, so copyText has to hand out malloc memory.
void freeDataSets(DataSet* list)
{
    while (list) {
        DataSet* next = list->sibling;
        for (DataSetEntry* entry = list->fcdas; entry;) {
            DataSetEntry* nextEntry = entry->sibling;
            free(entry->variableName);
            free(entry->componentName);
            delete entry;
            entry = nextEntry;
        }
        free(list->name);
        delete list;
        list = next;
    }
}

} // namespace iec61850
