// The setting-group control block services: SelectActiveSG (write ActSG),
// SelectEditSG (write EditSG, a reservation of 300 s for the association),
// ConfirmEditSGValues (write CnfEdit), and the rule that SE values change
// only in the group the writing association edits. Each group keeps its
// own values: SG shows the active group's, SE the edited group's.
#ifndef IEC61850_SGCB_SETTING_GROUPS_H
#define IEC61850_SGCB_SETTING_GROUPS_H

#include "mms/mms_device.h"
#include "report/deadline_thread.h"
#include "sgcb/setting_pairs.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace iec61850::sgcb {

class SettingGroupService {
public:
    static constexpr int64_t kEditReservationMs = 300000;

    // Registers the SP block writer, the setting check and the
    // association-closed handler on the device.
    explicit SettingGroupService(mms::Device& device);

    // How long an edit reservation lasts (300 s unless set otherwise).
    void setEditReservationMs(int64_t ms) { editReservationMs_ = ms; }

    // The reservation clock.
    void start() { timer_.start(); }
    void stop() { timer_.stop(); }

private:
    struct Group {
        SettingGroupControlBlock* sgcb = nullptr;
        mms::Peer* editor = nullptr;
        int64_t editDeadline = 0;
        std::vector<SettingPair> settings;
        // saved[n - 1][i]: setting i of group n while another group is
        // active; the active group's values are SG's own.
        std::vector<std::vector<MmsValuePtr>> saved;
    };

    Group* groupOf(const ModelNode* node);
    Group* groupOfDevice(const LogicalDevice* device);
    MmsValue* attribute(const Group& g, const char* name) const;
    // Setting i of group n (1 to NumOfSG).
    MmsValue* valueOf(Group& g, uint64_t n, size_t i) const;
    DataAccessError write(const VariableRef& ref, const MmsValue& value, mms::Peer& peer);
    DataAccessError selectActive(Group& g, uint64_t group);
    DataAccessError selectEdit(Group& g, uint64_t group, mms::Peer& peer);
    DataAccessError confirmEdit(Group& g, mms::Peer& peer);
    DataAccessError checkSetting(const VariableRef& ref, mms::Peer& peer);
    void release(Group& g);
    int64_t expire(int64_t now);

    mms::Device& device_;
    std::vector<Group> groups_;
    int64_t editReservationMs_ = kEditReservationMs;
    report::DeadlineThread timer_;
};

} // namespace iec61850::sgcb

#endif
