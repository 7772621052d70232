/*
 * Runs a set of drivers cut off from the board, outside tools and real time. FuzzRigMake installs
 * its substitutes first, then opens two in-memory databases and sets up one device for each driver
 * it gets; FuzzRigPoll drives one of them, and FuzzRigTrimHistory is called between polls to empty
 * what they stored. The substitutes live in process-wide variables and hooks, so only one rig can
 * be in use at a time, and FuzzRigFree clears them.
 */
#include "fuzz_rig.h"

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "HostTables.h"
#include "IDbBase.h"
#include "SMCameraFiles.h"
#include "SMClasses.h"
#include "SMClock.h"
#include "SMGpio.h"
#include "SMIoctl.h"
#include "SMManager_qrix.h"
#include "SMProcess.h"

extern "C" IDbManager* GetDbManager();
extern "C" void FreeDbManager();

namespace {

void NoSleep(int) {}
// Time stands still: two readings never differ, so a measured interval is 0.
long long NoTick() { return 0; }

// The GPIO device of the rig: a file of the emulation with every input idle,
// so no driver reaches the board's device; ioctl only records.
std::string g_gpioFile;

void FakeBoard() {
    // mkstemp writes the final name over the X characters, so this has to be a writable array.
    char path[] = "/tmp/fuzz_gpio_XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) {
        const unsigned short idle[2] = {0xFFFF, 0xFFFF};
        if (write(fd, idle, sizeof idle) != static_cast<ssize_t>(sizeof idle)) unlink(path);
        close(fd);
        g_gpioFile = path;
    }
    SMSetGpio(fd >= 0 ? path : "/nonexistent/gpio", SMGpioFileRead);
    SMIoctlClear(0);
    SMSetIoctl(SMIoctlRecord);
}

// No tool starts: what a probe's tool prints is the line's next reply.
ISerBase* g_toolPort = nullptr;

int ToolFromLine(const char* const*, char* out, int max) {
    // One byte of out is held back for the terminator, and a max of 1 or less reads nothing.
    const int n = g_toolPort != nullptr && max > 1 ? g_toolPort->Read(
                                                         reinterpret_cast<unsigned char*>(out), max - 1, 0)
                                                   : 0;
    out[n > 0 ? n : 0] = '\0';
    return n > 0 ? n : 0;
}

// Pictures go to a folder of the rig's own, emptied with the history.
std::string g_cameraDir;

void EmptyCameraDir() {
    DIR* d = g_cameraDir.empty() ? nullptr : opendir(g_cameraDir.c_str());
    if (d == nullptr) return;
    // The dot test passes over "." and "..", and any hidden file with them.
    while (struct dirent* e = readdir(d))
        if (e->d_name[0] != '.') unlink((g_cameraDir + "/" + e->d_name).c_str());
    closedir(d);
}

void FakeOutside(ISerBase* port) {
    g_toolPort = port;
    SMSetToolRunner(ToolFromLine);
    char dir[] = "/tmp/fuzz_cam_XXXXXX";
    // An empty g_cameraDir stands for "no folder", which EmptyCameraDir and RealOutside test
    // before touching the disk.
    g_cameraDir = mkdtemp(dir) != nullptr ? dir : "";
    // Without a folder of its own no picture can be written at all.
    SMSetCameraDir(!g_cameraDir.empty() ? g_cameraDir.c_str() : "/nonexistent/camera");
}

void RealOutside() {
    // rmdir removes only an empty folder, so the pictures go first, while g_cameraDir still holds
    // the path.
    EmptyCameraDir();
    if (!g_cameraDir.empty()) rmdir(g_cameraDir.c_str());
    g_cameraDir.clear();
    SMSetCameraDir(nullptr);
    SMSetToolRunner(nullptr);
    g_toolPort = nullptr;
}

void RealBoard() {
    if (!g_gpioFile.empty()) unlink(g_gpioFile.c_str());
    g_gpioFile.clear();
    SMSetGpio(nullptr, nullptr);
    SMSetIoctl(nullptr);
}

}  // namespace

tagFuzzRig* FuzzRigMake(ISerBase* port) {
    tagFuzzRig* rig = new tagFuzzRig;
    SMSetClock(NoTick, NoSleep);
    FakeBoard();
    FakeOutside(port);
    IDbManager* dbs = GetDbManager();
    rig->db = dbs->CreateDb(":memory:", 0);
    rig->his = dbs->CreateDb(":memory:", 0);
    HostTablesCreate(rig->db);
    int types[64];
    const int n = SMClassTypes(types, 64);
    CSMManager* manager = CSMManager::GetInstance();
    for (int i = 0; i < n; i++) {
        ISMBase* sm = manager->GetSM(types[i]);
        if (sm == nullptr) continue;
        tagSMItem item;
        memset(&item, 0, sizeof item);
        // SIDs follow the type list, so a type without a driver leaves a gap: if the second is
        // skipped, the devices carry 1, 3 and so on.
        item.SID = i + 1;
        item.Type = types[i];
        item.Addr = 1;
        item.pSer = port;
        strcpy(item.AddrStr, "127.0.0.1:60000:1");
        sm->SetDb(rig->db, 0);
        sm->SetDb(rig->his, 1);
        sm->RegDb(rig->db, 0);
        sm->ChkDb(nullptr);
        HostDeviceRow(rig->db, item.SID, item.Type);
        sm->ChkDb(&item);
        // Both vectors grow together, so one index finds a driver and its own device.
        rig->drivers.push_back(sm);
        rig->items.push_back(item);
    }
    return rig;
}

int FuzzRigPoll(tagFuzzRig* rig, size_t i, int mode) {
    // The index is not checked: i must be below drivers.size().
    ISMBase* sm = rig->drivers[i];
    tagSMItem& item = rig->items[i];
    item.Mode = mode;
    sm->DoItem(&item, 0);
    const int got = sm->DataGet(item.pSer, item.Addr, 0);
    int almBits[4] = {0, 0, 0, 0};
    sm->DataUpd(0, got ? almBits : nullptr, nullptr, item.SID, rig->his);
    // The loop goes on to DataSize() + 1, so indexes at and just above the reported size are asked
    // for as well.
    for (int fld = 0; fld <= sm->DataSize() + 1; fld++) sm->DataVal(fld);
    return got;
}

void FuzzRigFree(tagFuzzRig* rig) {
    // The drivers were handed both databases through SetDb, so the manager is freed before the
    // databases, and the hooks are cleared after both.
    CSMManager::FreeInstance();
    FreeDbManager();
    SMSetClock(nullptr, nullptr);
    RealBoard();
    RealOutside();
    delete rig;
}

void FuzzRigTrimHistory(tagFuzzRig* rig) {
    std::vector<std::string> tables;
    // The names are collected and the query closed before the first delete, so no table changes
    // under an open read. A failed query leaves the list empty and only the pictures are removed.
    const int h = rig->his->Query("select name from sqlite_master where type='table'", 0);
    for (; h >= 0 && !rig->his->IsEOF(h); rig->his->MoveNext(h))
        tables.push_back(rig->his->GetStr(h, "name"));
    if (h >= 0) rig->his->Close(h);
    for (const std::string& t : tables) rig->his->Exec(("delete from " + t).c_str());
    EmptyCameraDir();
}
