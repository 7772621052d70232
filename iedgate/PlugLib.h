// Loading and release of an outside plug-in record (TDbLib, TSerLib).
#ifndef VEK_PLUGLIB_H
#define VEK_PLUGLIB_H

#include <cstdio>
#include <dlfcn.h>

// Loads file; with both entry points found, mngr is what fnGet returns.
// False (with the dlopen line printed) when the file cannot be loaded.
template <class Lib>
bool PlugLoad(Lib& lib, const char* file, const char* getName, const char* freeName)
{
    lib = Lib{};
    lib.hDll = dlopen(file, RTLD_NOW);
    if (!lib.hDll) {
        const char* why = dlerror();
        std::printf("dlopen %s error:%s\r\n", file, why ? why : "");
        return false;
    }
    lib.fnGet = reinterpret_cast<decltype(lib.fnGet)>(dlsym(lib.hDll, getName));
    lib.fnFree = reinterpret_cast<decltype(lib.fnFree)>(dlsym(lib.hDll, freeName));
    if (lib.fnGet && lib.fnFree) lib.mngr = lib.fnGet();
    return true;
}

// Frees the manager (and everything it handed out), unloads, clears.
template <class Lib>
void PlugRelease(Lib& lib)
{
    if (lib.fnFree) lib.fnFree();
    if (lib.hDll) dlclose(lib.hDll);
    lib = Lib{};
}

#endif
