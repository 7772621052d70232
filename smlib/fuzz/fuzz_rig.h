// The drivers the fuzz target and its seed writer run: every class the
// library can create, each with one device on one channel, over in-memory
// SQLite databases with the host tables.
#ifndef VEK_FUZZ_RIG_H
#define VEK_FUZZ_RIG_H

#include <stddef.h>

#include <vector>

#include "ISMBase.h"

class IDbBase;
class ISerBase;

struct tagFuzzRig {
    IDbBase* db = nullptr;
    IDbBase* his = nullptr;
    std::vector<ISMBase*> drivers;
    std::vector<tagSMItem> items;  // the device of each driver
};

// Drivers set up as a host does (SetDb, RegDb, ChkDb, device rows) on port;
// the driver library's clock never sleeps.
tagFuzzRig* FuzzRigMake(ISerBase* port);

// One poll and store of driver i's device in Mode mode: DataGet, DataUpd
// (alarm bits when the poll succeeded), every DataVal. DataGet's result.
int FuzzRigPoll(tagFuzzRig* rig, size_t i, int mode);

// Destroys the drivers, the databases and the rig.
void FuzzRigFree(tagFuzzRig* rig);

// Empties the history tables, which every store grows.
void FuzzRigTrimHistory(tagFuzzRig* rig);

#endif
