// Driver-manager interface of the driver library (libveksm.so).
//
// The host resolves the library's C entry points by name and reaches the
// manager and the drivers only through ISMManager and ISMBase. Slot positions
// are the binary contract with hosts built apart from the library; a test pins
// them.
#ifndef VEK_ISMMANAGER_H
#define VEK_ISMMANAGER_H

class IDbBase;
class ISMBase;

class ISMManager {
public:
    // The database stored by SetDb; the index is not used.
    virtual IDbBase* GetDb(int index) = 0;               // slot 0
    // Stores db; the index is not used.
    virtual void SetDb(IDbBase* db, int index) = 0;      // slot 1
    // The driver for a device type code, NULL when no class serves it.
    virtual ISMBase* GetSM(int type) = 0;                // slot 2

protected:
    ~ISMManager() = default;  // released by FreeSMManager
};

// Entry points of the library, resolved by name with dlsym.
extern "C" {
typedef int (*PFN_DllType)();
typedef const char* (*PFN_DllNote)();
typedef int (*PFN_DllVersion)();
typedef ISMManager* (*PFN_GetSMManager)(void* reserved);
typedef void (*PFN_FreeSMManager)();
}

#endif
