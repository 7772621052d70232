#include "sgcb/setting_groups.h"

#include "hal_time.h"
#include "mms/mms_peer.h"
#include "sgcb/setting_copy.h"

#include <algorithm>
#include <mutex>

namespace iec61850::sgcb {

SettingGroupService::SettingGroupService(mms::Device& device)
    : device_(device), timer_([this](int64_t now) { return expire(now); })
{
    for (SettingGroupControlBlock* s = device.model()->sgcbs; s; s = s->sibling)
        groups_.push_back({s});
    device.setBlockWriter(IEC61850_FC_SP,
                          [this](const VariableRef& ref, const MmsValue& value, mms::Peer& peer) {
                              return write(ref, value, peer);
                          });
    device.setSettingCheck(
        [this](const VariableRef& ref, mms::Peer& peer) { return checkSetting(ref, peer); });
    device.addPeerClosedHandler([this](mms::Peer& peer) {
        std::lock_guard<std::recursive_mutex> hold(device_.modelLock());
        for (Group& g : groups_)
            if (g.editor == &peer)
                release(g);
    });
}

SettingGroupService::Group* SettingGroupService::groupOf(const ModelNode* node)
{
    while (node && node->parent && node->parent->modelType != LogicalNodeModelType)
        node = node->parent;
    for (Group& g : groups_)
        if (reinterpret_cast<const ModelNode*>(g.sgcb->attributes) == node)
            return &g;
    return nullptr;
}

SettingGroupService::Group* SettingGroupService::groupOfDevice(const LogicalDevice* device)
{
    for (Group& g : groups_)
        if (deviceOf(g.sgcb->parent) == device)
            return &g;
    return nullptr;
}

MmsValue* SettingGroupService::attribute(const Group& g, const char* name) const
{
    auto* da = reinterpret_cast<DataAttribute*>(
        ModelNode_getChild(reinterpret_cast<ModelNode*>(g.sgcb->attributes), name));
    return da ? leafValue(da) : nullptr;
}

DataAccessError SettingGroupService::write(const VariableRef& ref, const MmsValue& value,
                                           mms::Peer& peer)
{
    Group* g = groupOf(ref.node);
    if (!g)
        return DataAccessError::ObjectNonExistent;
    if (!ref.node || reinterpret_cast<const ModelNode*>(g->sgcb->attributes) == ref.node)
        return DataAccessError::ObjectAccessDenied;
    const std::string_view name = ref.node->name;
    MmsValue* stored = attribute(*g, ref.node->name);
    if (!stored)
        return DataAccessError::ObjectNonExistent;
    if (name != "ActSG" && name != "EditSG" && name != "CnfEdit")
        return DataAccessError::ObjectAccessDenied;
    if (stored->type() != value.type())
        return DataAccessError::TypeInconsistent;
    if (name == "ActSG")
        return selectActive(*g, value.getUnsigned());
    if (name == "EditSG")
        return selectEdit(*g, value.getUnsigned(), peer);
    return value.getBoolean() ? confirmEdit(*g, peer) : DataAccessError::Success;
}

DataAccessError SettingGroupService::selectActive(Group& g, uint64_t group)
{
    if (group < 1 || group > attribute(g, "NumOfSG")->getUnsigned())
        return DataAccessError::ObjectValueInvalid;
    attribute(g, "ActSG")->setUnsigned(group);
    g.sgcb->actSG = uint8_t(group);
    attribute(g, "LActTm")->setUtcTimeMs(Hal_getTimeInMs());
    return DataAccessError::Success;
}

DataAccessError SettingGroupService::selectEdit(Group& g, uint64_t group, mms::Peer& peer)
{
    if (g.editor && g.editor != &peer)
        return DataAccessError::TemporarilyUnavailable;
    if (group == 0) {
        release(g);
        return DataAccessError::Success;
    }
    if (group > attribute(g, "NumOfSG")->getUnsigned())
        return DataAccessError::ObjectValueInvalid;
    // The editable copy starts from the group's values (one group: SG).
    copySettings(deviceOf(g.sgcb->parent), IEC61850_FC_SG, IEC61850_FC_SE);
    g.editor = &peer;
    g.editDeadline = report::steadyMs() + editReservationMs_;
    attribute(g, "EditSG")->setUnsigned(group);
    attribute(g, "ResvTms")->setUnsigned(uint64_t((editReservationMs_ + 999) / 1000));
    timer_.wake();
    return DataAccessError::Success;
}

DataAccessError SettingGroupService::confirmEdit(Group& g, mms::Peer& peer)
{
    if (g.editor && g.editor != &peer)
        return DataAccessError::TemporarilyUnavailable;
    if (g.editor != &peer || attribute(g, "EditSG")->getUnsigned() == 0)
        return DataAccessError::ObjectAccessDenied; // nothing being edited
    copySettings(deviceOf(g.sgcb->parent), IEC61850_FC_SE, IEC61850_FC_SG);
    return DataAccessError::Success;
}

// SE values: only the association that edits the group writes them.
DataAccessError SettingGroupService::checkSetting(const VariableRef& ref, mms::Peer& peer)
{
    if (ref.fc != IEC61850_FC_SE)
        return DataAccessError::Success;
    Group* g = groupOfDevice(deviceOf(ref.ln));
    if (!g || !g->editor)
        return DataAccessError::ObjectAccessDenied;
    if (g->editor != &peer)
        return DataAccessError::TemporarilyUnavailable;
    return DataAccessError::Success;
}

// Unconfirmed edits are dropped: SE shows the group's values again.
void SettingGroupService::release(Group& g)
{
    if (!g.editor)
        return;
    g.editor = nullptr;
    attribute(g, "EditSG")->setUnsigned(0);
    attribute(g, "ResvTms")->setUnsigned(0);
    copySettings(deviceOf(g.sgcb->parent), IEC61850_FC_SG, IEC61850_FC_SE);
}

// Ends reservations that ran out; ResvTms counts down the seconds left.
int64_t SettingGroupService::expire(int64_t now)
{
    std::lock_guard<std::recursive_mutex> hold(device_.modelLock());
    int64_t next = report::DeadlineThread::kNoDeadline;
    for (Group& g : groups_) {
        if (!g.editor)
            continue;
        if (now >= g.editDeadline) {
            release(g);
            continue;
        }
        const int64_t left = g.editDeadline - now;
        attribute(g, "ResvTms")->setUnsigned(uint64_t((left + 999) / 1000));
        next = std::min(next, now + (left % 1000 ? left % 1000 : 1000));
    }
    return next;
}

} // namespace iec61850::sgcb
