// What the GSM and the CDMA message drivers share: the stored number and
// texts, the signal quality of the modem's "+CSQ" answer (their one value),
// and the device's status row in tbAlarm, which ChkDb makes and DataUpd
// updates (CSMAlarmBase::StoreSignal).
#ifndef VEK_SMALMGSMBASE_H
#define VEK_SMALMGSMBASE_H

#include <string>

#include "SMAlarmTable.h"

// The profile of a message driver: its label "短信猫" in the type row.
#define SM_ALMGSM_PROFILE(type, note) \
    SM_ALARM_PROFILE((type), (note), "短信猫", "232接口,支持短信 彩信 GPRS等")

class CSMAlmGsmBase : public CSMAlarmBase {
public:
    explicit CSMAlmGsmBase(const tagSMProfile& profile);

    int ChkDb(tagSMItem* item) override;
    intptr_t DataVal(int fld) override;
    // 1 on an open channel, without traffic.
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;

    int m_nSignal;
    std::string m_strNum;
    std::string m_strSms;
    std::string m_strSpare;

protected:
    // DoFunc's data as a text: at most len bytes when len > 0, else up to its
    // NUL; false for NULL data.
    static bool TextArg(const void* data, int len, std::string* text);
    // A setter's store: text into *field and its length, 0 without data.
    static int Store(std::string* field, bool hasData, const std::string& text);
    // Command 3's data: "number;text" gives the number part (true) and the
    // text after the first ';', a text alone only the text.
    bool SplitNumberText(const std::string& data, std::string* number);
    // The data text for the console line of DoFunc.
    static std::string Shown(const void* data, int len);
    // The signal of the initialisation's "+CSQ: rssi,ber" answer (the text
    // between the first ':' and the first ','), stored in m_nSignal when
    // usable. Not usable: one character up to '5', no number, a number above
    // 31, and 99, which says no signal is detectable.
    bool TakeSignal(const char* reply);
    // 1 when the text is a CSQ signal number 0..31 (blanks around it).
    static int CsqValue(const char* text, size_t n, int* value);
};

#endif
