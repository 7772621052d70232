// CPU time of one update pass with every device present and four of each
// kind in every group, against real database rows and the in-process panel,
// also as a share of the 200 ms loop period.
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <string>

#include "SvrWrapper.h"
#include "family_tables.h"
#include "panel_engine.h"
#include "panel_ser.h"
#include "vektest.h"

namespace {

const double LOOP_PERIOD_MS = 200.0;

double ProcessCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void BM_UpdatePassLargest(benchmark::State& state)
{
    vektest::SqliteFixture fx;
    if (!vekfam::CreateFamilyTables(fx.db()) || !vekfam::InsertSampleRows(fx.db(), 16)) {
        state.SkipWithError("database tables");
        return;
    }
    vekpanel::PanelEngine panel;
    vekpanel::PanelSer panelSer(panel);
    vektest::FakeSer dio("VEKI1:", 0x800000);
    CSvrWrapper w;
    w.m_pDb = fx.db();
    w.m_aSer = &panelSer;
    w.m_aDio = &dio;
    for (int kind = 0; kind < 7; kind++)
        for (int i = 0; i < 16; i++) w.m_aCfgM[16 * kind + i] = 0x07;
    std::memset(w.m_aCfgC, 4, sizeof w.m_aCfgC);
    w.IedInit();

    double cpuMs = 0;
    for (auto _ : state) {
        double t0 = ProcessCpuMs();
        w.UpdIed();
        cpuMs += ProcessCpuMs() - t0;
        state.PauseTiming();
        panel.ClearLog();  // the simulator's frame log only grows
        state.ResumeTiming();
    }
    double perPass = state.iterations() ? cpuMs / static_cast<double>(state.iterations()) : 0;
    state.counters["cpu_ms_per_pass"] = perPass;
    state.counters["share_of_period_pct"] = 100.0 * perPass / LOOP_PERIOD_MS;
    w.IedFree();
    w.m_pDb = nullptr;
}

}  // namespace

BENCHMARK(BM_UpdatePassLargest)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

BENCHMARK_MAIN();
