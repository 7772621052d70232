// A report control block as mmscli drives it: trigger options and
// integrity period written before the block is enabled, a general
// interrogation asked for once it is.
#ifndef VEK_MMS_RCB_H
#define VEK_MMS_RCB_H

#include <cstdint>
#include <string>

#include "mms_client.h"
#include "mms_reference.h"

struct RcbSettings {
    bool setTrgOps = false;
    unsigned trgOps = 0;  // bit n set: bit n of TrgOps
    bool setIntgPd = false;
    uint32_t intgPdMs = 0;
    bool gi = false;
};

// TrgOps bits from a comma-separated list of dchg, qchg, dupd, period and
// gi. False with the first name that is none of these in bad.
bool ParseTrgOps(const std::string& list, unsigned* bits, std::string* bad);

// Writes TrgOps and IntgPd as set, RptEna true, then GI when asked for.
// False at the first refused write, which why names with the server's
// answer.
bool EnableRcb(vektest::MmsTestClient& c, const MmsRef& rcb, const RcbSettings& settings,
               std::string* why);
bool DisableRcb(vektest::MmsTestClient& c, const MmsRef& rcb, std::string* why);

#endif
