// The client side of the MMS file services, for the tests: request
// elements and the decoding of their responses.
#ifndef VEKTEST_FILE_CLIENT_H
#define VEKTEST_FILE_CLIENT_H

#include "mms_client.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vektest {

struct FileEntry {
    std::string name;
    uint64_t size = 0;
    std::string lastModified;
};

// The outcome of one file request: a response, or the error class and
// code the server answered.
struct FileResult {
    MmsReply reply;
    bool ok() const { return reply.kind == MmsReply::Kind::Response; }
};

class FileClient {
public:
    explicit FileClient(MmsTestClient& client) : client_(client) {}

    // One FileDirectory request; more tells whether entries follow.
    FileResult directory(const std::string* spec, const std::string* continueAfter,
                         std::vector<FileEntry>& entries, bool& more);
    // Every entry, following moreFollows; pages counts the requests.
    FileResult directoryAll(const std::string* spec, std::vector<FileEntry>& entries,
                            int& pages);
    FileResult open(const std::string& name, uint32_t position, int32_t& frsmId,
                    uint64_t& size);
    FileResult read(int32_t frsmId, std::vector<uint8_t>& data, bool& more);
    // Opens, reads to the end and closes.
    FileResult fetch(const std::string& name, std::vector<uint8_t>& content);
    FileResult close(int32_t frsmId);
    FileResult remove(const std::string& name);

private:
    MmsTestClient& client_;
};

} // namespace vektest

#endif
