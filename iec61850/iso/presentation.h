// ISO 8823-1 presentation protocol in normal mode, BER encoded: the CP and
// CPA PPDUs with their context lists, and fully encoded user data.
#ifndef IEC61850_ISO_PRESENTATION_H
#define IEC61850_ISO_PRESENTATION_H

#include "iso/ber.h"

#include <cstdint>
#include <vector>

namespace iec61850::presentation {

using Oid = std::vector<uint32_t>;

extern const Oid kAcseAbstractSyntax; // 2.2.1.0.1
extern const Oid kMmsAbstractSyntax;  // 1.0.9506.2.1
extern const Oid kBerTransferSyntax;  // 2.1.1

struct ContextDefinition {
    int64_t id = 0;
    Oid abstractSyntax;
    std::vector<Oid> transferSyntaxes;
};

// One presentation data value of user data.
struct Pdv {
    int64_t contextId = 0;
    const uint8_t* data = nullptr; // the single ASN.1 type, whole
    size_t length = 0;
};

struct ConnectRequest {
    std::vector<uint8_t> callingSelector;
    std::vector<uint8_t> calledSelector;
    std::vector<ContextDefinition> contexts;
    Pdv userData;
};

// False on a malformed CP or one not in normal mode.
bool parseConnect(const uint8_t* data, size_t size, ConnectRequest& out);

// What the responder makes of the proposed contexts: the ACSE and MMS
// contexts are accepted when BER is among their transfer syntaxes.
struct ContextResult {
    int64_t acseContext = -1;
    int64_t mmsContext = -1;
    bool ok() const { return acseContext >= 0 && mmsContext >= 0; }
};
ContextResult selectContexts(const ConnectRequest& request);

std::vector<uint8_t> connectAccept(const ConnectRequest& request, const ContextResult& selected,
                                   const std::vector<uint8_t>& userData);

// CPR: the user refuses the connection; the ACSE context stays usable for
// the refusing AARE.
std::vector<uint8_t> connectReject(const ConnectRequest& request, const ContextResult& selected,
                                   const std::vector<uint8_t>& userData);

// Fully encoded user data: one PDV (the first when there are several).
bool parseUserData(const uint8_t* data, size_t size, Pdv& out);
// The same from an already decoded [APPLICATION 1] element.
bool parseUserData(const ber::Tlv& fullyEncoded, Pdv& out);
void writeUserData(ber::Writer& w, int64_t contextId, const uint8_t* data, size_t size);
std::vector<uint8_t> userData(int64_t contextId, const std::vector<uint8_t>& data);

// The requesting side, for clients: CP with the ACSE (id 1) and MMS
// (id 3) contexts; the accept's user data.
std::vector<uint8_t> connectRequest(const std::vector<uint8_t>& acseUserData);
bool parseAccept(const uint8_t* data, size_t size, Pdv& userData);
bool parseReject(const uint8_t* data, size_t size, Pdv& userData);

} // namespace iec61850::presentation

#endif
