// One MMS PDU of an established association in, the answer out.
#ifndef IEC61850_MMS_DISPATCH_H
#define IEC61850_MMS_DISPATCH_H

#include "mms/mms_device.h"
#include "mms/mms_initiate.h"
#include "mms/mms_peer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace iec61850::mms {

struct PduAnswer {
    std::vector<uint8_t> pdu; // empty: nothing to send
    bool concluded = false;   // the peer concluded the association
};

PduAnswer handlePdu(Device& device, const Negotiated& negotiated, Peer& peer, const uint8_t* pdu,
                    size_t size);

} // namespace iec61850::mms

#endif
