// ISO 8327-1 session protocol, kernel and duplex functional units: the
// SPDUs of connection set-up, data transfer, orderly release and abort.
#ifndef IEC61850_ISO_SESSION_H
#define IEC61850_ISO_SESSION_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace iec61850::session {

enum class SpduType : uint8_t {
    DataTransfer = 1, // also GIVE TOKENS, which precedes it
    Finish = 9,
    Disconnect = 10,
    Refuse = 12,
    Connect = 13,
    Accept = 14,
    Abort = 25,
    AbortAccept = 26,
};

struct Spdu {
    uint8_t si = 0;
    // Version bits proposed in CONNECT (bit 0 version 1, bit 1 version 2).
    uint8_t versions = 0;
    // REFUSE: the reason code.
    uint8_t reason = 0;
    const uint8_t* userData = nullptr;
    size_t userDataLength = 0;
};

// Parses the SPDUs of one TSDU: a single SPDU, or GIVE TOKENS followed by
// DATA TRANSFER and its user information. False on anything malformed.
bool parse(const uint8_t* tsdu, size_t size, Spdu& out);

std::vector<uint8_t> accept(const Spdu& connect, const std::vector<uint8_t>& userData);
// Refuses the connection on behalf of the called user (reason 2), with its
// user data.
std::vector<uint8_t> refuse(const std::vector<uint8_t>& userData);
std::vector<uint8_t> dataTransfer(const std::vector<uint8_t>& userData);
std::vector<uint8_t> disconnect(const std::vector<uint8_t>& userData);
// Abort for a protocol error; the transport connection is released.
std::vector<uint8_t> abortProtocolError();

// The requesting side, for clients.
std::vector<uint8_t> connect(const std::vector<uint8_t>& userData);
std::vector<uint8_t> finish(const std::vector<uint8_t>& userData);

} // namespace iec61850::session

#endif
