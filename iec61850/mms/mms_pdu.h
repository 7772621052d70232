// The MMS PDU frame of ISO 9506-2: confirmed request, response and error,
// reject, initiate and conclude; service error classes and codes.
#ifndef IEC61850_MMS_PDU_H
#define IEC61850_MMS_PDU_H

#include "iso/ber.h"

#include <cstdint>
#include <vector>

namespace iec61850::mms {

namespace tag {
using namespace ber;
constexpr uint32_t kConfirmedRequest = contextC(0);
constexpr uint32_t kConfirmedResponse = contextC(1);
constexpr uint32_t kConfirmedError = contextC(2);
constexpr uint32_t kUnconfirmed = contextC(3);
constexpr uint32_t kReject = contextC(4);
constexpr uint32_t kInitiateRequest = contextC(8);
constexpr uint32_t kInitiateResponse = contextC(9);
constexpr uint32_t kInitiateError = contextC(10);
constexpr uint32_t kConcludeRequest = context(11);
constexpr uint32_t kConcludeResponse = context(12);
} // namespace tag

// Confirmed services by their ConfirmedServiceRequest tag number.
enum class Service : uint32_t {
    Status = 0,
    GetNameList = 1,
    Identify = 2,
    Read = 4,
    Write = 5,
    GetVariableAccessAttributes = 6,
    DefineNamedVariableList = 11,
    GetNamedVariableListAttributes = 12,
    DeleteNamedVariableList = 13,
    FileOpen = 72,
    FileRead = 73,
    FileClose = 74,
    FileDelete = 76,
    FileDirectory = 77,
};

// ServiceError classes and the codes used here.
enum class ErrorClass : uint32_t {
    Definition = 2,
    Resource = 3,
    Service = 4,
    Access = 7,
    Initiate = 8,
    File = 11,
    Others = 12,
};

struct ServiceError {
    ErrorClass errorClass = ErrorClass::Others;
    int64_t code = 0;
};

namespace error {
constexpr ServiceError kObjectUndefined{ErrorClass::Definition, 1};
constexpr ServiceError kPduSize{ErrorClass::Service, 3};
constexpr ServiceError kObjectNonExistent{ErrorClass::Access, 2};
constexpr ServiceError kInitiateOther{ErrorClass::Initiate, 0};
constexpr ServiceError kMaxSegmentInsufficient{ErrorClass::Initiate, 2};
} // namespace error

// Reject reasons: the CHOICE alternative and its code.
struct RejectReason {
    uint32_t problemType;
    int64_t code;
};
namespace reject {
constexpr RejectReason kUnrecognizedService{1, 1};
constexpr RejectReason kUnrecognizedModifier{1, 2};
constexpr RejectReason kInvalidArgument{1, 4};
constexpr RejectReason kUnrecognizedUnconfirmedService{4, 1};
constexpr RejectReason kUnknownPduType{5, 0};
constexpr RejectReason kInvalidPdu{5, 1};
} // namespace reject

// A Confirmed-RequestPDU taken apart.
struct ConfirmedRequest {
    uint32_t invokeId = 0;
    bool hasInvokeId = false;
    bool hasModifiers = false;
    ber::Tlv service;
};
// False when the PDU is not a well-formed confirmed request; hasInvokeId
// then says whether a reject can name the request.
bool parseConfirmedRequest(const ber::Tlv& pdu, ConfirmedRequest& out);

// The confirmed response frame: open it, write the service response,
// close it.
ber::Writer::Mark beginConfirmedResponse(ber::Writer& w, uint32_t invokeId);
std::vector<uint8_t> confirmedError(uint32_t invokeId, const ServiceError& e);
// invokeId < 0: the request could not be identified.
std::vector<uint8_t> rejectPdu(int64_t invokeId, const RejectReason& reason);
void writeServiceError(ber::Writer& w, uint32_t tag, const ServiceError& e);

} // namespace iec61850::mms

#endif
