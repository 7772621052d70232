// Cost of storing one reading (DataUpd: tbSubSysDetail, row, tbSMBrief and
// history statements on SQLite files), and of one whole poll cycle beyond the
// time its bytes take on the line: the channel answers at once and the
// driver's protocol pause is skipped, so what is left is our own overhead.
#include <benchmark/benchmark.h>

#include <vector>

#include "HostAlarm.h"
#include "HostTables.h"
#include "ISerBase.h"
#include "SMClock.h"
#include "SMEnvir.h"
#include "vektest.h"

namespace {

// 8-byte request and 9-byte reply at 9600 baud, 10 bits a byte.
const double kLineMs = (8 + 9) * 10 * 1000.0 / 9600;

// A channel whose sensor answers every request at once.
class InstantSensor : public ISerBase {
public:
    InstantSensor() : m_reply(vektest::WithModbusCrc("01 03 04 02 26 00 FA")) {}
    int GetType() override { return 0; }
    const char* GetDef() override { return "bench:9600,n,8,1"; }
    int Open(int) override { return 1; }
    int Close() override { return 0; }
    int IsOpen() override { return 1; }
    int GetFd() override { return -1; }
    int SetTimeout(int, int) override { return 0; }
    int Purge() override { return 0; }
    int Read(unsigned char* buf, int max, int) override {
        const int n = static_cast<int>(m_reply.size()) < max ? static_cast<int>(m_reply.size()) : max;
        std::copy(m_reply.begin(), m_reply.begin() + n, buf);
        return n;
    }
    int Write(const unsigned char*, int len) override { return len; }
    int WriteStr(const char*) override { return 0; }

private:
    vektest::Bytes m_reply;
};

void NoSleep(int) {}

// A registered sensor on fresh databases with the host tables.
struct Room {
    Room() {
        HostTablesCreate(fx.db());
        item.SID = 1;
        item.Type = 0x501;
        item.Addr = 1;
        item.pSer = &sensor;
        HostDeviceRow(fx.db(), item.SID, item.Type);
        envir.SetDb(fx.db(), 0);
        envir.SetDb(fx.his(), 1);
        envir.RegDb(fx.db(), 0);
        envir.ChkDb(nullptr);
        envir.ChkDb(&item);
        envir.DoItem(&item, 0);
        SMSetClock(nullptr, NoSleep);
    }
    ~Room() { SMSetClock(nullptr, nullptr); }

    vektest::SqliteFixture fx;
    InstantSensor sensor;
    CSMEnvir envir;
    tagSMItem item = {};
};

void BM_EnvirDataUpd(benchmark::State& state) {
    Room room;
    room.envir.DataGet(&room.sensor, 1, 0);
    int bits[1] = {0};
    for (auto _ : state)
        benchmark::DoNotOptimize(room.envir.DataUpd(0, bits, nullptr, 1, room.fx.his()));
}
BENCHMARK(BM_EnvirDataUpd)->Unit(benchmark::kMicrosecond);

void BM_EnvirPollCycleOverhead(benchmark::State& state) {
    Room room;
    std::vector<int> bits(1);
    for (auto _ : state) {
        room.envir.DoItem(&room.item, 0);
        const int ok = room.envir.DataGet(room.item.pSer, room.item.Addr, 0);
        HostAlarmBits(room.fx.db(), &room.envir, room.item.SID, bits.data(), 1);
        room.envir.DataUpd(0, ok ? bits.data() : nullptr, nullptr, room.item.SID, room.fx.his());
    }
    state.counters["line_ms_9600"] = kLineMs;
}
BENCHMARK(BM_EnvirPollCycleOverhead)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
