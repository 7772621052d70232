// CSMEnvirBWDK3208E: winding-temperature controllers of dry-type transformers
// over Modbus RTU, nine register maps by Mode (type 0x50C); table
// tbEnvirBWDK3208E.
#ifndef VEK_SMENVIRBWDK3208E_H
#define VEK_SMENVIRBWDK3208E_H

#include "SMBase0.h"

// Memory order of the value block (value numbers differ: see DataVal).
enum {
    BWDK_TEMA, BWDK_TEMB, BWDK_TEMC, BWDK_TEMH,
    BWDK_ISW, BWDK_IERR, BWDK_ITH, BWDK_IFAN,
    BWDK_NVALS
};

class CSMEnvirBWDK3208E : public CSMBase {
public:
    CSMEnvirBWDK3208E();

    intptr_t DataVal(int fld) override;
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    ~CSMEnvirBWDK3208E() override;

    // Temperatures in 0.1 °C as the registers came (map 2 converts), then
    // the four flags; the Data() block.
    unsigned short m_vals[BWDK_NVALS];
};

#endif
