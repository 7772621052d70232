/*
 * Selects the parts of a logical node that show under one functional constraint. A recursive test
 * on attributes filters the children of a node; for a logical node the matching control blocks are
 * added from the model's own lists. Asking for these members constraint by constraint, in the
 * order of kFcOrder, tells which constraints the node has. The lists are built anew on each call
 * and point into the model without owning anything.
 */
#include "model/mms_tree.h"

#include "model/mms_mapping.h"

namespace iec61850 {

namespace {

ModelNode* asNode(DataAttribute* da)
{
    return reinterpret_cast<ModelNode*>(da);
}

// Control blocks are kept per model, so each is matched by its parent. The first attribute of a
// report block decides between RP and BR, so that attribute must exist before this runs.
void addControlBlocks(std::vector<ModelNode*>& out, const LogicalNode* ln,
                      FunctionalConstraint fc)
{
    const IedModel* model = deviceOf(ln)->model;
    for (const ReportControlBlock* rcb = model->rcbs; rcb; rcb = rcb->sibling)
        if (rcb->parent == ln && rcb->attributes->fc == fc)
            out.push_back(asNode(rcb->attributes));
    if (fc == IEC61850_FC_GO)
        for (const GSEControlBlock* gse = model->gseCBs; gse; gse = gse->sibling)
            if (gse->parent == ln)
                out.push_back(asNode(gse->attributes));
    if (fc == IEC61850_FC_SP)
        for (const SettingGroupControlBlock* sgcb = model->sgcbs; sgcb; sgcb = sgcb->sibling)
            if (sgcb->parent == ln)
                out.push_back(asNode(sgcb->attributes));
}

} // namespace

// An attribute answers with its own fc without looking at its children, while a data object
// matches as soon as one descendant does.
bool hasFc(const ModelNode* node, FunctionalConstraint fc)
{
    if (node->modelType == DataAttributeModelType)
        return reinterpret_cast<const DataAttribute*>(node)->fc == fc;
    for (const ModelNode* child = node->firstChild; child; child = child->sibling)
        if (hasFc(child, fc))
            return true;
    return false;
}

std::vector<ModelNode*> childrenWithFc(const ModelNode* node, FunctionalConstraint fc)
{
    std::vector<ModelNode*> out;
    for (ModelNode* child = node->firstChild; child; child = child->sibling)
        if (hasFc(child, fc))
            out.push_back(child);
    return out;
}

std::vector<ModelNode*> fcMembers(const LogicalNode* ln, FunctionalConstraint fc)
{
    std::vector<ModelNode*> out = childrenWithFc(reinterpret_cast<const ModelNode*>(ln), fc);
    addControlBlocks(out, ln, fc);
    return out;
}

std::vector<FunctionalConstraint> fcsOf(const LogicalNode* ln)
{
    std::vector<FunctionalConstraint> out;
    for (size_t i = 0; i < kFcOrderCount; ++i)
        if (!fcMembers(ln, kFcOrder[i]).empty())
            out.push_back(kFcOrder[i]);
    return out;
}

// Climbs to the node right below the logical node and looks at its kind. From stVal it reaches the
// data object Mod, giving false; from RptID it reaches the root attribute of the report block,
// giving true. A null node gives false.
bool inControlBlock(const ModelNode* node)
{
    // Data attributes hang off data objects; only a control block's tree
    // has an attribute right below the logical node.
    while (node && node->parent && node->parent->modelType != LogicalNodeModelType)
        node = node->parent;
    return node && node->modelType == DataAttributeModelType;
}

} // namespace iec61850
