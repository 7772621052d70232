// The group settings of a logical device: each basic attribute under SG
// with its namesake under SE in the same data object, component by
// component, so that values go from one to the other.
#ifndef IEC61850_SGCB_SETTING_PAIRS_H
#define IEC61850_SGCB_SETTING_PAIRS_H

#include "iec61850_model.h"
#include "model/mms_value_type.h"

#include <vector>

namespace iec61850::sgcb {

struct SettingPair {
    MmsValue* active; // SG: the active group's value
    MmsValue* edited; // SE: the value of the group being edited
};

std::vector<SettingPair> settingPairs(LogicalDevice* device);

} // namespace iec61850::sgcb

#endif
