// CSMTransf: dry-type transformer temperature controllers over Modbus RTU
// (type 0x103): four status coils, the three winding temperatures and the
// core temperature; table tbTransf.
#ifndef VEK_SMTRANSF_H
#define VEK_SMTRANSF_H

#include "SMBase0.h"

// Value n is at n - 1 of the value block.
enum {
    TRANSF_TEMA, TRANSF_TEMB, TRANSF_TEMC, TRANSF_TEMI,              // whole °C
    TRANSF_STSENA, TRANSF_STSENB, TRANSF_STSENC, TRANSF_STSENI,      // sensor faults
    TRANSF_STSEN, TRANSF_STWIND, TRANSF_STALM, TRANSF_STTRIP,        // coils 0 to 3
    TRANSF_NVALS
};
#define TRANSF_NTEMPS 4

class CSMTransf : public CSMBase {
public:
    CSMTransf();

    intptr_t DataVal(int fld) override;
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    ~CSMTransf() override;

    int m_vals[TRANSF_NVALS];  // the Data() block
};

#endif
