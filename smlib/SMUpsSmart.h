// CSMUpsSmart: UPS units of the smart single-character protocol (type
// 0x303); table tbUps.
#ifndef VEK_SMUPSSMART_H
#define VEK_SMUPSSMART_H

#include "SMUpsCommon.h"

class CSMUpsSmart : public CSMUpsCommon {
public:
    CSMUpsSmart();
    ~CSMUpsSmart() override;

    // 0 gives the spare value and clears it; 36 gives it; the rest as the
    // other UPS drivers.
    intptr_t DataVal(int fld) override;
    // 1 when the whole dialogue was answered.
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    // Command 1 sends "W"; any other sends nothing.
    int DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) override;

    // The definition rows of a three-phase unit; nothing calls it.
    virtual int ChkDef(IDbBase* db, int force);
};

#endif
