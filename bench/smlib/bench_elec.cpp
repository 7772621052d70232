// Cost of one power-meter poll and store beyond the time its bytes take on
// the line: a Mode 16 meter (three requests of floats) answers every request
// at once and the map's pauses are skipped; the store writes the row, the
// status text, the daily energy and the history row on SQLite files.
#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

#include "BufHelper.h"
#include "HostAlarm.h"
#include "HostTables.h"
#include "ISerBase.h"
#include "SMClock.h"
#include "SMElec.h"
#include "vektest.h"

namespace {

// Requests of 8 bytes; replies of 18, 24 and 12 registers.
const double kLineBytes = 3 * 8 + (5 + 36) + (5 + 48) + (5 + 24);
const double kLineMs = kLineBytes * 10 * 1000.0 / 9600;

// A meter whose every register holds 230.5 as a single, high word first
// (0x4366 0x8000), answering each read at once.
class InstantMeter : public ISerBase {
public:
    int GetType() override { return 0; }
    const char* GetDef() override { return "bench:9600,n,8,1"; }
    int Open(int) override { return 1; }
    int Close() override { return 0; }
    int IsOpen() override { return 1; }
    int GetFd() override { return -1; }
    int SetTimeout(int, int) override { return 0; }
    int Purge() override { return 0; }
    int Write(const unsigned char* buf, int len) override {
        const int count = CBufHelper::wdFromBuf(buf + 4);
        vektest::Bytes frame = {buf[0], buf[1], static_cast<unsigned char>(2 * count)};
        for (int k = 0; k < count; k++) {
            const bool high = (CBufHelper::wdFromBuf(buf + 2) + k) % 2 == 0;
            frame.push_back(high ? 0x43 : 0x80);
            frame.push_back(high ? 0x66 : 0x00);
        }
        m_reply = vektest::WithModbusCrc(frame);
        return len;
    }
    int Read(unsigned char* buf, int max, int) override {
        const int n = static_cast<int>(m_reply.size()) < max ? static_cast<int>(m_reply.size()) : max;
        memcpy(buf, m_reply.data(), static_cast<size_t>(n));
        m_reply.clear();
        return n;
    }
    int WriteStr(const char*) override { return 0; }

private:
    vektest::Bytes m_reply;
};

void NoSleep(int) {}

struct MeterRoom {
    MeterRoom() {
        HostTablesCreate(fx.db());
        item.SID = 1;
        item.Type = 0x101;
        item.Mode = 16;
        item.Addr = 1;
        item.pSer = &meter;
        HostDeviceRow(fx.db(), item.SID, item.Type);
        elec.SetDb(fx.db(), 0);
        elec.SetDb(fx.his(), 1);
        elec.RegDb(fx.db(), 0);
        elec.ChkDb(nullptr);
        elec.ChkDb(&item);
        SMSetClock(nullptr, NoSleep);
    }
    ~MeterRoom() { SMSetClock(nullptr, nullptr); }

    vektest::SqliteFixture fx;
    InstantMeter meter;
    CSMElec elec;
    tagSMItem item = {};
};

void BM_ElecPollAndStoreOverhead(benchmark::State& state) {
    MeterRoom room;
    std::vector<int> bits(1);
    int ok = 1;
    for (auto _ : state) {
        room.elec.DoItem(&room.item, 0);
        ok &= room.elec.DataGet(room.item.pSer, room.item.Addr, 0);
        HostAlarmBits(room.fx.db(), &room.elec, room.item.SID, bits.data(), 1);
        room.elec.DataUpd(0, bits.data(), nullptr, room.item.SID, room.fx.his());
    }
    if (!ok) state.SkipWithError("the meter's poll failed");
    state.counters["line_ms_9600"] = kLineMs;
}
BENCHMARK(BM_ElecPollAndStoreOverhead)->Unit(benchmark::kMicrosecond);

}  // namespace
