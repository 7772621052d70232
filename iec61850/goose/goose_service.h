// The GOOSE control blocks of one server: their write rules (GoEna, GoID,
// DatSet) and the publisher that sends each enabled block's data set on
// raw Ethernet, anew on every change and repeated from MinTime to MaxTime.
//
// Lock order: the data-model lock, then the publisher's own lock. Writes
// arrive with the model lock held; the publisher thread takes the model
// lock only to read values and sends with no lock held.
#ifndef IEC61850_GOOSE_GOOSE_SERVICE_H
#define IEC61850_GOOSE_GOOSE_SERVICE_H

#include "goose/goose_frame.h"
#include "goose/raw_link.h"
#include "mms/mms_device.h"
#include "model/mms_mapping.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace iec61850::goose {

// The interface every block publishes on.
constexpr const char* kInterface = "eth0";

class GooseService {
public:
    GooseService(IedModel* model, mms::Device& device);
    ~GooseService();
    GooseService(const GooseService&) = delete;
    GooseService& operator=(const GooseService&) = delete;

    // Disables every block and ends the publisher thread.
    void stop();
    // Some value changed: enabled blocks compare their data sets again.
    void valuesChanged();

    // A write of one attribute of a block, with the model lock held.
    DataAccessError write(const VariableRef& ref, const MmsValue& value);

private:
    struct Block {
        GSEControlBlock* gcb = nullptr;
        bool enabled = false;
        uint32_t stNum = 0;
        uint32_t sqNum = 0;
        uint64_t changedMs = 0;  // time of the current state
        uint32_t intervalMs = 0; // wait before the next repetition
        uint64_t dueMs = 0;
        std::vector<uint8_t> data; // allData of the current state
        uint32_t entries = 0;
    };

    Block* blockOf(const ModelNode* node);
    DataAccessError enable(Block& block, bool on);
    void run();
    // Under the model lock and the publisher lock: the frames due now.
    void collectDue(uint64_t nowMs, bool recheck, std::vector<std::vector<uint8_t>>& frames);
    std::vector<uint8_t> frameOf(Block& block, uint64_t nowMs);
    void sendAll(const std::vector<std::vector<uint8_t>>& frames);

    mms::Device& device_;
    std::vector<Block> blocks_;

    std::mutex lock_;
    std::condition_variable wake_;
    bool changed_ = false;
    bool stopping_ = false;
    bool linkFailing_ = false;
    RawLink link_;
    std::thread thread_;
};

} // namespace iec61850::goose

#endif
