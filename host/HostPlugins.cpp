/*
 * Loads the plug-in libraries, looks up their entry points and obtains a manager from each.
 * Loading goes on after a failure, so one run names each missing library. A failure ends in
 * HostPluginsFree, which copes with a half-filled record because the record starts out zeroed.
 */
#include "HostPlugins.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

namespace {

void* Open(const char* path) {
    // RTLD_NOW makes unresolved functions fail here, not at their first call.
    void* lib = dlopen(path, RTLD_NOW);
    if (lib == NULL) printf("[smhost] cannot load %s: %s\n", path, dlerror());
    return lib;
}

void* Entry(void* lib, const char* path, const char* name) {
    // With glibc, dlsym on a null handle would search the libraries already loaded.
    void* p = lib != NULL ? dlsym(lib, name) : NULL;
    if (lib != NULL && p == NULL) printf("[smhost] %s has no %s\n", path, name);
    return p;
}

}  // namespace

bool HostPluginsLoad(tagHostPlugins* p) {
    memset(p, 0, sizeof *p);
    p->dbLib = Open("./libvekdb.so");
    p->serLib = Open("./libvekser.so");
    p->smLib = Open("./libveksm.so");
    auto getDb = reinterpret_cast<PFN_GetDbManager>(Entry(p->dbLib, "libvekdb.so", "GetDbManager"));
    auto getSer =
        reinterpret_cast<PFN_GetSerManager>(Entry(p->serLib, "libvekser.so", "GetSerManager"));
    auto getSm = reinterpret_cast<PFN_GetSMManager>(Entry(p->smLib, "libveksm.so", "GetSMManager"));
    p->freeDb = reinterpret_cast<PFN_FreeDbManager>(Entry(p->dbLib, "libvekdb.so", "FreeDbManager"));
    p->freeSer =
        reinterpret_cast<PFN_FreeSerManager>(Entry(p->serLib, "libvekser.so", "FreeSerManager"));
    p->freeSm = reinterpret_cast<PFN_FreeSMManager>(Entry(p->smLib, "libveksm.so", "FreeSMManager"));
    if (getDb && getSer && getSm && p->freeDb && p->freeSer && p->freeSm) {
        p->db = getDb();
        p->ser = getSer();
        p->sm = getSm(NULL);
        if (p->db && p->ser && p->sm) return true;
        printf("[smhost] a plug-in gave no manager\n");
    }
    HostPluginsFree(p);
    return false;
}

void HostPluginsFree(tagHostPlugins* p) {
    // The free functions live in the libraries, so they must run before dlclose.
    if (p->sm && p->freeSm) p->freeSm();
    if (p->ser && p->freeSer) p->freeSer();
    if (p->db && p->freeDb) p->freeDb();
    void* const libs[] = {p->smLib, p->serLib, p->dbLib};
    for (void* lib : libs)
        if (lib != NULL) dlclose(lib);
    // Zeroing makes a second call do nothing.
    memset(p, 0, sizeof *p);
}
