// CSMAlmDo: an alarm output of the board (type 0xA02), a relay switched by
// ioctl on the descriptor of the device's channel (SMIoctl.h). Its status
// byte, read from the channel, is kept in tbDio: Dio the byte, D01 to D08 its
// bits 0 to 7.
#ifndef VEK_SMALMDO_H
#define VEK_SMALMDO_H

#include "SMBase0.h"

class CSMAlmDo : public CSMBase {
public:
    CSMAlmDo();

    int GetMask() override;
    // 0 without a current database.
    int ChkDb(tagSMItem* item) override;
    // 0 and 1: the status byte.
    intptr_t DataVal(int fld) override;
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    // cmd 10 output off, 11 on: ioctl(fd, 0 or 1, channel), the channel from
    // the record's Param1 (1 is 1, n >= 2 is n + 15, else 0). ioctl's result;
    // 0 for other commands and for a channel without a descriptor.
    int DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) override;
    using CSMBase::DoFunc;
    ~CSMAlmDo() override;

    unsigned char m_status[4];  // byte 0 the status byte read
};

#endif
