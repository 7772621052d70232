// CPU time of one update pass at the largest configuration while five MMS
// clients hold all fourteen report control blocks, as a share of the 200 ms
// loop period.
//
// A block belongs to the one association that enabled it, so "five clients
// on all fourteen blocks" means the fourteen spread over five associations
// (three, three, three, three, two), every block enabled and reporting.
// The clients run in a child process so that decoding their reports is not
// counted as the gateway's work. The pass itself only queues triggers; the
// reports are built when the 50 ms buffer time ends and sent by the
// associations' threads, so the gateway's share is its whole process CPU
// time over one period that holds one pass. The library's share is the
// same measure of only the pass's model updates, replayed.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_update_replay.h"
#include "largest_room.h"
#include "mms_client.h"

namespace {

const char DOMAIN_NAME[] = "ANIEDMONT";
const int CLIENTS = 5;
const char* const REPORT_BLOCKS[] = {
    "urcbMeasure01", "urcbMeasure02", "urcbMeasure03", "urcbMeasure04", "urcbMeasure05",
    "urcbMeasure06", "urcbMeasure07", "urcbMeasure08", "brcbState01",   "brcbState02",
    "brcbState03",   "brcbState04",   "brcbState05",   "brcbState06",
};
const int SERVER_WAIT_MS = 60000;

std::unique_ptr<vektest::MmsTestClient> Associate(int port)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(SERVER_WAIT_MS);
    while (std::chrono::steady_clock::now() < until) {
        auto c = std::make_unique<vektest::MmsTestClient>();
        if (c->connect("127.0.0.1", port) && c->associate()) return c;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

// The child: associates, enables block i on client i % 5, says so on ready,
// then takes report PDUs (segments count one each) until stop closes; the
// number taken goes back on ready.
int RunClients(int port, int readyFd, int stopFd)
{
    std::vector<std::unique_ptr<vektest::MmsTestClient>> clients;
    for (int i = 0; i < CLIENTS; i++) {
        clients.push_back(Associate(port));
        if (!clients.back()) return 1;
    }
    int block = 0;
    for (const char* rcb : REPORT_BLOCKS) {
        std::string item = std::string("LLN0$RP$") + rcb + "$RptEna";
        if (clients[block++ % CLIENTS]->write(DOMAIN_NAME, item, *MmsValue::newBoolean(true)) != -1) return 1;
    }
    char ok = 1;
    if (write(readyFd, &ok, 1) != 1) return 1;

    uint32_t reports = 0;
    std::vector<pollfd> fds(CLIENTS + 1);
    for (int i = 0; i < CLIENTS; i++) fds[i] = {clients[i]->fd(), POLLIN, 0};
    fds[CLIENTS] = {stopFd, POLLIN, 0};
    std::vector<uint8_t> pdu;
    for (;;) {
        if (poll(fds.data(), fds.size(), -1) < 0) return 1;
        if (fds[CLIENTS].revents) break;
        for (int i = 0; i < CLIENTS; i++) {
            if (!fds[i].revents) continue;
            if (!clients[i]->receiveUnconfirmed(pdu, 5000)) return 1;
            reports++;
        }
    }
    for (auto& c : clients) c->release();
    return write(readyFd, &reports, sizeof reports) == sizeof reports ? 0 : 1;
}

bool Serve(vekbench::LargestRoom& room, int port)
{
    room.w.IedSetPort(port);
    room.w.IedStart();
    return room.w.IedIsOk();
}

bool WaitReadable(int fd, int timeoutMs)
{
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1;
}

// One pass per period: the gateway's whole pass, or only its model updates
// replayed with the time stamps moving on as the gateway's do.
void MeasureFiveClients(benchmark::State& state, bool replayOnly)
{
    int port = vektest::FreePort();
    int ready[2], stop[2];
    if (port < 0 || pipe(ready) != 0 || pipe(stop) != 0) {
        state.SkipWithError("port or pipes");
        return;
    }
    // Fork before the server starts any thread.
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        close(stop[1]);
        _exit(RunClients(port, ready[1], stop[0]));
    }
    close(ready[1]);
    close(stop[0]);

    double threadMs = 0, processMs = 0;
    uint32_t reports = 0;
    int warmUps = 1;
    {
        vekbench::LargestRoom room;
        char ok = 0;
        if (!room.Init()) {
            state.SkipWithError("database tables");
        } else if (!Serve(room, port)) {
            state.SkipWithError("server start");
        } else if (!WaitReadable(ready[0], SERVER_WAIT_MS) || read(ready[0], &ok, 1) != 1) {
            state.SkipWithError("clients did not enable the blocks");
        } else {
            const auto period = std::chrono::milliseconds(static_cast<int>(vekbench::LOOP_PERIOD_MS));
            // The first pass writes every value anew (data change); the ones
            // measured are the steady data updates.
            room.w.UpdIed();
            std::this_thread::sleep_for(period);
            std::function<void()> pass = [&] { room.w.UpdIed(); };
            std::vector<vekbench::RecordedUpdate> recorded;
            uint64_t shiftMs = 0;
            if (replayOnly) {
                vekbench::StartRecording();
                room.w.UpdIed();
                recorded = vekbench::StopRecording();
                std::this_thread::sleep_for(period);
                warmUps++;
                pass = [&] {
                    shiftMs += static_cast<uint64_t>(vekbench::LOOP_PERIOD_MS);
                    vekbench::Replay(room.w.iedServer, recorded, shiftMs);
                };
            }
            for (auto _ : state) {
                auto start = std::chrono::steady_clock::now();
                double p0 = vekbench::CpuMs(CLOCK_PROCESS_CPUTIME_ID);
                double t0 = vekbench::CpuMs(CLOCK_THREAD_CPUTIME_ID);
                pass();
                threadMs += vekbench::CpuMs(CLOCK_THREAD_CPUTIME_ID) - t0;
                std::this_thread::sleep_until(start + period);
                processMs += vekbench::CpuMs(CLOCK_PROCESS_CPUTIME_ID) - p0;
                state.PauseTiming();
                room.panel.ClearLog();  // the simulator's frame log only grows
                state.ResumeTiming();
            }
        }
        close(stop[1]);
        if (WaitReadable(ready[0], SERVER_WAIT_MS) && read(ready[0], &reports, sizeof reports) != sizeof reports)
            reports = 0;
    }
    close(ready[0]);
    int status = 0;
    waitpid(child, &status, 0);

    double n = state.iterations() ? static_cast<double>(state.iterations()) : 1;
    state.counters["pass_thread_cpu_ms"] = threadMs / n;
    state.counters["period_cpu_ms"] = processMs / n;
    state.counters["share_of_period_pct"] = 100.0 * processMs / n / vekbench::LOOP_PERIOD_MS;
    state.counters["report_pdus_per_period"] = reports / (n + warmUps);
}

void BM_UpdatePassLargestFiveClients(benchmark::State& state) { MeasureFiveClients(state, false); }

void BM_LibraryPassLargestFiveClients(benchmark::State& state) { MeasureFiveClients(state, true); }

}  // namespace

// Each iteration lasts one period; the count is fixed because the measured
// CPU time is far less than the wall time.
BENCHMARK(BM_UpdatePassLargestFiveClients)->Unit(benchmark::kMillisecond)->Iterations(15)->MeasureProcessCPUTime();
BENCHMARK(BM_LibraryPassLargestFiveClients)->Unit(benchmark::kMillisecond)->Iterations(15)->MeasureProcessCPUTime();

BENCHMARK_MAIN();
