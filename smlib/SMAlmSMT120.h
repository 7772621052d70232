// CSMAlmSMT120: the GSM/PSTN alarm dialer (type 0xA08). Requests are text
// lines shaped like calls, send_sms("number","text")\r\n; replies are lines
// each ended by CR CR LF, the last one "OK". Every action keeps the dialer
// busy for a while (SMClock's monotonic clock), and the host asks whether
// it is idle again (commands 30, 36, 40, 50). Each poll reads the signal
// quality and the buzzer state.
#ifndef VEK_SMALMSMT120_H
#define VEK_SMALMSMT120_H

#include <string>
#include <vector>

#include "SMAlarmTable.h"

class CSMAlmSMT120 : public CSMAlarmBase {
public:
    CSMAlmSMT120();

    int GetMask() override;
    int ChkDb(tagSMItem* item) override;
    intptr_t DataVal(int fld) override;
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    int DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) override;
    using CSMBase::DoFunc;
    ~CSMAlmSMT120() override;

    // Each 1 when the reply's last line is "OK", else 0.
    int gsmInit(ISerBase* port);
    int csq(ISerBase* port);
    int send_sms(ISerBase* port);
    int rf_call(ISerBase* port);
    int line_call(ISerBase* port);
    int set_buzzer(ISerBase* port, int on);
    int get_buzzer(ISerBase* port);
    int device_reset(ISerBase* port);
    int tts_play(ISerBase* port, int mode, const char* text, int len);
    // The lines of a reply, each ended by CR CR LF; bytes after the last
    // end are dropped. Returns their number.
    static int GetVals(std::vector<std::string>* lines, const unsigned char* reply, int n);

    int m_nSignal;
    int m_nBuzzer;
    std::string m_strNum;
    std::string m_strSms;
    std::string m_strSpare;
    int m_bInited;
    long long m_tLast;  // SMTickMs at the start of the last action
    int m_nBusy;        // seconds busy after m_tLast

private:
    // Busy for seconds from now.
    void Busy(int seconds);
    int Idle() const;
    // Writes request, waits (unless pause is false), reads one reply: its
    // lines, or false on a short write or no "OK" at the end.
    bool Exchange(ISerBase* port, const std::string& request, bool pause,
                  std::vector<std::string>* lines);
    // send_sms, rf_call, line_call: op("number","text").
    int Message(ISerBase* port, const char* op, int busySeconds);
};

#endif
