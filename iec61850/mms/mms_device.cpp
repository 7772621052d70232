/*
 * Holds what the services look up or call while they serve a model: names, identity and hooks. The
 * constructor computes all names once, and lookups then only read them. Handlers and observers run
 * in order of registration, in the caller's thread and under whatever locks the caller holds.
 */
#include "mms/mms_device.h"

#include "model/mms_mapping.h"

namespace iec61850::mms {

Device::Device(IedModel* model) : model_(model)
{
    domains_ = iec61850::domainNames(model);
    for (const std::string& domain : domains_)
        variables_.emplace(domain, iec61850::variableNames(findDomain(model, domain)));
}

const std::vector<std::string>* Device::variableNames(std::string_view domainId) const
{
    auto it = variables_.find(domainId);
    return it == variables_.end() ? nullptr : &it->second;
}

void Device::setIdentity(Identity identity)
{
    std::lock_guard<std::mutex> hold(identityLock_);
    identity_ = std::move(identity);
}

Identity Device::identity() const
{
    // The copy is made while the lock is held, so a setIdentity from another thread cannot change
    // the strings halfway through.
    std::lock_guard<std::mutex> hold(identityLock_);
    return identity_;
}

void Device::setBlockWriter(FunctionalConstraint fc, BlockWriter writer)
{
    blockWriters_[fc] = std::move(writer);
}

const Device::BlockWriter* Device::blockWriter(FunctionalConstraint fc) const
{
    auto it = blockWriters_.find(fc);
    return it == blockWriters_.end() ? nullptr : &it->second;
}

void Device::peerClosed(Peer& peer) const
{
    for (const PeerHandler& h : peerClosed_)
        h(peer);
}

void Device::valueUpdated(DataAttribute* attribute, bool changed) const
{
    for (const UpdateObserver& o : updateObservers_)
        o(attribute, changed);
}

void Device::batchEnded() const
{
    for (const BatchObserver& o : batchObservers_)
        o();
}

} // namespace iec61850::mms
