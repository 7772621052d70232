// Shared pieces of the feeder-driver tests: device records, scripted polls
// on a FakeSer, and a database fixture that registers a driver the way smhost
// does (SetDb, RegDb, ChkDb, one device row) before each test.
#ifndef VEK_TEST_FEEDER_FIXTURE_H
#define VEK_TEST_FEEDER_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "SMBase0.h"
#include "fake_clock.h"
#include "host_db.h"
#include "vektest.h"

namespace feeders {

inline tagSMItem Item(int sid, int type, int mode = 0, int addr = 1) {
    tagSMItem item = {};
    item.SID = sid;
    item.Type = type;
    item.Mode = mode;
    item.Port = 2;
    item.Addr = addr;
    return item;
}

// A frame given in hex with its CRC appended, as hex.
inline std::string Crc(const std::string& hex) { return vektest::Hex(vektest::WithModbusCrc(hex)); }

// The read request to slave 1 for count registers (or coils) from reg, as hex.
inline std::string Req(int fc, int reg, int count) {
    char hex[64];
    snprintf(hex, sizeof hex, "01 %02X %02X %02X %02X %02X", fc, reg >> 8, reg & 0xFF, count >> 8,
             count & 0xFF);
    return Crc(hex);
}

// (request, reply) in hex; the reply "" is silence.
using Exchange = std::pair<std::string, std::string>;

// Runs one DataGet against the scripted exchanges; every request must come
// in order, and nothing beyond them.
inline int Poll(ISMBase& sm, const std::vector<Exchange>& script, int wait = 0, int addr = 1,
                vektest::FakeSer* record = nullptr) {
    vektest::FakeSer local;
    vektest::FakeSer& ser = record != nullptr ? *record : local;
    for (const Exchange& e : script) ser.expect(e.first, e.second);
    const int r = sm.DataGet(&ser, addr, wait);
    EXPECT_EQ(0u, ser.pending()) << "requests not sent";
    return r;
}

// Columns of one result row joined with '|'.
inline std::string Joined(const vektest::Rows& rows) {
    if (rows.size() != 1) return "<" + std::to_string(rows.size()) + " rows>";
    std::string s;
    for (size_t i = 0; i < rows[0].size(); i++) s += (i ? "|" : "") + rows[0][i];
    return s;
}

// Expected rows written in UTF-8, as the database holds them (GBK).
inline vektest::Rows GbkRows(vektest::Rows rows) {
    for (auto& row : rows)
        for (auto& cell : row) cell = vektest::Gbk(cell);
    return rows;
}

// The columns of tbSMDef that a driver's default rows fill, by field.
const char kDefCols[] =
    "select Type,SID,Fld,Name,Grp,Note,Flag,Scale,ChkKind,MinVal,MinNote,MaxVal,MaxNote,Res,"
    "ANote from tbSMDef order by Fld";

// A database set up for one driver and one device (SID sid, its own type).
template <class Driver>
class DriverDb : public HostDb {
protected:
    DriverDb(int sid, int type, int mode = 0) : item(Item(sid, type, mode)) {}

    void SetUp() override {
        HostDb::SetUp();
        sm.SetDb(fx.db(), 0);
        sm.SetDb(fx.his(), 1);
        sm.RegDb(fx.db(), 0);
        ASSERT_EQ(1, sm.ChkDb(nullptr));
        ASSERT_EQ(0, HostDeviceRow(fx.db(), item.SID, item.Type));
        ASSERT_EQ(1, sm.ChkDb(&item));
        sm.DoItem(&item, 0);
    }

    std::string Row(const std::string& cols, const std::string& table) {
        return Joined(fx.dbRows("select " + cols + " from " + table +
                                " where SID=" + std::to_string(item.SID)));
    }
    std::string LastHis(const std::string& cols, const std::string& table) {
        return Joined(fx.hisRows("select " + cols + " from " + table +
                                 " order by DID desc limit 1"));
    }
    std::string Brief() {
        return fx.dbStr("select Brief from tbSMBrief where SID=" + std::to_string(item.SID));
    }
    std::string SubSysState() {
        return fx.dbStr("select State from tbSubSysDetail where sid=" + std::to_string(item.SID));
    }

    FakeClock clock;
    Driver sm;
    tagSMItem item;
};

}  // namespace feeders

#endif
