// CSMManager: the singleton driver manager. Creates each driver class at most
// once, owns every driver it created and deletes them last-created first.
#ifndef VEK_SMMANAGER_QRIX_H
#define VEK_SMMANAGER_QRIX_H

#include <vector>

#include "ISMManager.h"

class CSMBase;

class CSMManager final : public ISMManager {
public:
    static CSMManager* GetInstance();
    static void FreeInstance();

    IDbBase* GetDb(int index) override;
    void SetDb(IDbBase* db, int index) override;
    ISMBase* GetSM(int type) override;

    // Index of driver in m_vecSM, or -1. A driver of an already registered
    // type is deleted and the registered one's index returned.
    int RegisterNew(CSMBase* driver);

    IDbBase* m_pDb;
    std::vector<CSMBase*> m_vecSM;
    static CSMManager* m_pInstance;

private:
    CSMManager();
    ~CSMManager();
    CSMManager(const CSMManager&) = delete;
    CSMManager& operator=(const CSMManager&) = delete;
};

#endif
