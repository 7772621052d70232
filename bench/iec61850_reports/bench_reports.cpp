// Reporting on the largest model with 5 clients, each on a block of its
// own over dsMeasure: the latency from an update call to the report's
// arrival (median and 99th percentile), and the reports per second the
// clients receive while update passes run back to back.
#include "gateway_model.h"
#include "iec61850_server.h"
#include "report_client.h"
#include "server/ied_server_port.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kClients = 5;
using Clock = std::chrono::steady_clock;

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// A server on the largest model with one enabled report block per client. The constructor returns
// at the first failed connection or write, which leaves clients_ short, so ready() has to be
// checked before the rest is used.
class Room {
public:
    // BufTm of every block: 50 ms as the gateway builds it, or 0.
    explicit Room(uint32_t bufTm) : gw_(gwmodel::build(gwmodel::largestShape()))
    {
        server_ = IedServer_create(gw_.model);
        IedServer_start(server_, 0);
        const int port = iec61850::IedServer_localPort(server_);
        for (int i = 0; i < kClients; ++i) {
            auto mms = std::make_unique<vektest::MmsTestClient>();
            if (!mms->connect("127.0.0.1", port) || !mms->associate())
                return;
            auto client = std::make_unique<vektest::ReportClient>(std::move(mms));
            // Client i takes block i + 1, since an enabled block belongs to one client: i = 0
            // writes LLN0$RP$urcbMeasure01$BufTm and then RptEna of the same block. BufTm goes
            // first because an enabled block refuses changes to its settings. A result of -1
            // counts as success here.
            const std::string rcb = "LLN0$RP$urcbMeasure0" + std::to_string(i + 1) + "$";
            if (client->write(rcb + "BufTm", *MmsValue::newUnsigned(bufTm)) != -1 ||
                client->write(rcb + "RptEna", *MmsValue::newBoolean(true)) != -1)
                return;
            clients_.push_back(std::move(client));
        }
        envTmp_ = attribute("SENV_1_1", "EnvTmp.mag.f");
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) {
                const std::string ln = "SENV_" + std::to_string(i) + "_" + std::to_string(j);
                measures_.push_back(attribute(ln.c_str(), "EnvTmp.mag.f"));
                measures_.push_back(attribute(ln.c_str(), "EnvHum.mag.f"));
            }
    }
    ~Room()
    {
        // Members would be destroyed only after this body, so the clients are dropped by hand
        // while the server still runs, and the model goes last.
        clients_.clear();
        IedServer_destroy(server_);
        IedModel_destroy(gw_.model);
    }

    bool ready() const { return clients_.size() == kClients && envTmp_; }
    IedServer server() const { return server_; }
    std::vector<std::unique_ptr<vektest::ReportClient>>& clients() { return clients_; }
    DataAttribute* envTmp() const { return envTmp_; }
    const std::vector<DataAttribute*>& measures() const { return measures_; }

private:
    DataAttribute* attribute(const char* ln, const char* path) const
    {
        auto* node = ModelNode_getChild(reinterpret_cast<ModelNode*>(gw_.device), ln);
        return node ? reinterpret_cast<DataAttribute*>(ModelNode_getChild(node, path)) : nullptr;
    }

    gwmodel::Model gw_;
    IedServer server_;
    std::vector<std::unique_ptr<vektest::ReportClient>> clients_;
    DataAttribute* envTmp_ = nullptr;
    std::vector<DataAttribute*> measures_;
};

// The values run parallel to includedMembers(), so data set position 0 is found by its index k and
// then followed two levels down to the float. Without that member the result is -1, which never
// equals a sent value, as those count up from 1.
float envTmpOf(const vektest::ReceivedReport& r)
{
    const auto members = r.includedMembers();
    for (size_t k = 0; k < members.size(); ++k)
        if (members[k] == 0)
            return r.values[k]->element(0)->element(0)->getFloat();
    return -1.0f;
}

