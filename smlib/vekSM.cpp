// The library's C entry points.
#include "ISMManager.h"
#include "SMManager_qrix.h"

extern "C" {

int DllType() { return 0; }

const char* DllNote() { return "libveksm.so for Supervison Module"; }

int DllVersion() { return 1; }

// The argument is ignored; the manager comes from GetInstance and is given up through
// FreeSMManager.
ISMManager* GetSMManager(void*) { return CSMManager::GetInstance(); }

void FreeSMManager() { CSMManager::FreeInstance(); }

}
