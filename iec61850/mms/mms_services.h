// The confirmed services of the server. Each handler gets the service
// element of a request and writes its service response element, or says
// which error or reject answers the request instead.
#ifndef IEC61850_MMS_SERVICES_H
#define IEC61850_MMS_SERVICES_H

#include "iso/ber.h"
#include "mms/mms_device.h"
#include "mms/mms_initiate.h"
#include "mms/mms_pdu.h"
#include "mms/mms_peer.h"

namespace iec61850::mms {

struct Outcome {
    enum class Kind { Response, Error, Reject } kind = Kind::Response;
    ServiceError error{};
    RejectReason reject{};

    static Outcome response() { return {}; }
    static Outcome failed(const ServiceError& e) { return {Kind::Error, e, {}}; }
    static Outcome rejected(const RejectReason& r) { return {Kind::Reject, {}, r}; }
};

struct ServiceContext {
    Device& device;
    const Negotiated& negotiated;
    Peer& peer; // the calling association
    // Room left in the PDU for the service response element.
    size_t responseBudget;
};

using ServiceHandler = Outcome (*)(ServiceContext& ctx, const ber::Tlv& request, ber::Writer& w);

Outcome serveStatus(ServiceContext&, const ber::Tlv&, ber::Writer&);
Outcome serveIdentify(ServiceContext&, const ber::Tlv&, ber::Writer&);
Outcome serveGetNameList(ServiceContext&, const ber::Tlv&, ber::Writer&);
Outcome serveGetVariableAccessAttributes(ServiceContext&, const ber::Tlv&, ber::Writer&);
Outcome serveRead(ServiceContext&, const ber::Tlv&, ber::Writer&);
Outcome serveWrite(ServiceContext&, const ber::Tlv&, ber::Writer&);
Outcome serveGetNamedVariableListAttributes(ServiceContext&, const ber::Tlv&, ber::Writer&);
Outcome serveDefineNamedVariableList(ServiceContext&, const ber::Tlv&, ber::Writer&);
Outcome serveDeleteNamedVariableList(ServiceContext&, const ber::Tlv&, ber::Writer&);
// The file store (service_file.cpp).
Outcome serveFileOpen(ServiceContext&, const ber::Tlv&, ber::Writer&);
Outcome serveFileRead(ServiceContext&, const ber::Tlv&, ber::Writer&);
Outcome serveFileClose(ServiceContext&, const ber::Tlv&, ber::Writer&);
Outcome serveFileDelete(ServiceContext&, const ber::Tlv&, ber::Writer&);
Outcome serveFileDirectory(ServiceContext&, const ber::Tlv&, ber::Writer&);

} // namespace iec61850::mms

#endif
