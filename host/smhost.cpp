// smhost: runs the driver library on the configured devices. Loads the
// plug-ins from the working directory, opens the current and the history
// database and the channels of the device list, registers the drivers and
// polls every device once per turn until SIGINT or SIGTERM. Between turns it
// runs the commands of its control FIFO (HostCommand.h).
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "DeviceList.h"
#include "HostAlarm.h"
#include "HostCommand.h"
#include "HostControl.h"
#include "HostPlugins.h"
#include "HostTables.h"
#include "ISMBase.h"

namespace {

const char kUsage[] =
    "usage: smhost [-l devices] [-d current.db3] [-H history.db3] [-i interval-ms]\n"
    "              [-c control-fifo]\n"
    "  -l  device list (default devices.lst): one device per line,\n"
    "      sid type name mode channel addr [param1 [param2]] [KEY=VALUE...]\n"
    "      with the keys AddrStr, DetailMode and DetailDev\n"
    "  -d  current database (default tmp/dbDat0.db3)\n"
    "  -H  history database (default tmp/dbHis0.db3)\n"
    "  -i  pause between polling turns in ms (default 1000)\n"
    "  -c  control FIFO (made when missing), one command a line, run between\n"
    "      turns, its result printed:\n"
    "        do SID CMD [DATA [LEN]]   the device's DoFunc(CMD, DATA, LEN);\n"
    "      DATA: - (none), N (an int), x:HEX (bytes), @N (the number as the\n"
    "      pointer), t:TEXT (the rest of the line as a text)\n";

// Values that hold when an option is not given. The strings point to literals or into argv, so
// nothing here is freed.
struct tagOptions {
    const char* list = "devices.lst";
    const char* current = "tmp/dbDat0.db3";
    const char* history = "tmp/dbHis0.db3";
    int intervalMs = 1000;
    const char* control = NULL;
};

// A device and the driver that serves it.
struct tagPolled {
    // A copy owned by this entry. Drivers are handed the address of its item, which stays put
    // because the vector no longer grows once Run has filled it.
    tagHostDevice dev;
    ISMBase* sm;
};

bool ParseOptions(int argc, char** argv, tagOptions* o) {
    int c;
    while ((c = getopt(argc, argv, "l:d:H:i:c:")) != -1) {
        switch (c) {
        case 'l': o->list = optarg; break;
        case 'd': o->current = optarg; break;
        case 'H': o->history = optarg; break;
        case 'c': o->control = optarg; break;
        case 'i': {
            char* end = NULL;
            const long v = strtol(optarg, &end, 10);
            // The whole argument must be a number from 0 to 3600000 (one hour): "500ms" stops at
            // the 'm' and is refused, as is a negative value.
            if (*end != '\0' || v < 0 || v > 3600000) return false;
            o->intervalMs = static_cast<int>(v);
            break;
        }
        default: return false;
        }
    }
    // getopt leaves optind at the first argument that is no option, so a stray word fails the
    // parse.
    return optind == argc;
}

// The folders of a database path, so a fresh board gets its tmp/.
void MakeParentDirs(const char* path) {
    std::string dir(path);
    // Starting at 1 skips the slash of an absolute path. For "tmp/a/x.db3" this makes "tmp", then
    // "tmp/a"; the file name has no slash after it and is left alone. mkdir's result is ignored
    // because an existing folder is the usual case.
    for (size_t i = 1; i < dir.size(); i++) {
        if (dir[i] != '/') continue;
        dir[i] = '\0';
        mkdir(dir.c_str(), 0755);
        dir[i] = '/';
    }
}

IDbBase* OpenDb(IDbManager* manager, const char* path) {
    MakeParentDirs(path);
    IDbBase* db = manager->CreateDb(path, 0);
    if (db == NULL || !db->Connect(0, 0)) {
        printf("[smhost] cannot open database %s\n", path);
        return NULL;
    }
    return db;
}

// One channel per definition; devices on one bus share it.
ISerBase* OpenChannel(ISerManager* manager, std::map<std::string, ISerBase*>* open,
                      const std::string& def) {
    // A device without a channel definition gets NULL with no message and is still polled.
    if (def.empty()) return NULL;
    // Uses find rather than [] because NULL is a valid stored result: a channel that could not be
    // created is remembered too, so further devices on it neither retry nor repeat the message.
    auto it = open->find(def);
    if (it != open->end()) return it->second;
    const int type = def.compare(0, 4, "VEKI") == 0 ? SER_TYPE_DIO : 0;
    ISerBase* ser = manager->CreateSer(def.c_str(), type);
    if (ser != NULL) {
        ser->Open(0);
        ser->SetTimeout(10, 1000);
    }
    if (ser == NULL || !ser->IsOpen())
        printf("[smhost] channel %s does not open; its devices report no data\n", def.c_str());
    (*open)[def] = ser;
    return ser;
}

// SetDb, RegDb and ChkDb in the order the drivers rely on: each driver once,
// then each device.
void RegisterDrivers(std::vector<tagPolled>& polled, IDbBase* cur, IDbBase* his) {
    // Several devices may share one driver object. Devices served by A, A and B give the list A,
    // B, so the per-driver calls below run once for each.
    std::vector<ISMBase*> drivers;
    for (const tagPolled& p : polled) {
        bool seen = false;
        for (ISMBase* sm : drivers) seen = seen || sm == p.sm;
        if (!seen) drivers.push_back(p.sm);
    }
    for (ISMBase* sm : drivers) {
        sm->SetDb(cur, 0);
        sm->SetDb(his, 1);
        sm->RegDb(cur, 0);
    }
    // A loop of its own, so that every driver has finished RegDb before the first ChkDb.
    for (ISMBase* sm : drivers) sm->ChkDb(NULL);
    for (tagPolled& p : polled) {
        // The rows must exist before the driver's check of the device. This one is keyed by the
        // type in the device list, the next call by the driver's own type; where the two differ, a
        // digital-input device gets a device row under each.
        HostDeviceRow(cur, p.dev.item.SID, p.dev.item.Type);
        HostDigitalRows(cur, p.dev.item.SID, p.sm->GetType());
        p.sm->ChkDb(&p.dev.item);
    }
}

// Passes one device through its driver: DoItem hands over the item, DataGet fetches through the
// item's channel and address, and DataUpd gets the outcome. The order matters because a shared
// driver may last have been given another device.
void PollDevice(tagPolled& p, IDbBase* cur, IDbBase* his) {
    tagSMItem& item = p.dev.item;
    p.sm->DoItem(&item, 0);
    const bool ok = p.sm->DataGet(item.pSer, item.Addr, 0) != 0;
    // One int more than the full groups of 32: a DataSize of 32 or 40 gives 2, and 0 still gives
    // 1, so bits is never empty.
    std::vector<int> bits(static_cast<size_t>(p.sm->DataSize() / 32 + 1), 0);
    int flags = 0;
    if (ok && HostAlarmBits(cur, p.sm, item.SID, bits.data(), static_cast<int>(bits.size())) > 0)
        flags |= SM_UPD_ALARM;
    // Called after a failed DataGet as well, then with no flags and NULL instead of the bits, so
    // the driver also learns of a missing reply.
    p.sm->DataUpd(flags, ok ? bits.data() : NULL, NULL, item.SID, his);

    char sql[128];
    // Queried after DataUpd, so the printed line shows the brief as this poll left it.
    snprintf(sql, sizeof sql, "select Brief from tbSMBrief where SID=%d", item.SID);
    printf("[smhost] sid=%d %s type=0x%X %s: %s\n", item.SID, item.Name, item.Type,
           ok ? "ok" : "no reply", cur->QueryStr(sql));
}

// volatile sig_atomic_t is the type a signal handler may portably write while the main flow reads
// it.
volatile sig_atomic_t g_stop = 0;

void OnStop(int) { g_stop = 1; }

// SIGINT and SIGTERM stay blocked except while waiting between turns, so a
// stop lands there and never in the middle of a poll.
void CatchStop(sigset_t* waitMask) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, NULL);
    sigaction(SIGTERM, &sa, NULL);
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    // Stores the mask in force before the block. Both signals are then taken out of that copy, so
    // the wait admits them even if the process was started with them blocked.
    sigprocmask(SIG_BLOCK, &stops, waitMask);
    sigdelset(waitMask, SIGINT);
    sigdelset(waitMask, SIGTERM);
}

