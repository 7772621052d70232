/*
 * Switches a device between setting groups and lets one association at a time edit a group. The
 * constructor pairs each device's active and editable values, clones a saved set per group and
 * hooks the service into the device. Writes to the control block go through write() to
 * selectActive(), selectEdit() or confirmEdit(), while checkSetting() admits writes to the
 * editable values. Group::editor ties these together: selectEdit() sets it, and release() clears
 * it on deselection, expiry or a closed association.
 */
#include "sgcb/setting_groups.h"

#include "hal_time.h"
#include "mms/mms_peer.h"

#include <algorithm>
#include <mutex>

namespace iec61850::sgcb {

SettingGroupService::SettingGroupService(mms::Device& device)
    : device_(device), timer_([this](int64_t now) { return expire(now); })
{
    for (SettingGroupControlBlock* s = device.model()->sgcbs; s; s = s->sibling) {
        Group g;
        g.sgcb = s;
        g.settings = settingPairs(deviceOf(s->parent));
        // Every group starts from the values the model was built with.
        g.saved.resize(attribute(g, "NumOfSG")->getUnsigned());
        // saved is sized once, from NumOfSG, and later range checks read NumOfSG again, so that
        // attribute must keep its value. With NumOfSG 3 and 10 settings this makes 3 vectors of 10
        // clones, in the order of g.settings, as both are indexed by the same i.
        for (auto& values : g.saved)
            for (const SettingPair& p : g.settings)
                values.push_back(p.active->clone());
        groups_.push_back(std::move(g));
    }
    // The hooks capture this, so the service must stay at its address while the device can call
    // them. groups_ doesn't grow after the constructor, which keeps the Group pointers handed out
    // below valid.
    device.setBlockWriter(IEC61850_FC_SP,
                          [this](const VariableRef& ref, const MmsValue& value, mms::Peer& peer) {
                              return write(ref, value, peer);
                          });
    device.setSettingCheck(
        [this](const VariableRef& ref, mms::Peer& peer) { return checkSetting(ref, peer); });
    // Clearing the editor here matters beyond freeing the group: peers are told apart by address
    // alone, and a later one could get the same address. The lock keeps expire() out meanwhile.
    device.addPeerClosedHandler([this](mms::Peer& peer) {
        std::lock_guard<std::recursive_mutex> hold(device_.modelLock());
        for (Group& g : groups_)
            if (g.editor == &peer)
                release(g);
    });
}

SettingGroupService::Group* SettingGroupService::groupOf(const ModelNode* node)
{
    // Climbs to the node directly below the logical node, so a reference to the block or to
    // anything inside it finds the same group.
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

MmsValue* SettingGroupService::valueOf(Group& g, uint64_t n, size_t i) const
{
    // The active group's saved set is stale while it is active, so its values come from the model
    // itself. n is not checked here: 0 or a number above NumOfSG would index outside saved.
    return n == attribute(g, "ActSG")->getUnsigned() ? g.settings[i].active : g.saved[n - 1][i].get();
}

DataAccessError SettingGroupService::write(const VariableRef& ref, const MmsValue& value,
                                           mms::Peer& peer)
{
    Group* g = groupOf(ref.node);
    if (!g)
        return DataAccessError::ObjectNonExistent;
    // The block can't be written as a whole, only attribute by attribute. Of those that exist, all
    // but the three named below are read-only.
    if (!ref.node || reinterpret_cast<const ModelNode*>(g->sgcb->attributes) == ref.node)
        return DataAccessError::ObjectAccessDenied;
    const std::string_view name = ref.node->name;
    MmsValue* stored = attribute(*g, ref.node->name);
    if (!stored)
        return DataAccessError::ObjectNonExistent;
    if (name != "ActSG" && name != "EditSG" && name != "CnfEdit")
        return DataAccessError::ObjectAccessDenied;
    if (const DataAccessError e = checkWrittenValue(ref, value); e != DataAccessError::Success)
        return e;
    if (name == "ActSG")
        return selectActive(*g, value.getUnsigned());
    if (name == "EditSG")
        return selectEdit(*g, value.getUnsigned(), peer);
    // Writing false to CnfEdit succeeds and does nothing.
    return value.getBoolean() ? confirmEdit(*g, peer) : DataAccessError::Success;
}

DataAccessError SettingGroupService::selectActive(Group& g, uint64_t group)
{
    if (group < 1 || group > attribute(g, "NumOfSG")->getUnsigned())
        return DataAccessError::ObjectValueInvalid;
    MmsValue* actSG = attribute(g, "ActSG");
    const uint64_t before = actSG->getUnsigned();
    // Going from group 1 to 2 stores the live values into saved[0] and then loads saved[1].
    // Keeping must come before loading, or group 1's values would be overwritten. Selecting the
    // group that is already active moves no values, as its saved set is stale, but still renews
    // LActTm.
    if (group != before) {
        // (A model may start with an ActSG outside its groups: nothing to keep.)
        const bool keep = before >= 1 && before <= g.saved.size();
        for (size_t i = 0; i < g.settings.size(); ++i) {
            if (keep)
                g.saved[before - 1][i]->assign(*g.settings[i].active);
            g.settings[i].active->assign(*g.saved[group - 1][i]);
        }
    }
    actSG->setUnsigned(group);
    g.sgcb->actSG = uint8_t(group);
    setServerTime(*attribute(g, "LActTm"), Hal_getTimeInMs());
    return DataAccessError::Success;
}

DataAccessError SettingGroupService::selectEdit(Group& g, uint64_t group, mms::Peer& peer)
{
    // The editor may select again: that renews its deadline and reloads the editable copy,
    // dropping edits it has not confirmed. A group out of range leaves an existing reservation as
    // it was.
    if (g.editor && g.editor != &peer)
        return DataAccessError::TemporarilyUnavailable;
    if (group == 0) {
        release(g);
        return DataAccessError::Success;
    }
    if (group > attribute(g, "NumOfSG")->getUnsigned())
        return DataAccessError::ObjectValueInvalid;
    // The editable copy starts from the group's values.
    for (size_t i = 0; i < g.settings.size(); ++i)
        g.settings[i].edited->assign(*valueOf(g, group, i));
    g.editor = &peer;
    g.editDeadline = report::steadyMs() + editReservationMs_;
    attribute(g, "EditSG")->setUnsigned(group);
    // Rounded up to whole seconds, so 300000 ms gives 300 and 1 ms still gives 1: ResvTms doesn't
    // reach 0 while the reservation lasts.
    attribute(g, "ResvTms")->setUnsigned(uint64_t((editReservationMs_ + 999) / 1000));
    // The timer has to take the new deadline into account; with no reservation before, expire()
    // had given it none.
    timer_.wake();
    return DataAccessError::Success;
}

DataAccessError SettingGroupService::confirmEdit(Group& g, mms::Peer& peer)
{
    if (g.editor && g.editor != &peer)
        return DataAccessError::TemporarilyUnavailable;
    if (g.editor != &peer || attribute(g, "EditSG")->getUnsigned() == 0)
        return DataAccessError::ObjectAccessDenied; // nothing being edited
    const uint64_t edited = attribute(g, "EditSG")->getUnsigned();
    // Confirming the active group changes the live values at once; confirming another changes only
    // its saved set. The reservation stays, so the client can go on editing and confirm again.
    for (size_t i = 0; i < g.settings.size(); ++i)
        valueOf(g, edited, i)->assign(*g.settings[i].edited);
    return DataAccessError::Success;
}

// SE values: only the association that edits the group writes them.
DataAccessError SettingGroupService::checkSetting(const VariableRef& ref, mms::Peer& peer)
{
    if (ref.fc != IEC61850_FC_SE)
        return DataAccessError::Success;
    Group* g = groupOfDevice(deviceOf(ref.ln));
    // Without any reservation the write is denied outright; with another association's it is only
    // temporarily unavailable, so the client can tell that waiting may help.
    if (!g || !g->editor)
        return DataAccessError::ObjectAccessDenied;
    if (g->editor != &peer)
        return DataAccessError::TemporarilyUnavailable;
    return DataAccessError::Success;
}

// Unconfirmed edits are dropped: SE shows the active group's values again.
void SettingGroupService::release(Group& g)
{
    if (!g.editor)
        return;
    g.editor = nullptr;
    attribute(g, "EditSG")->setUnsigned(0);
    attribute(g, "ResvTms")->setUnsigned(0);
    for (const SettingPair& p : g.settings)
        p.edited->assign(*p.active);
}

// Ends reservations that ran out; ResvTms counts down the seconds left.
int64_t SettingGroupService::expire(int64_t now)
{
    // Runs on the timer's thread, so it needs the model lock against client writes and closing
    // associations.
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
        // The earliest moment a countdown changes. With 2500 ms left ResvTms is 3 and the next run
        // is due in 500 ms; then 2000 ms are left, it shows 2, and the next is due in 1000 ms.
        next = std::min(next, now + (left % 1000 ? left % 1000 : 1000));
    }
    return next;
}

} // namespace iec61850::sgcb
