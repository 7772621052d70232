// ISO 8650-1 association control: AARQ/AARE without authentication,
// RLRQ/RLRE and ABRT, carrying MMS in their user information.
#ifndef IEC61850_ISO_ACSE_H
#define IEC61850_ISO_ACSE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace iec61850::acse {

extern const std::vector<uint32_t> kMmsApplicationContext; // 1.0.9506.2.3

enum class ApduType { Aarq, Aare, Rlrq, Rlre, Abrt, Unknown };

ApduType typeOf(const uint8_t* data, size_t size);

struct Association {
    std::vector<uint32_t> applicationContext;
    // The single ASN.1 type of the first EXTERNAL of user-information.
    int64_t userContextId = -1;
    const uint8_t* userData = nullptr;
    size_t userDataLength = 0;
};

// AARQ, and AARE for clients (result 0 is accepted). False when malformed.
bool parseAarq(const uint8_t* data, size_t size, Association& out);
bool parseAare(const uint8_t* data, size_t size, Association& out, int64_t& result);

// AARE accepting the association with the MMS initiate response.
std::vector<uint8_t> aareAccepted(int64_t mmsContextId, const std::vector<uint8_t>& userData);
// AARE refusing it permanently: the application context is not MMS.
std::vector<uint8_t> aareContextNotSupported();
// AARE refusing it permanently with the MMS initiate error as user data.
std::vector<uint8_t> aareRejected(int64_t mmsContextId, const std::vector<uint8_t>& userData);

std::vector<uint8_t> rlre();
// Abort by the service provider.
std::vector<uint8_t> abrt();

// For clients.
std::vector<uint8_t> aarq(int64_t mmsContextId, const std::vector<uint8_t>& userData);
std::vector<uint8_t> rlrq();

} // namespace iec61850::acse

#endif
