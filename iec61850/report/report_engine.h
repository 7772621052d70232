// Unbuffered reporting: the report control blocks of a model, their write
// rules, the triggers that value updates raise, buffer time, integrity and
// general interrogation. Reports go to the reserving association's outbox,
// so the thread that updates values never waits for a client.
//
// Everything here runs under the data-model lock, except the scheduler
// thread's wait.
#ifndef IEC61850_REPORT_REPORT_ENGINE_H
#define IEC61850_REPORT_REPORT_ENGINE_H

#include "mms/mms_device.h"
#include "report/deadline_thread.h"
#include "report/report_block.h"
#include "report/report_encoder.h"

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace iec61850::report {

class ReportEngine {
public:
    // Registers the RP and BR block writers, the update and batch-end
    // observers, the check of lists in use and the association-closed
    // handler on the device.
    explicit ReportEngine(mms::Device& device);
    ReportEngine(const ReportEngine&) = delete;
    ReportEngine& operator=(const ReportEngine&) = delete;

    // The scheduler of buffer times and integrity periods.
    void start() { timer_.start(); }
    void stop() { timer_.stop(); }

private:
    ReportBlock* blockOf(const VariableRef& ref);

    // report_writes.cpp
    DataAccessError write(const VariableRef& ref, const MmsValue& value, mms::Peer& peer);
    DataAccessError writeAttribute(ReportBlock& b, const VariableRef& ref, const MmsValue& value,
                                   mms::Peer& peer);
    DataAccessError setEnabled(ReportBlock& b, bool enable, mms::Peer& peer);
    DataAccessError writeConfiguration(ReportBlock& b, std::string_view name,
                                       const MmsValue& value, mms::Peer& peer);
    bool resolveDataSet(std::string_view reference, mms::Peer& peer, std::vector<Member>& members);
    bool namesList(const ReportBlock& b, const mms::NamedList& list) const;
    void disable(ReportBlock& b);
    void peerClosed(mms::Peer& peer);

    // report_engine.cpp
    void valueUpdated(DataAttribute* attribute, bool changed);
    void batchEnd();
    int64_t runDue(int64_t now);
    void flushPending(ReportBlock& b);
    void reportAll(ReportBlock& b, uint8_t reason);
    void send(ReportBlock& b, const std::vector<ReportEntry>& entries);
    static bool anyReportFits(const ReportBlock& b, const mms::Peer& peer);

    mms::Device& device_;
    std::vector<std::unique_ptr<ReportBlock>> blocks_;
    std::unordered_map<const ModelNode*, ReportBlock*> byRoot_;
    int enabledCount_ = 0;
    DeadlineThread timer_;
};

} // namespace iec61850::report

#endif
