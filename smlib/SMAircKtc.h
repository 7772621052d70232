// CSMAircKtc: an air-conditioner controller read as a temperature and
// humidity source over Modbus RTU (type 0x704 alone); rows of tbEnvir whose
// Type is 1796.
#ifndef VEK_SMAIRCKTC_H
#define VEK_SMAIRCKTC_H

#include "SMBase0.h"

class CSMAircKtc : public CSMBase {
public:
    CSMAircKtc();

    intptr_t DataVal(int fld) override;
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    // Takes no commands: 1 when the channel is open.
    int DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) override;
    using CSMBase::DoFunc;
    ~CSMAircKtc() override;

    unsigned char m_block[8];  // Tem, Hum big-endian, 4 bytes unused: Data()
    unsigned short m_tem;      // 0.1 °C, register 1
    unsigned short m_hum;      // 0.1 %RH, register 0
};

#endif
