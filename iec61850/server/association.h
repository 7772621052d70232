// The upper layers of one association: session, presentation and ACSE
// around MMS. TSDUs from the transport in, TSDUs to send back out.
#ifndef IEC61850_SERVER_ASSOCIATION_H
#define IEC61850_SERVER_ASSOCIATION_H

#include "iso/session.h"
#include "mms/mms_device.h"
#include "mms/mms_initiate.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace iec61850 {

class Association {
public:
    explicit Association(mms::Device& device) : device_(device) {}

    struct Output {
        std::vector<uint8_t> tsdu; // empty: nothing to send
        bool close = false;        // end the connection once tsdu is sent
    };

    Output onTsdu(const uint8_t* tsdu, size_t size);

    const mms::Negotiated& negotiated() const { return negotiated_; }
    bool established() const { return state_ == State::Established; }
    mms::Peer& peer() { return peer_; }
    // An unconfirmed MMS PDU as a TSDU of this association.
    std::vector<uint8_t> wrapUnconfirmed(const std::vector<uint8_t>& mmsPdu) const;

private:
    enum class State { AwaitConnect, Established, Closed };

    Output connect(const session::Spdu& spdu);
    Output data(const uint8_t* userData, size_t size);
    Output release(const uint8_t* userData, size_t size);
    Output abortProtocol();

    mms::Device& device_;
    State state_ = State::AwaitConnect;
    int64_t acseContext_ = -1;
    int64_t mmsContext_ = -1;
    mms::Negotiated negotiated_;
    mms::Peer peer_;
};

} // namespace iec61850

#endif
