// CSMUpsIII: three-phase UPS units with byte frames and a bus address (type
// 0x309); table tbUps.
#ifndef VEK_SMUPSIII_H
#define VEK_SMUPSIII_H

#include "SMUpsCommon.h"

class CSMUpsIII : public CSMUpsCommon {
public:
    CSMUpsIII();
    ~CSMUpsIII() override;

    // 1 only when both replies were taken.
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    // Takes no commands: 1 for every one, without I/O.
    int DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) override;
};

#endif
