/*
 * Captures the model updates of one pass and plays them back without whatever computed them. The
 * linker's --wrap option sends calls of the four update functions to the __wrap_ versions, which
 * note the call while recording is on and then pass it to the library through __real_. A caller
 * starts recording, runs a pass, stops, and hands the returned list to Replay as often as it
 * likes. Replay calls __real_ directly, so its own updates are never recorded.
 */
#include "bench_update_replay.h"

#include <atomic>

extern "C" {
void __real_IedServer_updateFloatAttributeValue(IedServer, DataAttribute*, float);
void __real_IedServer_updateInt32AttributeValue(IedServer, DataAttribute*, int32_t);
void __real_IedServer_updateBooleanAttributeValue(IedServer, DataAttribute*, bool);
void __real_IedServer_updateUTCTimeAttributeValue(IedServer, DataAttribute*, uint64_t);
}

namespace {

// The pass runs in the benchmark's thread; a control handler may update
// from the server's worker, which is not recorded.
std::atomic<bool> g_recording{false};
std::vector<vekbench::RecordedUpdate> g_recorded;

// Only the flag is atomic. The vector has no lock, so one thread alone may make updates between
// start and stop.
void Record(const vekbench::RecordedUpdate& u)
{
    if (g_recording) g_recorded.push_back(u);
}

}  // namespace

extern "C" {

void __wrap_IedServer_updateFloatAttributeValue(IedServer s, DataAttribute* da, float v)
{
    Record({vekbench::RecordedUpdate::FLOAT, da, v, 0, false, 0});
    __real_IedServer_updateFloatAttributeValue(s, da, v);
}

void __wrap_IedServer_updateInt32AttributeValue(IedServer s, DataAttribute* da, int32_t v)
{
    Record({vekbench::RecordedUpdate::INT32, da, 0, v, false, 0});
    __real_IedServer_updateInt32AttributeValue(s, da, v);
}

void __wrap_IedServer_updateBooleanAttributeValue(IedServer s, DataAttribute* da, bool v)
{
    Record({vekbench::RecordedUpdate::BOOLEAN, da, 0, 0, v, 0});
    __real_IedServer_updateBooleanAttributeValue(s, da, v);
}

void __wrap_IedServer_updateUTCTimeAttributeValue(IedServer s, DataAttribute* da, uint64_t v)
{
    Record({vekbench::RecordedUpdate::UTC_TIME, da, 0, 0, false, v});
    __real_IedServer_updateUTCTimeAttributeValue(s, da, v);
}

}  // extern "C"

namespace vekbench {

void StartRecording()
{
    g_recorded.clear();
    g_recording = true;
}

std::vector<RecordedUpdate> StopRecording()
{
    g_recording = false;
    // The move leaves the vector in an unspecified state, which is why StartRecording clears it
    // first.
    return std::move(g_recorded);
}

void Replay(IedServer server, const std::vector<RecordedUpdate>& pass, uint64_t shiftMs)
{
    IedServer_lockDataModel(server);
    for (const RecordedUpdate& u : pass) {
        switch (u.kind) {
        case RecordedUpdate::FLOAT: __real_IedServer_updateFloatAttributeValue(server, u.attribute, u.f); break;
        case RecordedUpdate::INT32: __real_IedServer_updateInt32AttributeValue(server, u.attribute, u.i); break;
        case RecordedUpdate::BOOLEAN: __real_IedServer_updateBooleanAttributeValue(server, u.attribute, u.b); break;
        case RecordedUpdate::UTC_TIME:
            // The recorded time stays unchanged, so shiftMs counts from the recording and not from
            // the last replay: a stamp of 1000 becomes 1200 with a shift of 200 and 1400 with 400.
            __real_IedServer_updateUTCTimeAttributeValue(server, u.attribute, u.ms + shiftMs);
            break;
        }
    }
    IedServer_unlockDataModel(server);
}

}  // namespace vekbench
