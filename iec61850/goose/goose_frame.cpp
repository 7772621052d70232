/*
 * Builds a whole tagged GOOSE frame in memory. The PDU is encoded first because the length field
 * in front of it needs its size; addresses, VLAN tag and GOOSE header then go before it and
 * padding after it. Nothing is kept between calls.
 */
#include "goose/goose_frame.h"

#include "iso/ber.h"
#include "model/mms_mapping.h"

namespace iec61850::goose {

using namespace ber;

namespace {

constexpr size_t kMinFrame = 60;
// APPID, length and the two reserved words.
constexpr size_t kGooseHeader = 8;

// High octet first, as the network expects: 0x88B8 goes out as 88 B8.
void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

std::vector<uint8_t> encodePdu(const GoosePdu& p)
{
    Writer w;
    Writer::Mark m = w.begin(applicationC(1));
    w.text(context(0), p.gocbRef);
    w.unsignedInteger(context(1), p.timeAllowedToLive);
    w.text(context(2), p.datSet);
    // goID is optional in the PDU, so an empty one is left out.
    if (!p.goId.empty())
        w.text(context(3), p.goId);
    const MmsValuePtr t = MmsValue::newUtcTime(0);
    setServerTime(*t, p.timeMs);
    w.primitive(context(4), t->utcTimeBytes().data(), t->utcTimeBytes().size());
    w.unsignedInteger(context(5), p.stNum);
    w.unsignedInteger(context(6), p.sqNum);
    w.boolean(context(7), p.simulation);
    w.unsignedInteger(context(8), p.confRev);
    w.boolean(context(9), p.ndsCom);
    w.unsignedInteger(context(10), p.numDatSetEntries);
    Writer::Mark data = w.begin(contextC(11));
    // Already encoded by the caller, whose numDatSetEntries has to match it.
    w.raw(p.allData);
    w.end(data);
    w.end(m);
    return w.take();
}

} // namespace

std::vector<uint8_t> encodeFrame(const uint8_t source[6], const GooseAddress& to,
                                 const GoosePdu& pdu)
{
    const std::vector<uint8_t> apdu = encodePdu(pdu);
    std::vector<uint8_t> f;
    f.reserve(18 + kGooseHeader + apdu.size());
    f.insert(f.end(), to.mac, to.mac + 6);
    f.insert(f.end(), source, source + 6);
    put16(f, kVlanTpid);
    // The masks keep an oversized value out of its neighbour's bits. Priority 4 with VLAN 1 gives
    // 0x8001.
    put16(f, static_cast<uint16_t>((to.priority & 7) << 13 | (to.vlanId & 0x0FFF)));
    put16(f, kEthertype);
    put16(f, to.appId);
    // Counts from the APPID on, without the padding: an APDU of 100 octets gives 108.
    put16(f, static_cast<uint16_t>(kGooseHeader + apdu.size()));
    put16(f, 0); // reserved 1
    put16(f, 0); // reserved 2
    f.insert(f.end(), apdu.begin(), apdu.end());
    if (f.size() < kMinFrame)
        f.resize(kMinFrame, 0);
    return f;
}

} // namespace iec61850::goose
