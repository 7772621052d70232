// CSMEnvirO3: single gas-concentration sensor (ozone or another gas) over
// Modbus RTU (type 0x50B); table tbEnvirO3.
#ifndef VEK_SMENVIRO3_H
#define VEK_SMENVIRO3_H

#include "SMBase0.h"

class CSMEnvirO3 : public CSMBase {
public:
    CSMEnvirO3();

    intptr_t DataVal(int fld) override;
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    ~CSMEnvirO3() override;

    // The register, times 10 under Mode 1 (kept to 16 bits).
    unsigned short m_o3;
    unsigned char m_block[2];  // the register as received: the Data() block
};

#endif
