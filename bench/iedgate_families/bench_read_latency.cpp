// Latency of an MMS read while update passes run at the largest
// configuration with the touch panel on a 9600-baud line: the p99 is what a
// control system waits at worst, save for one read in a hundred.
//
// The panel is the simulator on a pty, opened through the real channel
// plug-in. A pty takes bytes as fast as they come, so the channel is paced:
// each write lasts as long as its bytes take at 9600 baud (10 bits a byte).
// That is a real line in the steady state of the largest room, whose output
// buffer never empties because every turn brings about 2.5 s of frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "largest_room.h"
#include "mms_client.h"
#include "panel_pty.h"

namespace {

const char DOMAIN_NAME[] = "ANIEDMONT";
const char READ_ITEM[] = "SENV_4_4$MX$EnvTmp$mag$f";
const int LINE_BAUD = 9600;
const int BITS_PER_BYTE = 10;  // start, 8 data, stop
const auto READ_INTERVAL = std::chrono::milliseconds(10);
const auto RUN_TIME = std::chrono::seconds(15);

using Clock = std::chrono::steady_clock;

// A channel whose writes last as long as the line needs to send the bytes.
class PacedSer : public ISerBase {
public:
    explicit PacedSer(ISerBase* line) : m_line(line) {}
    int GetType() override { return m_line->GetType(); }
    const char* GetDef() override { return m_line->GetDef(); }
    int Open(int flags) override { return m_line->Open(flags); }
    int Close() override { return m_line->Close(); }
    int IsOpen() override { return m_line->IsOpen(); }
    int GetFd() override { return m_line->GetFd(); }
    int SetTimeout(int gapMs, int waitMs) override { return m_line->SetTimeout(gapMs, waitMs); }
    int Purge() override { return m_line->Purge(); }
    int Read(unsigned char* buf, int max, int wait) override { return m_line->Read(buf, max, wait); }
    int Write(const unsigned char* buf, int len) override
    {
        int n = m_line->Write(buf, len);
        if (n > 0) {
            m_free = std::max(m_free, Clock::now()) +
                     std::chrono::microseconds(1000000LL * BITS_PER_BYTE * n / LINE_BAUD);
            std::this_thread::sleep_until(m_free);
        }
        return n;
    }
    int WriteStr(const char* text) override
    {
        return Write(reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
    }

private:
    ISerBase* m_line;
    Clock::time_point m_free{};  // when the line has sent everything so far
};

double Percentile(std::vector<double>& v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

void BM_ReadLatencyDuringPasses(benchmark::State& state)
{
    vektest::TempDir dir;
    vekpanel::PanelEngine engine;
    vekpanel::PanelPty pty(engine);
    std::string err;
    std::string link = dir.file("panel");
    if (!pty.Start(link, &err)) {
        state.SkipWithError(("panel pty: " + err).c_str());
        return;
    }
    vektest::ScopedEnv map("VEKSER_MAP", "ttySP4=" + link);
    vektest::SerPlugin serPlugin;
    ISerBase* line = serPlugin.open("ttySP4:9600,n,8,1");
    if (!line) {
        state.SkipWithError("panel channel");
        return;
    }
    PacedSer paced(line);

    vekbench::LargestRoom room;
    int port = vektest::FreePort();
    if (!room.Init()) {
        state.SkipWithError("database tables");
        return;
    }
    room.w.m_aSer = &paced;
    room.w.IedSetPort(port);
    room.w.IedStart();
    vektest::MmsTestClient client;
    if (!room.w.IedIsOk() || !client.connect("127.0.0.1", port) || !client.associate()) {
        state.SkipWithError("server or client");
        return;
    }

    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    std::vector<double> latencies;
    int failures = 0;
    for (auto _ : state) {
        // The main loop of the gateway as far as the pass goes.
        std::thread loop([&] {
            while (!stop) {
                room.w.UpdIed();
                passes++;
                std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(vekbench::LOOP_PERIOD_MS)));
            }
        });
        auto end = Clock::now() + RUN_TIME;
        while (Clock::now() < end) {
            auto t0 = Clock::now();
            vektest::MmsReadResult r = client.read(DOMAIN_NAME, READ_ITEM);
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            if (!r.value) failures++;
            std::this_thread::sleep_until(t0 + READ_INTERVAL);
        }
        stop = true;
        loop.join();
    }
    client.release();
    room.w.m_aSer = nullptr;

    state.counters["reads"] = static_cast<double>(latencies.size());
    state.counters["failed_reads"] = failures;
    state.counters["passes"] = passes.load();
    state.counters["read_p50_ms"] = Percentile(latencies, 0.50);
    state.counters["read_p99_ms"] = Percentile(latencies, 0.99);
    state.counters["read_max_ms"] = latencies.empty() ? 0 : latencies.back();
}

}  // namespace

BENCHMARK(BM_ReadLatencyDuringPasses)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
