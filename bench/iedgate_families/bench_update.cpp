// CPU time of one update pass with every device present and four of each
// kind in every group, against real database rows and the in-process panel,
// also as a share of the 200 ms loop period.
#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK(BM_UpdatePassLargest)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

BENCHMARK_MAIN();
