/*
 * Takes a confirmed request apart and builds the frames that answer it. The parser leaves the
 * service element undecoded for a handler; a success frame is opened here and closed by the caller
 * through the returned mark, while error and reject PDUs come back complete as byte vectors. The
 * functions share no state.
 */
#include "mms/mms_pdu.h"

namespace iec61850::mms {

using namespace ber;

bool parseConfirmedRequest(const Tlv& pdu, ConfirmedRequest& out)
{
    out = ConfirmedRequest{};
    Reader r(pdu);
    Tlv id;
    if (!r.nextIf(kInteger, id) || !toUint32(id, out.invokeId))
        return false;
    // Set before the later checks, so a false return can still leave an ID to reject by.
    out.hasInvokeId = true;
    Tlv t;
    if (r.nextIf(kSequence, t))
        out.hasModifiers = true;
    if (!r.next(out.service) || !r.atEnd())
        return false;
    return true;
}

Writer::Mark beginConfirmedResponse(Writer& w, uint32_t invokeId)
{
    Writer::Mark m = w.begin(tag::kConfirmedResponse);
    w.unsignedInteger(kInteger, invokeId);
    return m;
}

void writeServiceError(Writer& w, uint32_t tagOfError, const ServiceError& e)
{
    Writer::Mark se = w.begin(tagOfError);
    Writer::Mark cls = w.begin(contextC(0));
    w.integer(context(static_cast<uint32_t>(e.errorClass)), e.code);
    w.end(cls);
    w.end(se);
}

std::vector<uint8_t> confirmedError(uint32_t invokeId, const ServiceError& e)
{
    Writer w;
    Writer::Mark m = w.begin(tag::kConfirmedError);
    w.unsignedInteger(context(0), invokeId);
    writeServiceError(w, contextC(2), e);
    w.end(m);
    return w.take();
}

std::vector<uint8_t> rejectPdu(int64_t invokeId, const RejectReason& reason)
{
    Writer w;
    Writer::Mark m = w.begin(tag::kReject);
    // ID 0 is valid and gets written; a negative one leaves the element out.
    if (invokeId >= 0)
        w.unsignedInteger(context(0), static_cast<uint64_t>(invokeId));
    w.integer(context(reason.problemType), reason.code);
    w.end(m);
    return w.take();
}

} // namespace iec61850::mms
