// Status and Identify: what the VMD says of itself.
#include "mms/mms_services.h"

namespace iec61850::mms {

using namespace ber;

namespace {
constexpr int64_t kStateChangesAllowed = 0;
constexpr int64_t kOperational = 0;
} // namespace

// The request is a primitive element whose content is the boolean itself. It is parsed to validate
// the request; the response is the same for true and false.
Outcome serveStatus(ServiceContext&, const Tlv& request, Writer& w)
{
    bool extended = false;
    if (request.tag != context(static_cast<uint32_t>(Service::Status)) || !toBool(request, extended))
        return Outcome::rejected(reject::kInvalidArgument);
    Writer::Mark m = w.begin(contextC(static_cast<uint32_t>(Service::Status)));
    w.integer(context(0), kStateChangesAllowed);
    w.integer(context(1), kOperational);
    w.end(m);
    return Outcome::response();
}

// The request has no content, so a length other than zero is rejected.
Outcome serveIdentify(ServiceContext& ctx, const Tlv& request, Writer& w)
{
    if (request.tag != context(static_cast<uint32_t>(Service::Identify)) || request.length != 0)
        return Outcome::rejected(reject::kInvalidArgument);
    // Fetched once, so the three texts of the response come from the same call even if the
    // identity is set again meanwhile.
    const Identity id = ctx.device.identity();
    Writer::Mark m = w.begin(contextC(static_cast<uint32_t>(Service::Identify)));
    w.text(context(0), id.vendor);
    w.text(context(1), id.model);
    w.text(context(2), id.revision);
    w.end(m);
    return Outcome::response();
}

} // namespace iec61850::mms
