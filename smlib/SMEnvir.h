// CSMEnvir: RS-485 temperature and humidity sensors over Modbus RTU (type
// 0x500 and every 0x5xx code without a class of its own); table tbEnvir.
#ifndef VEK_SMENVIR_H
#define VEK_SMENVIR_H

#include "SMBase0.h"

// Value columns of tbEnvir, also for the drivers that keep rows there.
extern const char* const kEnvirCols[];
extern const int kEnvirNCols;

class CSMEnvir : public CSMBase {
public:
    CSMEnvir();

    intptr_t DataVal(int fld) override;
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    ~CSMEnvir() override;

    // In tenths, as the registers came: no sign conversion.
    unsigned short m_tem;
    unsigned short m_hum;
    unsigned char m_block[4];  // Tem, Hum big-endian: the Data() block
};

#endif
