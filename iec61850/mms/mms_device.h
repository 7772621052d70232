// What the MMS services serve: one data model behind its lock, its names
// computed once (the structure never changes while a server exists), and
// the identity that Identify answers.
#ifndef IEC61850_MMS_DEVICE_H
#define IEC61850_MMS_DEVICE_H

#include "iec61850_model.h"
#include "mms/mms_peer.h"
#include "mms/named_variable_lists.h"
#include "model/mms_mapping.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace iec61850::mms {

struct Identity {
    std::string vendor;
    std::string model;
    std::string revision;
};

class Device {
public:
    // Hooks of the services built on top; set before the server starts.
    // Writes of control blocks (by the variable's FC), under the model lock.
    using BlockWriter = std::function<DataAccessError(const VariableRef&, const MmsValue&, Peer&)>;
    // Writes of controls (FC CO), called WITHOUT the model lock: the
    // operation may wait for a handler that updates values.
    using ControlOperator = BlockWriter;
    // Asked before a settings write, under the model lock; Success allows it.
    using SettingCheck = std::function<DataAccessError(const VariableRef&, Peer&)>;
    using PeerHandler = std::function<void(Peer&)>;
    // Asked before a client's list is deleted, under the model lock: true
    // when a control block names it.
    using ListUseCheck = std::function<bool(const NamedList&)>;
    using UpdateObserver = std::function<void(DataAttribute*, bool changed)>;
    using BatchObserver = std::function<void()>;

    explicit Device(IedModel* model);

    IedModel* model() const { return model_; }
    // The data-model lock: held by every service that touches the model
    // and by the application around its update passes.
    std::recursive_mutex& modelLock() { return modelLock_; }

    const std::vector<std::string>& domainNames() const { return domains_; }
    // The sorted variable names of a domain; nullptr for an unknown domain.
    const std::vector<std::string>* variableNames(std::string_view domainId) const;

    void setIdentity(Identity identity);
    Identity identity() const;

    void setBlockWriter(FunctionalConstraint fc, BlockWriter writer);
    const BlockWriter* blockWriter(FunctionalConstraint fc) const; // nullptr: none
    void setControlOperator(ControlOperator op) { controlOperator_ = std::move(op); }
    const ControlOperator* controlOperator() const { return controlOperator_ ? &controlOperator_ : nullptr; }
    void setSettingCheck(SettingCheck check) { settingCheck_ = std::move(check); }
    const SettingCheck* settingCheck() const { return settingCheck_ ? &settingCheck_ : nullptr; }

    void setListUseCheck(ListUseCheck check) { listUseCheck_ = std::move(check); }
    bool listInUse(const NamedList& list) const { return listUseCheck_ && listUseCheck_(list); }

    // Run in the connection's thread when an association ends, before its
    // Peer goes away; no lock held.
    void addPeerClosedHandler(PeerHandler handler) { peerClosed_.push_back(std::move(handler)); }
    void peerClosed(Peer& peer) const;

    // Run under the model lock after every value update, and at the end of
    // a batch: the outermost unlock of the data model, or an update made
    // outside lock and unlock.
    void addUpdateObserver(UpdateObserver o) { updateObservers_.push_back(std::move(o)); }
    void addBatchEndObserver(BatchObserver o) { batchObservers_.push_back(std::move(o)); }
    void valueUpdated(DataAttribute* attribute, bool changed) const;
    void batchEnded() const;

    // Named variable lists defined by clients; under the model lock.
    NamedVariableLists& namedLists() { return namedLists_; }

private:
    IedModel* model_;
    std::recursive_mutex modelLock_;
    std::vector<std::string> domains_;
    std::map<std::string, std::vector<std::string>, std::less<>> variables_;
    mutable std::mutex identityLock_;
    Identity identity_;
    std::map<FunctionalConstraint, BlockWriter> blockWriters_;
    ControlOperator controlOperator_;
    SettingCheck settingCheck_;
    ListUseCheck listUseCheck_;
    std::vector<PeerHandler> peerClosed_;
    std::vector<UpdateObserver> updateObservers_;
    std::vector<BatchObserver> batchObservers_;
    NamedVariableLists namedLists_;
};

} // namespace iec61850::mms

#endif
