// CSMEnvirSF6: SF6 monitor over Modbus RTU that also delivers oxygen, ozone
// and a status word (type 0x506); table tbEnvirSF6.
#ifndef VEK_SMENVIRSF6_H
#define VEK_SMENVIRSF6_H

#include "SMBase0.h"

class CSMEnvirSF6 : public CSMBase {
public:
    CSMEnvirSF6();

    intptr_t DataVal(int fld) override;
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    ~CSMEnvirSF6() override;

    // As the device delivers them, unscaled.
    int m_sf6;
    int m_o2;
    int m_o3;
    unsigned short m_st;
    // Default map: the twelve value bytes of the first reply, then St
    // big-endian; the Data() block.
    unsigned char m_block[14];

private:
    int PollDefault(ISerBase* port, unsigned char addr, int waitMs);
    int PollShort(ISerBase* port, unsigned char addr, int waitMs, int mode);
};

#endif
