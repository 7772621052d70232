// The drivers the fuzz target and its seed writer run: every class the
// library can create, each with one device on one channel, over in-memory
// SQLite databases with the host tables.
#ifndef VEK_FUZZ_RIG_H
#define VEK_FUZZ_RIG_H

#include <stddef.h>

#include <vector>

#include "ISMBase.h"
#include "ISerBase.h"

class IDbBase;

// A channel that is always open; what it reads and does with a write is the
// subclass's.
class CFuzzSer : public ISerBase {
public:
    int GetType() override { return 0; }
    const char* GetDef() override { return "ttyFUZZ:9600,n,8,1"; }
    int Open(int) override { return 1; }
    int Close() override { return 1; }
    int IsOpen() override { return 1; }
    int GetFd() override { return -1; }
    int SetTimeout(int, int) override { return 1; }
    int Purge() override { return 1; }
    int WriteStr(const char* text) override {
        int n = 0;
        while (text[n] != '\0') n++;
        return Write(reinterpret_cast<const unsigned char*>(text), n);
    }
};

struct tagFuzzRig {
    IDbBase* db = nullptr;
    IDbBase* his = nullptr;
    std::vector<ISMBase*> drivers;
    std::vector<tagSMItem> items;  // the device of each driver
};

// Drivers set up as a host does (SetDb, RegDb, ChkDb, device rows) on port;
// the driver library's clock never sleeps, the GPIO device is a file of the
// emulation, ioctl only records, pictures go to a temporary folder and no
// tool starts: a probe's output is the port's next reply (until FuzzRigFree).
tagFuzzRig* FuzzRigMake(ISerBase* port);

// One poll and store of driver i's device in Mode mode: DataGet, DataUpd
// (alarm bits when the poll succeeded), every DataVal. DataGet's result.
int FuzzRigPoll(tagFuzzRig* rig, size_t i, int mode);

// Destroys the drivers, the databases and the rig.
void FuzzRigFree(tagFuzzRig* rig);

// Empties the history tables and the picture folder, which every store grows.
void FuzzRigTrimHistory(tagFuzzRig* rig);

#endif
