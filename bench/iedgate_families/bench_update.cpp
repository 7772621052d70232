// CPU time of one update pass with every device present and four of each
// kind in every group, against real database rows and the in-process panel,
// also as a share of the 200 ms loop period; and the IEC 61850 library's
// share of that pass, its model updates replayed without database and panel.
#include <benchmark/benchmark.h>

#include "bench_update_replay.h"
#include "largest_room.h"

namespace {

void BM_UpdatePassLargest(benchmark::State& state)
{
    vekbench::LargestRoom room;
    if (!room.Init()) {
        state.SkipWithError("database tables");
        return;
    }
    double cpuMs = 0;
    for (auto _ : state) {
        double t0 = vekbench::CpuMs(CLOCK_PROCESS_CPUTIME_ID);
        room.w.UpdIed();
        cpuMs += vekbench::CpuMs(CLOCK_PROCESS_CPUTIME_ID) - t0;
        state.PauseTiming();
        room.panel.ClearLog();  // the simulator's frame log only grows
        state.ResumeTiming();
    }
    double perPass = state.iterations() ? cpuMs / static_cast<double>(state.iterations()) : 0;
    state.counters["cpu_ms_per_pass"] = perPass;
    state.counters["share_of_period_pct"] = 100.0 * perPass / vekbench::LOOP_PERIOD_MS;
}

void BM_LibraryPassLargest(benchmark::State& state)
{
    vekbench::LargestRoom room;
    if (!room.Init()) {
        state.SkipWithError("database tables");
        return;
    }
    // The first pass writes every value anew; the ones replayed are the
    // steady passes after it.
    room.w.UpdIed();
    vekbench::StartRecording();
    room.w.UpdIed();
    const std::vector<vekbench::RecordedUpdate> pass = vekbench::StopRecording();
    uint64_t shiftMs = 0;
    for (auto _ : state) {
        shiftMs += static_cast<uint64_t>(vekbench::LOOP_PERIOD_MS);
        vekbench::Replay(room.w.iedServer, pass, shiftMs);
    }
    state.counters["updates_per_pass"] = static_cast<double>(pass.size());
}

}  // namespace

BENCHMARK(BM_UpdatePassLargest)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_LibraryPassLargest)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

BENCHMARK_MAIN();
