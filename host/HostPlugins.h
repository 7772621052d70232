// The three libraries smhost runs on, loaded from its working directory as on
// the board: "./libvekdb.so", "./libvekser.so" and "./libveksm.so".
#ifndef VEK_HOSTPLUGINS_H
#define VEK_HOSTPLUGINS_H

#include "IDbBase.h"
#include "ISMManager.h"
#include "ISerBase.h"

struct tagHostPlugins {
    void* dbLib;
    void* serLib;
    void* smLib;
    IDbManager* db;
    ISerManager* ser;
    ISMManager* sm;
    PFN_FreeDbManager freeDb;
    PFN_FreeSerManager freeSer;
    PFN_FreeSMManager freeSm;
};

// Loads all three and takes their managers; false (with a printed line, and
// nothing left loaded) when one fails.
bool HostPluginsLoad(tagHostPlugins* p);

// Frees the drivers, then the channels and the databases, and unloads.
void HostPluginsFree(tagHostPlugins* p);

#endif
