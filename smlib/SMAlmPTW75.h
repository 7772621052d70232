// CSMAlmPTW75: a CDMA module on a serial line (type 0xA09) that sends alarm
// texts as CDMA short messages. Like the GSM driver it polls nothing: the
// host stores a number and a text with DoFunc and asks it to send. The
// module takes the whole message (SMAlmPTW75Msg.h) as one hex text in a
// single AT+CMGS line. Every command needs an open channel.
#ifndef VEK_SMALMPTW75_H
#define VEK_SMALMPTW75_H

#include "SMAlmGsmBase.h"

class CSMAlmPTW75 : public CSMAlmGsmBase {
public:
    CSMAlmPTW75();

    int GetMask() override;
    int DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) override;
    using CSMBase::DoFunc;
    ~CSMAlmPTW75() override;

    // 1 success, 0 failure. A send succeeds only on the module's "OK".
    int CdmaInit(ISerBase* port);
    int send_message_CDMA(ISerBase* port);

    bool m_bInited;
};

#endif
