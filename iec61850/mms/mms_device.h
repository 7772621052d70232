// What the MMS services serve: one data model behind its lock, its names
// computed once (the structure never changes while a server exists), and
// the identity that Identify answers.
#ifndef IEC61850_MMS_DEVICE_H
#define IEC61850_MMS_DEVICE_H

#include "iec61850_model.h"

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

private:
    IedModel* model_;
    std::recursive_mutex modelLock_;
    std::vector<std::string> domains_;
    std::map<std::string, std::vector<std::string>, std::less<>> variables_;
    mutable std::mutex identityLock_;
    Identity identity_;
};

} // namespace iec61850::mms

#endif
