// CSMAlmGsm: a GSM modem on a serial line (type 0xA01) that sends alarm
// texts as short messages. It polls nothing: the host stores a number and a
// text with DoFunc and asks it to send; the driver checks and initialises
// the modem with AT commands, learns the service centre and sends the text
// as UCS-2 PDUs (SMSmsPdu.h). The record's Mode picks the modem's dialogue.
#ifndef VEK_SMALMGSM_H
#define VEK_SMALMGSM_H

#include <string>

#include "SMAlmGsmBase.h"

// The dialogue of one kind of modem.
struct tagGsmVariant {
    bool fullTest;      // GsmTest asks for signal, SIM and operator
    bool echoOff;       // GsmInit sends ATE0
    bool simOperator;   // GsmInit checks the SIM and a known operator
    bool combinedSmsc;  // one query for the character set and the centre
    bool ownSmsc;       // no service centre in the PDU: the modem's own
    int lineEnd;        // CR LF after Ctrl-Z
};

class CSMAlmGsm : public CSMAlmGsmBase {
public:
    CSMAlmGsm();

    int GetMask() override;
    int DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) override;
    using CSMBase::DoFunc;
    ~CSMAlmGsm() override;

    // Each 1 success, 0 failure; GsmSmsc the length of m_strSmsc.
    int GsmTest(ISerBase* port);
    int GsmInit(ISerBase* port);
    int GsmSmsc(ISerBase* port);
    int GsmSms(ISerBase* port);

    bool m_bGsmInited;
    std::string m_strSmsc;

    // A number as the driver keeps it: a leading '+' says it is international
    // as written and is dropped; any other number gets "86" in front unless
    // it begins with it.
    static std::string Intl(const std::string& number);

private:
    const tagGsmVariant& Variant() const;
    // Writes command, waits pauseMs, reads one reply of at most max bytes
    // into reply (max + 1), zero-terminated: its length, 0 for none.
    static int Exchange(ISerBase* port, const char* command, int pauseMs, char* reply, int max);
    // Command 3: "number;text" or a text alone.
    int NumberAndText(ISerBase* port, const std::string& data);
};

#endif
