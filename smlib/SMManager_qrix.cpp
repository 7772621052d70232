#include "SMManager_qrix.h"

#include <stdio.h>

#include "SMBase0.h"
#include "SMClasses.h"

CSMManager* CSMManager::m_pInstance = NULL;

namespace {

const int kAnyCode = -1;

// Device-type table: the class of a code is that of its exact code's row, else
// that of its group's kAnyCode row. A row without a constructor serves no
// code (its class is not in this build, or the group has none); kindLine is
// printed with the code before the NULL line.
struct tagSMClassRow {
    int group;
    int code;
    PFN_NewSM create;
    const char* kindLine;
};

const tagSMClassRow kClasses[] = {
    {0x100, 0x103, NewSMTransf, NULL},  // CSMTransf
    {0x100, kAnyCode, NewSMElec, NULL},  // CSMElec
    {0x200, kAnyCode, NewSMOnOff, NULL},  // CSMOnOff
    {0x300, 0x303, NewSMUpsSmart, NULL},  // CSMUpsSmart
    {0x300, 0x306, NewSMUpsEast, NULL},  // CSMUpsEast
    {0x300, 0x309, NewSMUpsIII, NULL},  // CSMUpsIII
    {0x300, kAnyCode, NewSMUps, NULL},  // CSMUps
    {0x500, 0x506, NewSMEnvirSF6, NULL},  // CSMEnvirSF6
    {0x500, 0x50B, NewSMEnvirO3, NULL},  // CSMEnvirO3
    {0x500, 0x50C, NewSMEnvirBWDK3208E, NULL},  // CSMEnvirBWDK3208E
    {0x500, kAnyCode, NewSMEnvir, NULL},  // CSMEnvir
    {0x600, 0x602, NewSMLeakPv, NULL},  // CSMLeakPv
    {0x600, kAnyCode, NewSMLeak, NULL},  // CSMLeak
    {0x700, 0x704, NewSMAircKtc, NULL},  // CSMAircKtc
    {0x700, kAnyCode, NewSMAirc, NULL},  // CSMAirc
    {0x900, 0x902, NewSMDioFd220, NULL},  // CSMDioFd220
    {0x900, 0x903, NewSMDioPd2206, NULL},  // CSMDioPd2206
    {0x900, kAnyCode, NewSMDio, NULL},  // CSMDio
    {0xA00, 0xA00, NewSMAlm3000, NULL},  // CSMAlm3000
    {0xA00, 0xA01, NewSMAlmGsm, NULL},  // CSMAlmGsm
    {0xA00, 0xA02, NewSMAlmDo, NULL},  // CSMAlmDo
    {0xA00, 0xA08, NewSMAlmSMT120, NULL},  // CSMAlmSMT120
    {0xA00, 0xA09, NewSMAlmPTW75, NULL},  // CSMAlmPTW75
    {0xB00, 0xB01, NewSMAlmDiwen, NULL},  // CSMAlmDiwen
    {0xC00, kAnyCode, NewSMCamera, NULL},  // CSMCamera
    {0xD00, 0xD03, NewSMCardW, NULL},  // CSMCardW
    {0xD00, kAnyCode, NewSMCardA, NULL},  // CSMCardA
    {0xE00, kAnyCode, NULL, "CSMManager::GetSM SMKIND_X %d\r\n"},
    {0xF00, kAnyCode, NULL, "CSMManager::GetSM SMKIND_F %d\r\n"},
};

const tagSMClassRow* FindClass(int type) {
    const int group = type & 0xFF00;
    const tagSMClassRow* groupRow = NULL;
    for (const tagSMClassRow& row : kClasses) {
        if (row.group != group) continue;
        if (row.code == type) return &row;
        if (row.code == kAnyCode) groupRow = &row;
    }
    return groupRow;
}

}  // namespace

int SMClassTypes(int* types, int max) {
    int n = 0;
    for (const tagSMClassRow& row : kClasses)
        if (row.create != NULL && n < max) types[n++] = row.code == kAnyCode ? row.group : row.code;
    return n;
}

CSMManager::CSMManager() : m_pDb(NULL) {}

CSMManager::~CSMManager() {
    while (!m_vecSM.empty()) {
        delete m_vecSM.back();
        m_vecSM.pop_back();
    }
}

CSMManager* CSMManager::GetInstance() {
    if (m_pInstance == NULL) m_pInstance = new CSMManager();
    return m_pInstance;
}

void CSMManager::FreeInstance() {
    CSMManager* manager = m_pInstance;
    m_pInstance = NULL;
    delete manager;
}

IDbBase* CSMManager::GetDb(int) { return m_pDb; }

void CSMManager::SetDb(IDbBase* db, int) { m_pDb = db; }

ISMBase* CSMManager::GetSM(int type) {
    for (CSMBase* driver : m_vecSM)
        if (driver->GetType() == type) return driver;

    CSMBase* created = NULL;
    const tagSMClassRow* row = FindClass(type);
    if (row != NULL && row->kindLine != NULL) printf(row->kindLine, type);
    if (row != NULL && row->create != NULL) created = row->create();

    const int index = created != NULL ? RegisterNew(created) : -1;
    if (index < 0) {
        printf("CSMManager::GetSM NULL: type=%d\r\n", type);
        return NULL;
    }
    return m_vecSM[index];
}

int CSMManager::RegisterNew(CSMBase* driver) {
    if (driver == NULL) return -1;
    for (size_t i = 0; i < m_vecSM.size(); i++) {
        if (m_vecSM[i]->GetType() == driver->GetType()) {
            delete driver;
            return static_cast<int>(i);
        }
    }
    m_vecSM.push_back(driver);
    driver->SetManager(this);
    return static_cast<int>(m_vecSM.size() - 1);
}