// Takes the samples by value, so sorting leaves the caller's order alone. The index is p times the
// count, rounded down: five samples give index 2 for p = 0.5 and 4 for p = 0.99. The cap keeps p =
// 1 inside the vector.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// One update of EnvTmp per iteration; every client's arrival is a sample.
void BM_UpdateToReportLatency(benchmark::State& state)
{
    Room room(uint32_t(state.range(0)));
    if (!room.ready()) {
        state.SkipWithError("no room");
        return;
    }
    std::vector<double> samplesMs;
    float value = 0;
    for (auto _ : state) {
        // A new value each time lets a reader tell this update's report from a late one of an
        // earlier iteration.
        value += 1.0f;
        // Readers wait in their receive before the update is made.
        std::atomic<int> ready{0};
        std::atomic<int64_t> t0{0};
        // Each reader writes only its own slot and is joined before the slots are read, so they
        // need no lock. A slot left at -1 means the value was not seen and yields no sample.
        std::vector<double> arrivals(kClients, -1);
        std::vector<std::thread> readers;
        for (int i = 0; i < kClients; ++i)
            readers.emplace_back([&, i] {
                vektest::ReceivedReport r;
                ready++;
                while (room.clients()[i]->nextReport(r, 2000))
                    if (envTmpOf(r) == value) {
                        arrivals[i] = double(nowNs() - t0.load()) / 1e6;
                        return;
                    }
            });
        while (ready < kClients)
            std::this_thread::yield();
        // A reader raises ready just before it enters the receive, so this pause gives the last
        // one time to get there.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Taken before the lock, so any wait for the data model counts as latency.
        t0 = nowNs();
        IedServer_lockDataModel(room.server());
        IedServer_updateFloatAttributeValue(room.server(), room.envTmp(), value);
        IedServer_unlockDataModel(room.server());
        for (auto& t : readers)
            t.join();
        for (double a : arrivals)
            if (a >= 0)
                samplesMs.push_back(a);
    }
    state.counters["median_ms"] = percentile(samplesMs, 0.5);
    state.counters["p99_ms"] = percentile(samplesMs, 0.99);
    state.counters["samples"] = double(samplesMs.size());
}
BENCHMARK(BM_UpdateToReportLatency)->Arg(50)->Arg(0)->Iterations(200)->UseRealTime();

// Update passes of every Env value back to back for the benchmark's time;
// the counter is what the five clients receive per second together.
void BM_ReportsPerSecondFiveClients(benchmark::State& state)
{
    Room room(uint32_t(state.range(0)));
    if (!room.ready()) {
        state.SkipWithError("no room");
        return;
    }
    std::atomic<bool> stop{false};
    std::atomic<long> received{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < kClients; ++i)
        readers.emplace_back([&, i] {
            vektest::ReceivedReport r;
            // The 200 ms limit on each receive lets a reader with no traffic still notice stop.
            while (!stop)
                if (room.clients()[i]->nextReport(r, 200))
                    received++;
        });
    long passes = 0;
    float value = 0;
    const auto t0 = Clock::now();
    for (auto _ : state) {
        value += 1.0f;
        IedServer_lockDataModel(room.server());
        for (DataAttribute* da : room.measures())
            IedServer_updateFloatAttributeValue(room.server(), da, value);
        IedServer_unlockDataModel(room.server());
        ++passes;
        // The gateway's pass comes every 200 ms; here one per millisecond.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The time is fixed before the pause below, so that pause does not lower the rates; its 300 ms
    // let reports still held back by a 50 ms BufTm arrive and be counted.
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    for (auto& t : readers)
        t.join();
    state.counters["reports_per_s"] = double(received) / seconds;
    state.counters["passes_per_s"] = double(passes) / seconds;
}
// The passes mostly sleep, so the minimum of three seconds is measured in wall time; by CPU time
// the run would last far longer.
BENCHMARK(BM_ReportsPerSecondFiveClients)->Arg(50)->Arg(0)->MinTime(3.0)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
