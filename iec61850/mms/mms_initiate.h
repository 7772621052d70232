// MMS Initiate: negotiation of PDU size, outstanding requests, nesting
// level, version and the conformance building blocks.
#ifndef IEC61850_MMS_INITIATE_H
#define IEC61850_MMS_INITIATE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace iec61850::mms {

constexpr uint32_t kMaxPduSize = 65000;
constexpr int kMaxServicesOutstanding = 5;
constexpr int kMaxNestingLevel = 10;

struct Negotiated {
    uint32_t maxPduSize = kMaxPduSize;
    int maxOutstandingCalling = 1;
    int maxOutstandingCalled = 1;
    int nestingLevel = kMaxNestingLevel;
};

// Answers an Initiate-RequestPDU with the response (true) or, for a
// malformed or unusable one, the Initiate-ErrorPDU (false).
bool answerInitiate(const uint8_t* pdu, size_t size, Negotiated& out,
                    std::vector<uint8_t>& response);

// The requesting side, for clients.
std::vector<uint8_t> initiateRequest(uint32_t maxPduSize);
bool parseInitiateResponse(const uint8_t* pdu, size_t size, Negotiated& out);

} // namespace iec61850::mms

#endif
