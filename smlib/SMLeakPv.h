// CSMLeakPv: water-level transmitters (and a level-switch leak sensor) over
// Modbus RTU (type 0x602); table tbLeakPv.
#ifndef VEK_SMLEAKPV_H
#define VEK_SMLEAKPV_H

#include "SMBase0.h"

// The value block, value numbers 1 to 5.
enum { LEAKPV_PV, LEAKPV_AH, LEAKPV_AL, LEAKPV_AHH, LEAKPV_ALL, LEAKPV_NVALS };

class CSMLeakPv : public CSMBase {
public:
    CSMLeakPv();

    intptr_t DataVal(int fld) override;
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    ~CSMLeakPv() override;

    // One read with m_nFunc; the first register of the reply, 0 on failure,
    // and m_bDatOk. Bit 0 of opts checks the CRC of the frame that the reply's
    // byte count gives. The reply stays in m_reply until the next read.
    unsigned short ModbusDat(ISerBase* port, int addr, int waitMs, unsigned short reg,
                             unsigned short count, int opts);

    unsigned short m_vals[LEAKPV_NVALS];
    int m_bDatOk;
    int m_nFunc;
    unsigned char m_reply[MB_RTU_MAX];  // the reply area of ModbusDat
};

#endif
