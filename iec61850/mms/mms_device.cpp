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
    std::lock_guard<std::mutex> hold(identityLock_);
    return identity_;
}

} // namespace iec61850::mms
