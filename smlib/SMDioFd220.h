// CSMDioFd220: the battery discharge switch (type 0x902), one relay on
// Modbus RTU: its coil is read with function 1 and switched with function 5.
#ifndef VEK_SMDIOFD220_H
#define VEK_SMDIOFD220_H

#include "SMDioBase.h"

class CSMDioFd220 : public CSMDioBase {
public:
    CSMDioFd220();

    int GetMask() override;
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    // Device state, row, status text and a history row of Dio and D01.
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    // cmd 5: data holds the coil value, a little-endian word (0xFF00 on, 0
    // off); written to coil 500 (Mode 0, or no record) or 0 (Mode 1).
    int DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) override;
    using CSMBase::DoFunc;
    ~CSMDioFd220() override;
};

#endif
