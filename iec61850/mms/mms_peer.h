// One association as the services see it: lives as long as the
// association. Services that keep state per association add it here.
#ifndef IEC61850_MMS_PEER_H
#define IEC61850_MMS_PEER_H

#include "filestore/open_files.h"

#include "report/report_outbox.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace iec61850::mms {

struct Peer {
    // Sends an unconfirmed PDU (an InformationReport) on the association;
    // blocks at most the connection's send timeout, false when it failed.
    // Set by the connection once the association stands; not to be called
    // after the peer-closed handlers have run.
    std::function<bool(const std::vector<uint8_t>& mmsPdu)> sendUnconfirmed;

    // Reports (J): the negotiated MMS PDU size, set with sendUnconfirmed,
    // and the report queue with its sender thread. The outbox stays last,
    // so its thread has ended before the members above go away.
    size_t maxPduSize = 0;
    report::Outbox outbox;

    // The files the association has open; they close with it.
    filestore::OpenFiles files;
};

} // namespace iec61850::mms

#endif
