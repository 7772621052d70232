// Copies the values of one setting-group constraint to another (SG to SE
// when an edit starts, SE to SG when it is confirmed) across a logical
// device: each attribute goes to its namesake of the other constraint in
// the same data object.
#ifndef IEC61850_SGCB_SETTING_COPY_H
#define IEC61850_SGCB_SETTING_COPY_H

#include "iec61850_model.h"

namespace iec61850::sgcb {

void copySettings(LogicalDevice* device, FunctionalConstraint from, FunctionalConstraint to);

} // namespace iec61850::sgcb

#endif