// One command line of the control FIFO, its result printed.
void RunCommand(const std::string& line, std::vector<tagPolled>& polled) {
    if (line.find_first_not_of(" \t") == std::string::npos) return;
    tagHostCommand c;
    const std::string why = HostParseCommand(line, &c);
    if (!why.empty()) {
        printf("[smhost] control: %s: %s\n", line.c_str(), why.c_str());
        return;
    }
    // The first device with the sid takes the command; a later duplicate in the list is not
    // reached.
    for (tagPolled& p : polled) {
        if (p.dev.item.SID != c.sid) continue;
        // A shared driver may still be set to the device polled last, so it is given this one
        // before DoFunc acts.
        p.sm->DoItem(&p.dev.item, 0);
        const int result = p.sm->DoFunc(c.cmd, c.Data(), c.len);
        printf("[smhost] do sid=%d cmd=%d: %d\n", c.sid, c.cmd, result);
        return;
    }
    printf("[smhost] control: %s: no device sid=%d\n", line.c_str(), c.sid);
}

// The monotonic clock keeps a turn's length right when the system time is set meanwhile.
long long NowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits ms, running the control FIFO's commands as they come.
void WaitTurn(int ms, const sigset_t* waitMask, CHostControl& control,
              std::vector<tagPolled>& polled) {
    // A fixed end time, so commands do not lengthen the pause: with ms 1000, a command that
    // arrives at 300 and takes 200 leaves 500 to wait.
    const long long end = NowMs() + ms;
    while (!g_stop) {
        const long long left = end - NowMs();
        if (left <= 0) return;
        // Splits the rest into seconds and nanoseconds: 2500 ms becomes 2 s and 500000000 ns.
        struct timespec ts = {static_cast<time_t>(left / 1000),
                              static_cast<long>(left % 1000) * 1000000L};
        fd_set fds;
        FD_ZERO(&fds);
        if (control.Fd() >= 0) FD_SET(control.Fd(), &fds);
        // pselect swaps in waitMask and starts waiting as one step, so a stop arriving just after
        // the g_stop test is not lost. An interrupted wait returns -1 and the loop tests g_stop
        // again. A descriptor of -1 makes the first argument 0, which leaves a plain timed sleep.
        const int ready = pselect(control.Fd() + 1, &fds, NULL, NULL, &ts, waitMask);
        if (ready > 0 && control.Fd() >= 0 && FD_ISSET(control.Fd(), &fds))
            for (const std::string& line : control.TakeLines()) RunCommand(line, polled);
    }
}

