// Constructors of the driver classes, one per class, for the device-type table
// of CSMManager::GetSM (SMManager_qrix.cpp). A new driver defines its
// function in its own source file, declares it here and names it in its row
// of the table.
#ifndef VEK_SMCLASSES_H
#define VEK_SMCLASSES_H

class CSMBase;

typedef CSMBase* (*PFN_NewSM)();

CSMBase* NewSMEnvir();
CSMBase* NewSMEnvirSF6();
CSMBase* NewSMEnvirO3();
CSMBase* NewSMEnvirBWDK3208E();
CSMBase* NewSMLeakPv();
CSMBase* NewSMAirc();
CSMBase* NewSMAircKtc();
CSMBase* NewSMOnOff();
CSMBase* NewSMTransf();
CSMBase* NewSMUps();
CSMBase* NewSMUpsEast();
CSMBase* NewSMUpsIII();
CSMBase* NewSMUpsSmart();
CSMBase* NewSMElec();
CSMBase* NewSMDio();
CSMBase* NewSMDioFd220();
CSMBase* NewSMDioPd2206();
CSMBase* NewSMAlmDo();
CSMBase* NewSMAlmDiwen();
CSMBase* NewSMAlm3000();
CSMBase* NewSMAlmSMT120();
CSMBase* NewSMAlmGsm();
CSMBase* NewSMAlmPTW75();
CSMBase* NewSMLeak();
CSMBase* NewSMCamera();
CSMBase* NewSMCardA();
CSMBase* NewSMCardW();

// One type code for each class this build can create, in the device-type
// table's order (the exact code, or the group's own code): the number
// written, at most max.
int SMClassTypes(int* types, int max);

#endif
