// MMS names of the model: domains, flattened variable names, item ids.
#include "model/mms_mapping.h"
#include "model/mms_tree.h"
#include "model/model_nodes.h"

#include <algorithm>
#include <iterator>

namespace iec61850 {

namespace {

struct FcName {
    FunctionalConstraint fc;
    const char* name;
};

// Searched in both directions by fcName and fcFromName, so its order does not matter; kFcOrder
// sets the order of components. A constraint added to kFcOrder needs an entry here as well,
// because variableNames and itemIdOf use the result of fcName without a null test.
const FcName kFcNames[] = {
    {IEC61850_FC_ST, "ST"}, {IEC61850_FC_MX, "MX"}, {IEC61850_FC_SP, "SP"},
    {IEC61850_FC_SV, "SV"}, {IEC61850_FC_CF, "CF"}, {IEC61850_FC_DC, "DC"},
    {IEC61850_FC_SG, "SG"}, {IEC61850_FC_SE, "SE"}, {IEC61850_FC_SR, "SR"},
    {IEC61850_FC_OR, "OR"}, {IEC61850_FC_BL, "BL"}, {IEC61850_FC_EX, "EX"},
    {IEC61850_FC_CO, "CO"}, {IEC61850_FC_RP, "RP"}, {IEC61850_FC_BR, "BR"},
    {IEC61850_FC_GO, "GO"},
};

ModelNode* asNode(const LogicalNode* ln)
{
    return reinterpret_cast<ModelNode*>(const_cast<LogicalNode*>(ln));
}

// Adds the node and everything below it that carries fc. The node's own name goes in last because
// the recursion still needs it as prefix before it is moved away. "LLN0$ST" with Mod thus yields
// "LLN0$ST$Mod$stVal" before "LLN0$ST$Mod"; variableNames sorts afterwards.
void addNames(std::vector<std::string>& out, const std::string& prefix, const ModelNode* node,
              FunctionalConstraint fc)
{
    std::string name = prefix + "$" + node->name;
    for (const ModelNode* child : childrenWithFc(node, fc))
        addNames(out, name, child, fc);
    out.push_back(std::move(name));
}

// Gives at least one part, even for an empty id, so findVariable may read parts[0] unchecked.
// "LLN0$ST$Mod" gives three parts, and a trailing '$' adds an empty one. The parts are views into
// the caller's text and must not outlive it.
std::vector<std::string_view> splitItemId(std::string_view id)
{
    std::vector<std::string_view> parts;
    for (;;) {
        size_t end = id.find('$');
        parts.push_back(id.substr(0, end));
        if (end == std::string_view::npos)
            return parts;
        id.remove_prefix(end + 1);
    }
}

} // namespace

// A logical node's components come in this order.
const FunctionalConstraint kFcOrder[] = {
    IEC61850_FC_ST, IEC61850_FC_MX, IEC61850_FC_SP, IEC61850_FC_SV,
    IEC61850_FC_CF, IEC61850_FC_DC, IEC61850_FC_SG, IEC61850_FC_SE,
    IEC61850_FC_SR, IEC61850_FC_OR, IEC61850_FC_BL, IEC61850_FC_EX,
    IEC61850_FC_CO, IEC61850_FC_RP, IEC61850_FC_BR, IEC61850_FC_GO,
};
const size_t kFcOrderCount = std::size(kFcOrder);

const char* fcName(FunctionalConstraint fc)
{
    for (const FcName& n : kFcNames)
        if (n.fc == fc)
            return n.name;
    return nullptr;
}

FunctionalConstraint fcFromName(std::string_view name)
{
    for (const FcName& n : kFcNames)
        if (name == n.name)
            return n.fc;
    return IEC61850_FC_NONE;
}

std::string domainName(const LogicalDevice* device)
{
    // Model name "ANIED" and device name "MONT" join to "ANIEDMONT" with no separator, so
    // findDomain compares composed names instead of splitting the id.
    return std::string(device->model->name) + device->name;
}

std::vector<std::string> domainNames(const IedModel* model)
{
    std::vector<std::string> out;
    for (const ModelNode* d = reinterpret_cast<const ModelNode*>(model->firstChild); d;
         d = d->sibling)
        out.push_back(domainName(reinterpret_cast<const LogicalDevice*>(d)));
    std::sort(out.begin(), out.end());
    return out;
}

LogicalDevice* findDomain(const IedModel* model, std::string_view domainId)
{
    for (ModelNode* d = reinterpret_cast<ModelNode*>(model->firstChild); d; d = d->sibling) {
        auto* device = reinterpret_cast<LogicalDevice*>(d);
        if (domainName(device) == domainId)
            return device;
    }
    return nullptr;
}

// The cast relies on the parent of a logical node being its logical device.
LogicalDevice* deviceOf(const LogicalNode* node)
{
    return reinterpret_cast<LogicalDevice*>(node->parent);
}

std::vector<std::string> variableNames(const LogicalDevice* device)
{
    std::vector<std::string> out;
    for (const ModelNode* n = device->firstChild; n; n = n->sibling) {
        auto* ln = reinterpret_cast<const LogicalNode*>(n);
        out.push_back(ln->name);
        for (FunctionalConstraint fc : fcsOf(ln)) {
            // The prefix, such as "LLN0$ST", is a variable name of its own and is moved into the
            // list once its members have used it.
            std::string prefix = std::string(ln->name) + "$" + fcName(fc);
            for (const ModelNode* member : fcMembers(ln, fc))
                addNames(out, prefix, member, fc);
            out.push_back(std::move(prefix));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Walks the tree one name at a time, keeping as candidates just the nodes visible under the
// constraint. Control blocks come in through fcMembers, so "LLN0$RP$urcbMeasure01$RptID" resolves
// by the same steps as a data object.
VariableRef findVariable(const LogicalDevice* device, std::string_view itemId)
{
    std::vector<std::string_view> parts = splitItemId(itemId);
    ModelNode* ln = findChild(reinterpret_cast<const ModelNode*>(device), parts[0]);
    if (!ln)
        return {};
    VariableRef ref;
    ref.ln = reinterpret_cast<LogicalNode*>(ln);
    if (parts.size() == 1)
        return ref;

    ref.fc = fcFromName(parts[1]);
    std::vector<ModelNode*> candidates = fcMembers(ref.ln, ref.fc);
    // A constraint without members fails even when no further part follows, so "LLN0$MX" exists
    // only if the node has something under MX.
    if (candidates.empty())
        return {};
    // For "LLN0$ST$Mod$stVal" the loop first picks Mod among the ST members, then stVal among
    // Mod's children with ST. A name beyond a leaf finds no candidates and gives an empty ref.
    for (size_t i = 2; i < parts.size(); ++i) {
        std::string_view name = parts[i];
        auto it = std::find_if(candidates.begin(), candidates.end(),
                               [name](const ModelNode* c) { return name == c->name; });
        if (it == candidates.end())
            return {};
        ref.node = *it;
        candidates = childrenWithFc(ref.node, ref.fc);
    }
    return ref;
}

std::string itemIdOf(const VariableRef& ref)
{
    if (!ref)
        return "";
    std::string id = ref.ln->name;
    if (ref.fc == IEC61850_FC_NONE)
        return id;
    id += "$";
    id += fcName(ref.fc);
    // Parents are reachable only upwards, so names are gathered from the node up to the logical
    // node and then appended in reverse. For stVal the path holds stVal, Mod and the id ends in
    // "$Mod$stVal".
    std::vector<const char*> path;
    for (const ModelNode* n = ref.node; n && n != asNode(ref.ln); n = n->parent)
        path.push_back(n->name);
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        id.append("$").append(*it);
    return id;
}

} // namespace iec61850
