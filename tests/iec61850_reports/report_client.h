// A test client for reports: the MMS test client's requests, its
// unconfirmed PDUs (reports, LastApplError) decoded, and writes and reads
// of single variables.
#ifndef VEKTEST_REPORT_CLIENT_H
#define VEKTEST_REPORT_CLIENT_H

#include "mms_client.h"
#include "model/mms_value_type.h"

#include <memory>
#include <string>
#include <vector>

namespace vektest {

// An InformationReport taken apart.
struct ReceivedReport {
    std::string listName;   // "RPT", or the variable of a list ("LastApplError")
    std::vector<MmsValuePtr> results; // every access result, in order

    // Report fields, when listName is "RPT".
    std::string rptId;
    std::vector<bool> optFlds;
    uint64_t sqNum = 0;
    std::string datSet;
    uint64_t confRev = 0;
    bool segmented = false;
    uint64_t subSeqNum = 0;
    bool moreSegments = false;
    std::vector<bool> inclusion;
    std::vector<std::string> references; // included members only
    std::vector<const MmsValue*> values;
    std::vector<std::vector<bool>> reasons;

    std::vector<size_t> includedMembers() const;
};

class ReportClient {
public:
    explicit ReportClient(std::unique_ptr<MmsTestClient> client) : client_(std::move(client)) {}

    MmsTestClient& mms() { return *client_; }

    // A confirmed request; unconfirmed PDUs met on the way are kept.
    MmsReply request(const std::vector<uint8_t>& serviceElement);
    // The DataAccessError code, -1 for success, -2 when no answer came.
    int write(const std::string& item, const MmsValue& value,
              const std::string& domain = "ANIEDMONT");
    MmsValuePtr read(const std::string& item, const std::string& domain = "ANIEDMONT");

    // The next unconfirmed PDU, decoded; false when none came in time.
    bool nextReport(ReceivedReport& out, int timeoutMs = 5000);
    // True when nothing unconfirmed arrives within timeoutMs.
    bool quietFor(int timeoutMs);

private:
    std::unique_ptr<MmsTestClient> client_;
};

bool decodeInformationReport(const std::vector<uint8_t>& pdu, ReceivedReport& out);

// Data as BER, for write requests.
std::vector<uint8_t> encodeData(const MmsValue& value);

// A bit string of n bits with the given bits set.
MmsValuePtr bits(int n, std::initializer_list<int> set);

} // namespace vektest

#endif
