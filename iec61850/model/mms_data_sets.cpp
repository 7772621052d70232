// The model's data sets as MMS named variable lists.
#include "model/mms_mapping.h"
#include "model/model_nodes.h"

#include <algorithm>

namespace iec61850 {

namespace {

// The model keeps the sets of all its devices in one list, so both lookups below filter through
// this test.
bool inDevice(const DataSet* dataSet, const LogicalDevice* device)
{
    return deviceOf(dataSet->parent) == device;
}

std::string itemIdOfDataSet(const DataSet* dataSet)
{
    return std::string(dataSet->parent->name) + "$" + dataSet->name;
}

// A member's component may be written with dots ("mag.f") or dollars.
std::string memberItemId(const DataSetEntry* entry)
{
    // "SENV_1_1$MX$EnvTmp" with component "mag.f" gives "SENV_1_1$MX$EnvTmp$mag$f", the form
    // findVariable splits. The variable name itself is used as it stands.
    std::string id = entry->variableName;
    if (entry->componentName) {
        std::string component = entry->componentName;
        std::replace(component.begin(), component.end(), '.', '$');
        id += "$" + component;
    }
    return id;
}

} // namespace

std::vector<std::string> dataSetNames(const LogicalDevice* device)
{
    std::vector<std::string> out;
    for (const DataSet* ds = device->model->dataSets; ds; ds = ds->sibling)
        if (inDevice(ds, device))
            out.push_back(itemIdOfDataSet(ds));
    std::sort(out.begin(), out.end());
    return out;
}

// Compares the composed id, node name and set name together, so equal set names under different
// logical nodes stay distinct. With duplicate ids the first in the list wins.
DataSet* findDataSet(const LogicalDevice* device, std::string_view itemId)
{
    for (DataSet* ds = device->model->dataSets; ds; ds = ds->sibling)
        if (inDevice(ds, device) && itemIdOfDataSet(ds) == itemId)
            return ds;
    return nullptr;
}

std::string dataSetReference(const DataSet* dataSet)
{
    return domainName(deviceOf(dataSet->parent)) + "/" + itemIdOfDataSet(dataSet);
}

// A member that resolves to nothing stays in the result with an empty ref, which keeps positions
// equal to those of the entries; callers must test ref before using it. Names are looked up in the
// data set's own device.
std::vector<DataSetMember> dataSetMembers(const DataSet* dataSet)
{
    const LogicalDevice* device = deviceOf(dataSet->parent);
    std::string domainId = domainName(device);
    std::vector<DataSetMember> out;
    for (const DataSetEntry* entry = dataSet->fcdas; entry; entry = entry->sibling) {
        DataSetMember member{domainId, memberItemId(entry), {}};
        // No data of this model is an array, so an indexed member names nothing.
        if (entry->index < 0)
            member.ref = findVariable(device, member.itemId);
        out.push_back(std::move(member));
    }
    return out;
}

} // namespace iec61850
