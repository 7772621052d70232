// A small MMS client over the ISO stack, mmscli's and the tests': associate,
// identify, browse with paging, type descriptions, read, write, reports,
// release; raw access to the layers below for tests of malformed input.
#ifndef VEK_MMS_CLIENT_H
#define VEK_MMS_CLIENT_H

#include "iso/ber.h"
#include "mms/mms_initiate.h"
#include "model/mms_value_type.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace vektest {

// A decoded TypeDescription.
struct MmsTypeNode {
    std::string name;      // component name; empty at the top
    uint32_t tagNumber = 0; // 1 array, 2 structure, 3 boolean, 7 float, 17 utc-time ...
    int64_t size = 0;      // bits, octets or characters (negative: varying)
    std::vector<MmsTypeNode> components;
};

// What a confirmed request got back.
struct MmsReply {
    enum class Kind { None, Response, Error, Reject } kind = Kind::None;
    uint32_t errorClass = 0; // Error: the ServiceError class; Reject: the problem type
    int64_t errorCode = 0;
    std::vector<uint8_t> pdu;   // the whole response PDU
    iec61850::ber::Tlv service; // Response: the service element (points into pdu)
};

struct MmsReadResult {
    MmsValuePtr value; // null on failure
    int failure = -1;  // the DataAccessError code on failure
};

class MmsTestClient {
public:
    MmsTestClient() = default;
    ~MmsTestClient();
    MmsTestClient(const MmsTestClient&) = delete;
    MmsTestClient& operator=(const MmsTestClient&) = delete;

    bool connect(const std::string& host, int port);
    // The class 0 transport connection only (CR/CC).
    bool connectTransport(uint8_t tpduSizeCode = 13);
    // Transport, session, presentation, ACSE and MMS initiate.
    bool associate(uint32_t maxPduSize = 65000, uint8_t tpduSizeCode = 13);
    bool identify(std::string& vendor, std::string& model, std::string& revision);
    bool status(int64_t& logical, int64_t& physical);

    enum class NameClass { Domains, Variables, VariableLists, Journals };
    // Every name, following moreFollows with continueAfter; pages counts
    // the requests that took.
    bool getNameList(NameClass cls, const std::string& domain, std::vector<std::string>& names,
                     int* pages = nullptr);

    bool getVariableAccessAttributes(const std::string& domain, const std::string& item,
                                     MmsTypeNode& type);
    bool getNamedVariableListAttributes(const std::string& domain, const std::string& item,
                                        std::vector<std::string>& members);

    MmsReadResult read(const std::string& domain, const std::string& item);
    bool readMany(const std::string& domain, const std::vector<std::string>& items,
                  std::vector<MmsReadResult>& results);
    bool readList(const std::string& domain, const std::string& item,
                  std::vector<MmsReadResult>& results);
    // The DataAccessError code, or -1 for success; -2 when no answer came.
    int write(const std::string& domain, const std::string& item, const MmsValue& value);

    bool conclude();
    // Orderly release: FINISH with RLRQ, DISCONNECT with RLRE expected.
    bool release();
    void close();

    // Sends one MMS PDU as data of the association and waits for the
    // answer; the next invoke id comes from nextInvokeId(). Unconfirmed
    // PDUs (reports) arriving meanwhile are kept for receiveUnconfirmed().
    MmsReply exchange(const std::vector<uint8_t>& mmsPdu);
    // The next unconfirmed MMS PDU: one kept by exchange(), or the next to
    // arrive within timeoutMs.
    bool receiveUnconfirmed(std::vector<uint8_t>& mmsPdu, int timeoutMs = 5000);
    uint32_t nextInvokeId() { return ++invokeId_; }
    // Sends a confirmed request whose service element w holds.
    MmsReply request(const std::vector<uint8_t>& serviceElement);

    // Raw access for malformed-input tests.
    bool sendRaw(const std::vector<uint8_t>& bytes);
    bool sendTsdu(const std::vector<uint8_t>& tsdu);
    // One TPKT's TPDU, whatever its type.
    bool receiveTpdu(std::vector<uint8_t>& tpdu, int timeoutMs = 5000);
    // One whole TSDU (data TPDUs up to end of TSDU); false on close/timeout.
    bool receiveTsdu(std::vector<uint8_t>& tsdu, int timeoutMs = 5000);
    // True when the server closed the connection within timeoutMs.
    bool waitClosed(int timeoutMs = 5000);

    const iec61850::mms::Negotiated& negotiated() const { return negotiated_; }
    int fd() const { return fd_; }
    const std::string& lastError() const { return error_; }

private:
    bool fail(const std::string& what);
    // True when reply is the response of the service; otherwise false, with
    // what failed and why in lastError().
    bool answered(const MmsReply& reply, uint32_t serviceTag, const std::string& what);
    // The MMS PDU of the next data TSDU.
    bool receiveMmsPdu(std::vector<uint8_t>& pdu, int timeoutMs);

    int fd_ = -1;
    size_t tpduSize_ = 128;
    uint32_t invokeId_ = 0;
    iec61850::mms::Negotiated negotiated_;
    std::string error_;
    std::deque<std::vector<uint8_t>> unconfirmed_;
};

// Builders of request service elements.
std::vector<uint8_t> mmsReadRequest(const std::string& domain,
                                    const std::vector<std::string>& items);
// Write of one variable, or of a named variable list, with Data already
// encoded.
std::vector<uint8_t> mmsWriteRequest(const std::string& domain, const std::string& item,
                                     const std::vector<uint8_t>& encodedData, bool byListName);
// A Confirmed-RequestPDU around a service element.
std::vector<uint8_t> mmsConfirmedRequest(uint32_t invokeId, const std::vector<uint8_t>& service);
std::vector<uint8_t> mmsNameListRequest(int64_t objectClass, const std::string* domain,
                                        const std::string* continueAfter);

} // namespace vektest

#endif
