/*
 * Encodes and decodes session SPDUs, each an identifier octet, a length and a run of parameters
 * that have the same code, length, value shape. The builders collect the parameters first and let
 * spdu() put the header in front; parse() walks the same layout through parseOne, reading every
 * length with readLength. Data transfer is the exception, as its user data follows two empty SPDUs
 * and is covered by no length field. User data in a parsed Spdu points into the caller's TSDU,
 * which must outlive it.
 */
#include "iso/session.h"

namespace iec61850::session {

namespace {

constexpr uint8_t kPgiConnectAcceptItem = 5;
constexpr uint8_t kPiTransportDisconnect = 17;
constexpr uint8_t kPiProtocolOptions = 19;
constexpr uint8_t kPiSessionRequirements = 20;
constexpr uint8_t kPiVersionNumber = 22;
constexpr uint8_t kPiReasonCode = 50;
constexpr uint8_t kRejectedByCalledUser = 2;
constexpr uint8_t kPgiUserData = 193;
constexpr uint8_t kPgiExtendedUserData = 194;
constexpr uint8_t kVersion1 = 0x01;
constexpr uint8_t kVersion2 = 0x02;
constexpr uint8_t kDuplex[] = {0x00, 0x02};

// Lengths of SPDUs and parameters: one octet, or 0xFF and two octets.
bool readLength(const uint8_t* p, size_t size, size_t& i, size_t& length)
{
    if (i >= size)
        return false;
    length = p[i++];
    // Values up to 254 fit the one octet, and 0xFF announces two more: FF 01 2C is 300. On success
    // i stands on the first octet after the length.
    if (length != 0xFF)
        return true;
    if (size - i < 2)
        return false;
    length = static_cast<size_t>((p[i] << 8) | p[i + 1]);
    i += 2;
    return true;
}

void putLength(std::vector<uint8_t>& out, size_t length)
{
    // 255 itself needs the long form, FF 00 FF, since a lone 0xFF is the marker. Lengths must not
    // exceed 65535.
    if (length < 0xFF) {
        out.push_back(static_cast<uint8_t>(length));
        return;
    }
    out.push_back(0xFF);
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
}

// A zero size still writes the code and a zero length; putUserData is the one that leaves an empty
// parameter out.
void putParam(std::vector<uint8_t>& out, uint8_t code, const uint8_t* value, size_t size)
{
    out.push_back(code);
    putLength(out, size);
    out.insert(out.end(), value, value + size);
}

std::vector<uint8_t> spdu(SpduType si, const std::vector<uint8_t>& parameters)
{
    std::vector<uint8_t> out{static_cast<uint8_t>(si)};
    putLength(out, parameters.size());
    out.insert(out.end(), parameters.begin(), parameters.end());
    return out;
}

void putUserData(std::vector<uint8_t>& params, const std::vector<uint8_t>& userData)
{
    if (!userData.empty())
        putParam(params, kPgiUserData, userData.data(), userData.size());
}

// CONNECT and ACCEPT: the connect/accept item with the version, duplex,
// and the user data.
std::vector<uint8_t> connectionSpdu(SpduType si, uint8_t version,
                                    const std::vector<uint8_t>& userData)
{
    // The inner item is built first because its length has to precede it. For version 2 it is 13
    // 01 00 16 01 02, so the outer parameters start with 05 06 and, with the session requirements,
    // take 12 octets before any user data.
    std::vector<uint8_t> item;
    const uint8_t options = 0;
    putParam(item, kPiProtocolOptions, &options, 1);
    putParam(item, kPiVersionNumber, &version, 1);
    std::vector<uint8_t> params;
    putParam(params, kPgiConnectAcceptItem, item.data(), item.size());
    putParam(params, kPiSessionRequirements, kDuplex, sizeof kDuplex);
    putUserData(params, userData);
    return spdu(si, params);
}

// One SPDU header and its parameters from p[i]; i moves past the parameters.
bool parseOne(const uint8_t* p, size_t size, size_t& i, Spdu& out)
{
    if (i >= size)
        return false;
    out.si = p[i++];
    size_t li = 0;
    // The second test keeps end within the buffer, and all later bounds depend on it.
    if (!readLength(p, size, i, li) || li > size - i)
        return false;
    const size_t end = i + li;
    while (i < end) {
        const uint8_t code = p[i++];
        size_t len = 0;
        // Bounded by end, not size, so a parameter cannot reach into an SPDU that follows in the
        // same TSDU.
        if (!readLength(p, end, i, len) || len > end - i)
            return false;
        const uint8_t* v = p + i;
        // Both codes fill the same fields, so if several such parameters are present the last one
        // counts.
        if (code == kPgiUserData || code == kPgiExtendedUserData) {
            out.userData = v;
            out.userDataLength = len;
        } else if (code == kPiReasonCode && len >= 1) {
            // The called user's data follows the reason octet.
            out.reason = v[0];
            // A reason parameter of 5 octets gives the reason and 4 octets of user data; one of a
            // single octet leaves the pointer null and the length 0.
            out.userData = len > 1 ? v + 1 : nullptr;
            out.userDataLength = len - 1;
        } else if (code == kPgiConnectAcceptItem) {
            // Its parameters; only the version matters here.
            size_t j = 0;
            while (j < len) {
                const uint8_t pi = v[j++];
                size_t plen = 0;
                if (!readLength(v, len, j, plen) || plen > len - j)
                    return false;
                // The value is kept as a bit mask of offered versions, which accept() tests bit by
                // bit.
                if (pi == kPiVersionNumber && plen == 1)
                    out.versions = v[j];
                j += plen;
            }
        }
        // Skips the value whether or not its code was recognised. As len never passes end, the
        // loop stops with i exactly at end, ready for a next SPDU.
        i += len;
    }
    return true;
}

} // namespace

bool parse(const uint8_t* tsdu, size_t size, Spdu& out)
{
    out = Spdu{};
    size_t i = 0;
    if (!parseOne(tsdu, size, i, out))
        return false;
    if (out.si == static_cast<uint8_t>(SpduType::DataTransfer)) {
        // GIVE TOKENS, then DATA TRANSFER whose user information follows
        // its header.
        Spdu data;
        // Both SPDUs have the same identifier, so the second is checked against the first. It is
        // parsed into a separate object because only its identifier and its end position are
        // needed.
        if (!parseOne(tsdu, size, i, data) || data.si != out.si)
            return false;
        out.userData = tsdu + i;
        // For 01 00 01 00 followed by 20 octets, i is 4 and the length is 20. No user data gives a
        // length of 0, not an error.
        out.userDataLength = size - i;
        return true;
    }
    // Other SPDUs must fill the TSDU exactly; trailing octets make it malformed.
    return i == size;
}

std::vector<uint8_t> accept(const Spdu& connect, const std::vector<uint8_t>& userData)
{
    // Version 2 is preferred: an offer of 0x03 yields 2 and 0x01 yields 1. A connect without a
    // version parameter has 0 here and is answered with 2.
    const uint8_t version = (connect.versions & kVersion2) || connect.versions == 0 ? kVersion2
                                                                                      : kVersion1;
    return connectionSpdu(SpduType::Accept, version, userData);
}

std::vector<uint8_t> refuse(const std::vector<uint8_t>& userData)
{
    const uint8_t released = 0x01; // transport connection released
    std::vector<uint8_t> reason{kRejectedByCalledUser};
    // The user data shares the reason parameter instead of having one of its own, matching how
    // parseOne splits it.
    reason.insert(reason.end(), userData.begin(), userData.end());
    std::vector<uint8_t> params;
    putParam(params, kPiTransportDisconnect, &released, 1);
    putParam(params, kPiReasonCode, reason.data(), reason.size());
    return spdu(SpduType::Refuse, params);
}

std::vector<uint8_t> dataTransfer(const std::vector<uint8_t>& userData)
{
    // Two SPDUs with identifier 1 and length 0, the pair that parse() expects before the user
    // information.
    std::vector<uint8_t> out{1, 0, 1, 0};
    out.insert(out.end(), userData.begin(), userData.end());
    return out;
}

std::vector<uint8_t> disconnect(const std::vector<uint8_t>& userData)
{
    std::vector<uint8_t> params;
    // With empty user data nothing is added and the SPDU is just its identifier and a zero length.
    putUserData(params, userData);
    return spdu(SpduType::Disconnect, params);
}

std::vector<uint8_t> abortProtocolError()
{
    // Combines the 0x01 bit that refuse() sends with 0x04 for the protocol error.
    const uint8_t released = 0x05; // transport connection released, protocol error
    std::vector<uint8_t> params;
    putParam(params, kPiTransportDisconnect, &released, 1);
    return spdu(SpduType::Abort, params);
}

std::vector<uint8_t> connect(const std::vector<uint8_t>& userData)
{
    // Offers version 2 alone, so accept() on the other side settles on 2.
    return connectionSpdu(SpduType::Connect, kVersion2, userData);
}

std::vector<uint8_t> finish(const std::vector<uint8_t>& userData)
{
    std::vector<uint8_t> params;
    putUserData(params, userData);
    return spdu(SpduType::Finish, params);
}

} // namespace iec61850::session
