// CSMAlm3000: the remote alarm module (type 0xA00), reached through the
// rmt_ protocol layer (SMRmt.h). It polls nothing: the host stores a number
// and a text with DoFunc and asks for an action (message, call, local
// speech, relay, tests and resets of the GSM and telephone-line sides).
// The layer's port pointers go to this file's wrappers over the channel of
// the last record DoItem was given.
#ifndef VEK_SMALM3000_H
#define VEK_SMALM3000_H

#include "SMAlarmTable.h"

class CSMAlm3000 : public CSMAlarmBase {
public:
    CSMAlm3000();

    int GetMask() override;
    int ChkDb(tagSMItem* item) override;
    intptr_t DataVal(int fld) override;
    // 1 on an open channel, without traffic.
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    int DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) override;
    using CSMBase::DoFunc;
    int DoItem(tagSMItem* item, int reserved) override;
    ~CSMAlm3000() override;

    int m_val1;
    int m_val2;
    char m_strNum[16];
    char m_strSms[512];
    char m_strSpare[256];

private:
    int SetNumber(const char* prefix, const char* data);
    int Action(int cmd, const char* data);
};

#endif
