/*
 * Decodes one MMS PDU and chooses the answer by its outer tag. For a confirmed request the service
 * tag is looked up in a table, and the handler found there writes into a response frame already
 * begun with the invoke id. Its outcome decides whether that frame is sent or gives way to a
 * reject or an error. A valid conclude request gets a fixed answer and sets a flag for the caller.
 */
#include "mms/mms_dispatch.h"

#include "mms/mms_pdu.h"
#include "mms/mms_services.h"

namespace iec61850::mms {

using namespace ber;

namespace {

struct ServiceEntry {
    Service service;
    ServiceHandler handler;
};

const ServiceEntry kServices[] = {
    {Service::Status, serveStatus},
    {Service::GetNameList, serveGetNameList},
    {Service::Identify, serveIdentify},
    {Service::Read, serveRead},
    {Service::Write, serveWrite},
    {Service::GetVariableAccessAttributes, serveGetVariableAccessAttributes},
    {Service::GetNamedVariableListAttributes, serveGetNamedVariableListAttributes},
    {Service::DefineNamedVariableList, serveDefineNamedVariableList},
    {Service::DeleteNamedVariableList, serveDeleteNamedVariableList},
    {Service::FileOpen, serveFileOpen},
    {Service::FileRead, serveFileRead},
    {Service::FileClose, serveFileClose},
    {Service::FileDelete, serveFileDelete},
    {Service::FileDirectory, serveFileDirectory},
};

// The confirmed response frame around the service: tag, a length of up
// to three octets, and the invoke id.
constexpr size_t kResponseFrame = 4 + 6;

ServiceHandler findHandler(const Tlv& service)
{
    // The table holds bare tag numbers, so without this test a tag of another class with the same
    // number would find a handler.
    if ((service.tag >> 24 & 0xC0) != 0x80)
        return nullptr;
    for (const ServiceEntry& e : kServices)
        if (tagNumber(service.tag) == static_cast<uint32_t>(e.service))
            return e.handler;
    return nullptr;
}

std::vector<uint8_t> answerConfirmed(Device& device, const Negotiated& negotiated, Peer& peer,
                                     const Tlv& pdu)
{
    ConfirmedRequest req;
    // Parsing can fail after the invoke id was read; the reject then names it, and otherwise
    // carries -1 for none.
    if (!parseConfirmedRequest(pdu, req))
        return rejectPdu(req.hasInvokeId ? int64_t(req.invokeId) : -1, reject::kInvalidPdu);
    if (req.hasModifiers)
        return rejectPdu(req.invokeId, reject::kUnrecognizedModifier);
    ServiceHandler handler = findHandler(req.service);
    if (!handler)
        return rejectPdu(req.invokeId, reject::kUnrecognizedService);

    // Handlers are told the room left for their own part: 65000 - 10 = 64990 at the largest size.
    // The unsigned subtraction needs maxPduSize to be at least 10, which holds after
    // answerInitiate, as it refuses anything below 64.
    ServiceContext ctx{device, negotiated, peer, negotiated.maxPduSize - kResponseFrame};
    Writer w;
    Writer::Mark m = beginConfirmedResponse(w, req.invokeId);
    const Outcome outcome = handler(ctx, req.service, w);
    switch (outcome.kind) {
    case Outcome::Kind::Reject:
        // Returning here abandons the writer, so nothing the handler had already written goes out.
        return rejectPdu(req.invokeId, outcome.reject);
    case Outcome::Kind::Error:
        return confirmedError(req.invokeId, outcome.error);
    case Outcome::Kind::Response:
        break;
    }
    w.end(m);
    // The size is known only once the frame is closed, so the negotiated limit is enforced here
    // whatever the handler did with its room.
    if (w.size() > negotiated.maxPduSize)
        return confirmedError(req.invokeId, error::kPduSize);
    return w.take();
}

} // namespace

PduAnswer handlePdu(Device& device, const Negotiated& negotiated, Peer& peer, const uint8_t* data,
                    size_t size)
{
    PduAnswer answer;
    Tlv pdu;
    size_t consumed = 0;
    // Octets left over after the PDU make the whole input invalid.
    if (!decodeOne(data, size, pdu, consumed) || consumed != size) {
        answer.pdu = rejectPdu(-1, reject::kInvalidPdu);
        return answer;
    }
    switch (pdu.tag) {
    case tag::kConfirmedRequest:
        answer.pdu = answerConfirmed(device, negotiated, peer, pdu);
        break;
    case tag::kConcludeRequest:
        if (pdu.length != 0) {
            answer.pdu = rejectPdu(-1, reject::kInvalidPdu);
            break;
        }
        answer.pdu = {0x8C, 0x00}; // conclude response
        answer.concluded = true;
        break;
    case tag::kUnconfirmed:
        answer.pdu = rejectPdu(-1, reject::kUnrecognizedUnconfirmedService);
        break;
    case tag::kReject:
        break; // the peer refused something we sent: nothing to answer
    default:
        answer.pdu = rejectPdu(-1, reject::kUnknownPduType);
        break;
    }
    return answer;
}

} // namespace iec61850::mms
