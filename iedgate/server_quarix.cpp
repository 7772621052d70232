// iedgate: serves the room over IEC 61850 and drives the touch panel.
// Usage: iedgate [TCP port]   (default 102)
#include <csignal>
#include <cstdio>

#include "InstanceLock.h"
#include "SvrWrapper.h"
#include "hal_thread.h"

namespace {

const int LOOP_SLEEP_MS = 200;
const int CFG_SAVED = 2;  // OnSer: the configuration was saved and reloaded
const int PORT_MAX = 65535;

// The port of the command line. A text that is not decimal digits only
// ("80x", " 80") names no port: -1, which the server start refuses.
int PortOf(const char* text)
{
    if (!*text) return -1;
    int port = 0;
    for (const char* p = text; *p; p++) {
        if (*p < '0' || *p > '9') return -1;
        port = port * 10 + (*p - '0');
        if (port > PORT_MAX) return -1;
    }
    return port;
}

}  // namespace

volatile sig_atomic_t running = 0;

void sigint_handler(int) { running = 0; }

// The main loop; false when the server did not come back after a rebuild.
static bool RunLoop(CSvrWrapper& svr)
{
    while (running) {
        if (svr.OnSer() == CFG_SAVED) {
            svr.IedClose();
            svr.IedFree();
            svr.IedInit();
            svr.IedStart();
            if (!svr.IedIsOk()) return false;
        }
        svr.UpdSer();
        svr.UpdIed();
        Thread_sleep(LOOP_SLEEP_MS);
    }
    return true;
}

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!runSingleInstance()) {
        std::puts("exit -3 !is already running");
        return -3;
    }
    CSvrWrapper svr;
    _svrMain = &svr;
    if (argc > 1) svr.IedSetPort(PortOf(argv[1]));
    svr.Init();
    if (!svr.IsOk()) {
        std::puts("exit -1 !IsOk");
        return -1;
    }
    svr.IedInit();
    svr.IedStart();
    if (!svr.IedIsOk()) {
        std::puts("exit -2 !IedIsOk");
        return -2;
    }
    running = 1;
    std::signal(SIGINT, sigint_handler);
    if (!RunLoop(svr)) {
        std::puts("exit -2 !IedIsOk");
        return -2;
    }
    svr.IedClose();
    svr.IedFree();
    std::puts("exit 0");
    return 0;
}
