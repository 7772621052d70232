// CSMElec: multi-function power meters over Modbus RTU (one kind also over
// Modbus TCP framing), 34 register maps selected by the record's Mode 0 to
// 36 (type 0x100 and every 0x1xx code without a class of its own); table
// tbElec, and the daily-energy ledger tbElecM in the history database.
#ifndef VEK_SMELEC_H
#define VEK_SMELEC_H

#include "SMBase0.h"

// The 24 values, in value order (value n is index n - 1).
enum {
    ELEC_YGZDN, ELEC_ZYGGL, ELEC_AYGGL, ELEC_BYGGL, ELEC_CYGGL, ELEC_ZWGGL,
    ELEC_AWGGL, ELEC_BWGGL, ELEC_CWGGL, ELEC_ZSZGL, ELEC_ASZGL, ELEC_BSZGL,
    ELEC_CSZGL, ELEC_ZGLYS, ELEC_AGLYS, ELEC_BGLYS, ELEC_CGLYS, ELEC_PL,
    ELEC_ADY, ELEC_BDY, ELEC_CDY, ELEC_ADL, ELEC_BDL, ELEC_CDL,
    ELEC_NVALS
};

struct tagElecMap;
struct tagElecRequest;

class CSMElec : public CSMBase {
public:
    CSMElec();

    int ChkDb(tagSMItem* item) override;
    intptr_t DataVal(int fld) override;
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    int DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) override;
    int VarEval(char* io) override;
    ~CSMElec() override;

    // A write of count registers from reg with the 2 * count data bytes,
    // built in m_cmd; its length.
    int ModBusCmdN(unsigned char addr, unsigned char fc, unsigned short reg,
                   unsigned short count, const unsigned char* data);

    // Fixed point as each value's unit says: Wh, W, var, VA, 0.001, 0.01 Hz,
    // 0.1 V, 0.01 A. The Data() block.
    int m_aVal[ELEC_NVALS];

private:
    // The map's requests and decode: 1 when every value was refreshed.
    int RunMap(const tagElecMap& map, ISerBase* port, int addr, int waitMs);
    const unsigned char* AskMeter(const tagElecRequest& q, ISerBase* port, unsigned char slave,
                                  unsigned short reg, int waitMs, unsigned char* reply);
    // The daily energy of device sid on the history database.
    void UpdateLedger(IDbBase* his, int sid);
    void BriefText(char* out, int size, const int* almBits);
};

// The day key of a moment (seconds since the epoch), from its local time:
// (years since 1900 + 1) * 10000 + (month from 0 + 1) * 100 + day of the
// year from 0. Not a calendar date, but distinct and growing day by day, as
// the keys already stored in tbElecM are.
int ElecDayKey(long long wallSec);

#endif
