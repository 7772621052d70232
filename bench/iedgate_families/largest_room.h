// The gateway at its largest configuration for the benchmarks: every device
// present, four of each kind in every group, real database rows and the
// in-process panel.
#ifndef VEK_BENCH_LARGEST_ROOM_H
#define VEK_BENCH_LARGEST_ROOM_H

#include <cstring>
#include <ctime>

#include "SvrWrapper.h"
#include "family_tables.h"
#include "panel_engine.h"
#include "panel_ser.h"
#include "vektest.h"

namespace vekbench {

const double LOOP_PERIOD_MS = 200.0;

inline double CpuMs(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct LargestRoom {
    vektest::SqliteFixture fx;
    vekpanel::PanelEngine panel;
    vekpanel::PanelSer panelSer{panel};
    vektest::FakeSer dio{"VEKI1:", 0x800000};
    CSvrWrapper w;

    // False when the tables could not be filled.
    bool Init()
    {
        if (!vekfam::CreateFamilyTables(fx.db()) || !vekfam::InsertSampleRows(fx.db(), 16)) return false;
        w.m_pDb = fx.db();
        w.m_aSer = &panelSer;
        w.m_aDio = &dio;
        for (int kind = 0; kind < 7; kind++)
            for (int i = 0; i < 16; i++) w.m_aCfgM[16 * kind + i] = 0x07;
        std::memset(w.m_aCfgC, 4, sizeof w.m_aCfgC);
        w.IedInit();
        return true;
    }
    ~LargestRoom()
    {
        w.IedClose();
        w.IedFree();
        w.m_pDb = nullptr;
    }
};

}  // namespace vekbench

#endif
