// CSMOnOff: six-channel 220 V on/off (power-loss) detectors over Modbus RTU
// (group 0x200, every 0x2xx code); table tbOnoff, whose history keeps every
// alarm row and otherwise one row an hour.
#ifndef VEK_SMONOFF_H
#define VEK_SMONOFF_H

#include "SMBase0.h"

#define ONOFF_NCHANNELS 6

class CSMOnOff : public CSMBase {
public:
    CSMOnOff();

    int ChkDb(tagSMItem* item) override;
    intptr_t DataVal(int fld) override;
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    int DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) override;
    int DoFunc(int cmd, void* data, int len) override;
    int VarEval(char* io) override;
    ~CSMOnOff() override;

    // Channel n's open flag (0 normal) at n - 1: the Data() block.
    unsigned char m_sd[ONOFF_NCHANNELS];

private:
    // The history of his: alarm rows beyond the table's newest thinned out,
    // then the row of this store when it is due. The result of the last
    // statement executed (0 success).
    int StoreHistory(IDbBase* his, int state, int snap, const int* vals, int sid);
};

#endif