int Run(const tagOptions& o, tagHostPlugins& pl, const sigset_t* waitMask) {
    FILE* list = fopen(o.list, "r");
    if (list == NULL) {
        printf("[smhost] cannot read device list %s: %s\n", o.list, strerror(errno));
        return 1;
    }
    std::vector<tagHostDevice> devices;
    HostReadDevices(list, o.list, &devices);
    fclose(list);

    IDbBase* cur = OpenDb(pl.db, o.current);
    IDbBase* his = OpenDb(pl.db, o.history);
    if (cur == NULL || his == NULL) return 1;
    if (HostTablesCreate(cur) != 0) {
        printf("[smhost] cannot create the host tables in %s\n", o.current);
        return 1;
    }
    // The driver manager gets the current database before it is asked for drivers below.
    pl.sm->SetDb(cur, 0);

    std::map<std::string, ISerBase*> channels;
    std::vector<tagPolled> polled;
    for (tagHostDevice& d : devices) {
        // A type without a driver costs only that device; Run gives up only when no device is
        // left.
        ISMBase* sm = pl.sm->GetSM(d.item.Type);
        if (sm == NULL) {
            printf("[smhost] sid=%d: no driver for type 0x%X; device skipped\n", d.item.SID,
                   d.item.Type);
            continue;
        }
        // Set before the copy into polled, since later changes to d would not reach the stored
        // entry.
        d.item.pSer = OpenChannel(pl.ser, &channels, d.channel);
        polled.push_back({d, sm});
    }
    if (polled.empty()) {
        printf("[smhost] no device to poll\n");
        return 1;
    }
    // Must come before the first poll, as it hands the drivers their databases and prepares the
    // rows.
    RegisterDrivers(polled, cur, his);

    CHostControl control;
    if (o.control != NULL && !control.Open(o.control)) {
        printf("[smhost] cannot open control FIFO %s: %s\n", o.control, strerror(errno));
        return 1;
    }
    // g_stop is tested here and inside WaitTurn, so a turn that has begun goes through all devices
    // first.
    while (!g_stop) {
        for (tagPolled& p : polled) PollDevice(p, cur, his);
        WaitTurn(o.intervalMs, waitMask, control, polled);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Line buffering makes each message appear at once even when stdout is a pipe or a file.
    setvbuf(stdout, NULL, _IOLBF, 0);
    tagOptions options;
    if (!ParseOptions(argc, argv, &options)) {
        fputs(kUsage, stderr);
        return 2;
    }
    sigset_t waitMask;
    // Done before the plug-ins load, so threads they start inherit the blocked mask and a stop is
    // left for the main thread's wait.
    CatchStop(&waitMask);

    tagHostPlugins plugins;
    if (!HostPluginsLoad(&plugins)) return 1;
    const int rc = Run(options, plugins, &waitMask);
    // Run has returned by now, so its device entries and control FIFO object are gone before the
    // plug-ins they relied on are released.
    HostPluginsFree(&plugins);
    printf("[smhost] stopped\n");
    return rc;
}
