// Shared pieces of the report, control, data-set and setting-group tests.
#ifndef VEKTEST_REPORT_TEST_H
#define VEKTEST_REPORT_TEST_H

#include "report_client.h"
#include "server_fixture.h"

#include "iec61850_server.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace vektest {

// DataAccessError codes as the tests expect them.
enum Access : int {
    kOk = -1,
    kTemporarilyUnavailable = 2,
    kAccessDenied = 3,
    kTypeInconsistent = 7,
    kAttributeInconsistent = 8,
    kAccessUnsupported = 9,
    kNonExistent = 10,
    kValueInvalid = 11
};

inline std::unique_ptr<ReportClient> reportClient(const RunningServer& srv,
                                                  uint32_t maxPdu = 65000)
{
    return std::make_unique<ReportClient>(srv.associate(maxPdu));
}

// One update pass: the updates between lock and unlock are one batch.
inline void pass(IedServer server, const std::function<void()>& updates)
{
    IedServer_lockDataModel(server);
    updates();
    IedServer_unlockDataModel(server);
}

// Polls cond every few ms until it holds or timeoutMs passes.
inline bool eventually(const std::function<bool()>& cond, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return cond();
}

inline std::string rcbItem(const char* rcb, const char* attribute)
{
    return std::string("LLN0$RP$") + rcb + "$" + attribute;
}

} // namespace vektest

#endif
