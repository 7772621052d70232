// Walking a logical node by functional constraint, the way the MMS
// mapping shows it.
#ifndef IEC61850_MODEL_MMS_TREE_H
#define IEC61850_MODEL_MMS_TREE_H

#include "iec61850_model.h"

#include <vector>

namespace iec61850 {

// Whether a data object or attribute has attributes of fc.
bool hasFc(const ModelNode* node, FunctionalConstraint fc);

// The components of one FC of a logical node, in order: its data objects
// with attributes of fc, then its control blocks under fc.
std::vector<ModelNode*> fcMembers(const LogicalNode* ln, FunctionalConstraint fc);

// The children of a data object or attribute that have attributes of fc.
std::vector<ModelNode*> childrenWithFc(const ModelNode* node, FunctionalConstraint fc);

// The FCs a logical node has, in the order of kFcOrder.
std::vector<FunctionalConstraint> fcsOf(const LogicalNode* ln);

// Whether the node belongs to a control block's attribute tree.
bool inControlBlock(const ModelNode* node);

} // namespace iec61850

#endif
