// Reads per second of one float leaf with 1 and 5 clients, and the time to
// browse the largest model completely through paging.
#include "gateway_model.h"
#include "iec61850_server.h"
#include "mms_client.h"
#include "server/ied_server_port.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr const char* kDomain = "ANIEDMONT";

// Holds one model and the server running on it. Port 0 lets the system pick a free port, so port_
// can only be read back once the server has started.
class Server {
public:
    explicit Server(const gwmodel::Shape& shape) : gw_(gwmodel::build(shape))
    {
        server_ = IedServer_create(gw_.model);
        IedServer_start(server_, 0);
        port_ = iec61850::IedServer_localPort(server_);
    }
    ~Server()
    {
        // The server works on the model, so it has to go first; the model is freed once nothing
        // serves it any more.
        IedServer_destroy(server_);
        IedModel_destroy(gw_.model);
    }
    int port() const { return port_; }

private:
    gwmodel::Model gw_;
    IedServer server_;
    int port_;
};

// The static is built on the first call, and only once even when five benchmark threads arrive
// together, so both benchmarks share one server and its port.
Server& largest()
{
    static Server server(gwmodel::largestShape());
    return server;
}

std::unique_ptr<vektest::MmsTestClient> associated(int port)
{
    auto client = std::make_unique<vektest::MmsTestClient>();
    if (!client->connect("127.0.0.1", port) || !client->associate())
        return nullptr;
    return client;
}

void BM_ReadFloatLeaf(benchmark::State& state)
{
    auto client = associated(largest().port());
    if (!client) {
        state.SkipWithError("no association");
        return;
    }
    for (auto _ : state) {
        vektest::MmsReadResult r = client->read(kDomain, "SENV_1_1$MX$EnvTmp$mag$f");
        if (!r.value) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    client->release();
}
// Each benchmark thread runs the whole function and so reads over an association of its own. With
// wall time the item rate is the sum over the threads per real second.
BENCHMARK(BM_ReadFloatLeaf)->Threads(1)->Threads(5)->UseRealTime();

void BM_BrowseLargestModel(benchmark::State& state)
{
    auto client = associated(largest().port());
    if (!client) {
        state.SkipWithError("no association");
        return;
    }
    size_t names = 0;
    int pages = 0;
    for (auto _ : state) {
        std::vector<std::string> list;
        if (!client->getNameList(vektest::MmsTestClient::NameClass::Variables, kDomain, list,
                                 &pages)) {
            state.SkipWithError("browse failed");
            break;
        }
        names = list.size();
    }
    state.counters["names"] = static_cast<double>(names);
    state.counters["pages"] = pages;
    client->release();
}
BENCHMARK(BM_BrowseLargestModel)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
