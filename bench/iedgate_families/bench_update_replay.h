// The library's share of an update pass: the IedServer_update* calls that
// one gateway pass makes, recorded once and replayed without the database
// and the panel. The benchmarks link with --wrap on these functions.
#ifndef VEK_BENCH_UPDATE_REPLAY_H
#define VEK_BENCH_UPDATE_REPLAY_H

#include <cstdint>
#include <vector>

#include "iec61850_server.h"

namespace vekbench {

struct RecordedUpdate {
    enum Kind { FLOAT, INT32, BOOLEAN, UTC_TIME } kind;
    DataAttribute* attribute;
    float f;
    int32_t i;
    bool b;
    uint64_t ms;
};

// The calls made between Start and Stop, in order.
void StartRecording();
std::vector<RecordedUpdate> StopRecording();

// One pass of the recorded calls under the data-model lock, as the gateway
// makes it; time stamps are moved on by shiftMs, so that they change from
// pass to pass as the gateway's do.
void Replay(IedServer server, const std::vector<RecordedUpdate>& pass, uint64_t shiftMs);

}  // namespace vekbench

#endif
