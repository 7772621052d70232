/*
 * Sends text messages through a modem driven by AT commands on the device's channel. DoFunc stores
 * number and text without traffic and starts a send only after GsmTest has passed. GsmSms then
 * runs GsmInit if the modem is not marked ready, fetches the service centre through GsmSmsc where
 * one is needed, and hands the filled parameter block to gsmSendSms. The ready flag and the stored
 * strings last between calls, and the record's Mode selects the variant that switches single steps
 * on or off.
 */
#include "SMAlmGsm.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "ISerBase.h"
#include "SMClasses.h"
#include "SMClock.h"
#include "SMSmsPdu.h"

namespace {

const tagSMProfile kProfile = SM_ALMGSM_PROFILE(0xA01, "VEK-ALM PT");

const char kAt[] = "AT\r";
const char kReset[] = "ATZ\r";
const char kEchoOff[] = "ATE0\r";
const char kCsq[] = "AT+CSQ\r";
const char kSimState[] = "AT+ESIMS?\r";
const char kOperator[] = "AT+COPS?\r";
const char kPduMode[] = "AT+CMGF=0\r";
const char kVerboseErrors[] = "AT+CMEE=2\r";
const char kPin[] = "AT+CPIN?\r";
const char kFullReset[] = "AT+CFUN=1,1\r";
const char kCharsetCentre[] = "AT+CSCS=\"GSM\";+CSCA?\r\n";
const char kCharsets[] = "AT+CSCS=?\r\n";
const char kCentre[] = "AT+CSCA?\r\n";
const char* const kOperators[] = {"China Telecom", "China Unicom", "China Mobile"};

const int kReplyMax = 128;
const int kAtReplyMax = 16;
const int kPauseMs = 500;
const int kLongPauseMs = 1000;
const int kResetPauseMs = 2500;
const int kTestTries = 5;
const int kTestPauseMs = 1000;
const int kWeakSignal = 9;
const int kSignalMax = 31;

// Commands answered without the modem test.
const int kCmdCheck = 0;
const int kCmdInit = 1;
const int kCmdCentre = 2;
const int kCmdNumberText = 3;

// No record; Mode 0; Mode 1; Modes 2 and 3; any other Mode.
const tagGsmVariant kNoRecord = {true, false, false, false, false, 0};
const tagGsmVariant kMode0 = {true, true, true, true, false, 0};
const tagGsmVariant kMode1 = {true, true, false, true, false, 0};
const tagGsmVariant kEcholess = {false, false, false, false, true, 1};
const tagGsmVariant kOther = {false, false, false, false, false, 0};

bool Holds(const char* reply, const char* text) { return strstr(reply, text) != NULL; }

// The signal number after ": " in the test's "+CSQ" answer: -1 when no
// digits follow, kSignalMax when the answer has no ": " (the test passes).
int TestSignal(const char* reply) {
    const char* p = strstr(reply, ": ");
    if (p == NULL) return kSignalMax;
    int v = 0, digits = 0;
    // "+CSQ: 18,99" gives 18, as the comma ends the number. The limit of three digits keeps v from
    // overflowing on a garbled answer.
    for (p += 2; *p >= '0' && *p <= '9' && digits < 3; p++, digits++) v = v * 10 + (*p - '0');
    return digits > 0 ? v : -1;
}

// s into a number field of the record; false when it does not fit.
bool CopyNumber(char (&field)[SMS_NUMBER_SIZE], const std::string& s) {
    // A string as long as the field is refused too, since the terminator needs the last place.
    if (s.size() >= sizeof field) return false;
    memcpy(field, s.c_str(), s.size() + 1);
    return true;
}

}  // namespace

CSMBase* NewSMAlmGsm() { return new CSMAlmGsm(); }

CSMAlmGsm::CSMAlmGsm() : CSMAlmGsmBase(kProfile), m_bGsmInited(false) {}

CSMAlmGsm::~CSMAlmGsm() {}

int CSMAlmGsm::GetMask() { return 12; }

// Brings a number to digits with the country code and no plus sign: a leading "+" is cut and the
// rest kept, a number starting with 86 stays, and any other gets 86 in front.
std::string CSMAlmGsm::Intl(const std::string& number) {
    if (!number.empty() && number[0] == '+') return number.substr(1);
    return number.compare(0, 2, "86") == 0 ? number : "86" + number;
}

const tagGsmVariant& CSMAlmGsm::Variant() const {
    if (m_pItem == NULL) return kNoRecord;
    switch (m_pItem->Mode) {
    case 0: return kMode0;
    case 1: return kMode1;
    case 2:
    case 3: return kEcholess;
    default: return kOther;
    }
}

// Sends one command, waits, and reads once. The reply buffer must hold max + 1 characters, because
// the terminator goes after the last byte read. A failed read becomes an empty string and 0, and a
// failed write shows only as the answer that does not come.
int CSMAlmGsm::Exchange(ISerBase* port, const char* command, int pauseMs, char* reply, int max) {
    port->Write(reinterpret_cast<const unsigned char*>(command), static_cast<int>(strlen(command)));
    SMSleepMs(pauseMs);
    int n = port->Read(reinterpret_cast<unsigned char*>(reply), max, 0);
    if (n < 0) n = 0;
    reply[n] = '\0';
    return n;
}

int CSMAlmGsm::GsmTest(ISerBase* port) {
    char reply[kReplyMax + 1];
    const int w = port->Write(reinterpret_cast<const unsigned char*>(kAt), sizeof kAt - 1);
    printf("write AT:%d\r\n", w);
    SMSleepMs(kPauseMs);
    // Enough for the expected answer: an echoed "AT\r" takes 3 bytes and "\r\nOK\r\n" takes 6.
    int n = port->Read(reinterpret_cast<unsigned char*>(reply), kAtReplyMax, 0);
    if (n < 0) n = 0;
    reply[n] = '\0';
    if (n == 0) {
        printf("[CSMAlmGsm::GsmTest] Read AT Error\r");
        return 0;
    }
    if (!Holds(reply, "OK")) {
        printf("[CSMAlmGsm::GsmTest] Check AT Error\r");
        return 0;
    }
    // Variants without the full test pass on the OK alone; signal, SIM and operator are not asked
    // for.
    if (!Variant().fullTest) return 1;
    if (Exchange(port, kCsq, kPauseMs, reply, kReplyMax) == 0) return 0;
    // Too weak, garbled, or 99: no signal detectable at all.
    const int signal = TestSignal(reply);
    // 9 fails and 10 passes, 31 passes and 99 fails; -1, for an answer without digits, fails as
    // well.
    if (signal <= kWeakSignal || signal > kSignalMax) return 0;
    if (Exchange(port, kPin, kPauseMs, reply, kReplyMax) == 0) return 0;
    if (!Holds(reply, "READY")) {
        // A SIM that is not ready leads to a full modem restart. The settings made by GsmInit may
        // not survive it, so the ready flag is dropped and the next send initialises again. The
        // result is still 0, which lets the loop in DoFunc test once more after the restart.
        port->Write(reinterpret_cast<const unsigned char*>(kFullReset), sizeof kFullReset - 1);
        SMSleepMs(kResetPauseMs);
        m_bGsmInited = false;
        return 0;
    }
    if (Exchange(port, kOperator, kPauseMs, reply, kReplyMax) == 0) return 0;
    // A registered modem names its operator in quotes after a comma, as in +COPS: 0,0,"name";
    // without a network the answer is just +COPS: 0.
    return Holds(reply, ",\"") ? 1 : 0;
}

int CSMAlmGsm::GsmInit(ISerBase* port) {
    // Cleared first and set only at the very end, so a return halfway leaves the modem marked as
    // not ready and the next send starts over.
    m_bGsmInited = false;
    char reply[kReplyMax + 1];
    // The reset has to come first: it restores the modem's stored profile and would undo the echo,
    // PDU and error settings made below.
    if (Exchange(port, kReset, kPauseMs, reply, kReplyMax) == 0) {
        printf("[CSMAlmGsm::GsmInit] Read AT Error\r");
        return 0;
    }
    if (!Holds(reply, "OK")) {
        printf("[CSMAlmGsm::GsmInit] Check AT Error\r");
        return 0;
    }
    const tagGsmVariant& v = Variant();
    if (v.echoOff && (Exchange(port, kEchoOff, kPauseMs, reply, kReplyMax) == 0 || !Holds(reply, "OK")))
        return 0;
    if (v.simOperator) {
        if (Exchange(port, kSimState, kPauseMs, reply, kReplyMax) == 0 || !Holds(reply, "ESIMS: 1"))
            return 0;
        if (Exchange(port, kOperator, kPauseMs, reply, kReplyMax) == 0) return 0;
        bool known = false;
        // One known name anywhere in the answer is enough; with none of them initialisation fails.
        for (const char* name : kOperators) known = known || Holds(reply, name);
        if (!known) return 0;
    }
    if (Exchange(port, kCsq, kPauseMs, reply, kReplyMax) == 0) {
        printf("[CSMAlmGsm::GsmInit] Read \"AT+CSQ\" Error\r");
        return 0;
    }
    if (!TakeSignal(reply)) {
        printf("[CSMAlmGsm::GsmInit] Check \"AT+CSQ\" Error\r");
        return 0;
    }
    // PDU mode is needed because GsmSms sends its text as UCS2 in PDU fields, not as plain text.
    if (Exchange(port, kPduMode, kLongPauseMs, reply, kReplyMax) == 0) {
        printf("[CSMAlmGsm::GsmInit] Read \"AT+CMGF=0\" Error\r");
        return 0;
    }
    if (Exchange(port, kVerboseErrors, kLongPauseMs, reply, kReplyMax) == 0) {
        printf("[CSMAlmGsm::GsmInit] Check \"AT+CMEE=2\" Error\r");
        return 0;
    }
    m_bGsmInited = true;
    return 1;
}

int CSMAlmGsm::GsmSmsc(ISerBase* port) {
    // Emptied before asking, so after a failure no old centre remains and a later send that needs
    // one asks again.
    m_strSmsc.clear();
    char reply[kReplyMax + 1];
    if (Variant().combinedSmsc) {
        if (Exchange(port, kCharsetCentre, kPauseMs, reply, kReplyMax) == 0) return 0;
    } else {
        if (Exchange(port, kCharsets, kPauseMs, reply, kReplyMax) == 0) {
            printf("[CSMAlmGsm::GsmSmsc] Read \"AT+CSCS=?\" Error\r");
            return 0;
        }
        if (!Holds(reply, "OK")) {
            printf("[CSMAlmGsm::GsmSmsc] Check \"AT+CSCS=?\" Error\r");
            return 0;
        }
        if (Exchange(port, kCentre, kPauseMs, reply, kReplyMax) == 0) {
            printf("[CSMAlmGsm::GsmSmsc] Read \"AT+CSCA?\" Error\r");
            return 0;
        }
    }
    if (!Holds(reply, "OK")) {
        printf("获取当前的服务中心地址失败!\r");
        return 0;
    }
    // The quotes are searched only from "+CSCA" on, because an echo of the combined command holds
    // a quoted "GSM" before it. If the echo's own "+CSCA?" is found first, the next quote is still
    // the one that opens the number.
    const char* csca = strstr(reply, "+CSCA");
    const char* open = csca != NULL ? strchr(csca, '"') : NULL;
    const char* close = open != NULL ? strchr(open + 1, '"') : NULL;
    // +CSCA: "+8612345",145 stores 8612345 and returns 7. An empty pair of quotes leaves the
    // string empty, and the 0 returned counts as failure.
    if (close != NULL && close > open + 1) m_strSmsc = Intl(std::string(open + 1, close));
    return static_cast<int>(m_strSmsc.size());
}

int CSMAlmGsm::GsmSms(ISerBase* port) {
    printf("[CSMAlmGsm::GsmSms] m_bGsmInited = %d\n", m_bGsmInited ? 1 : 0);
    if (!m_bGsmInited) GsmInit(port);
    // The flag decides, not the result of GsmInit; a modem already marked ready skips
    // initialisation altogether.
    if (!m_bGsmInited) {
        printf("[CSMAlmGsm::GsmSms] GSM Init Error\r");
        return 0;
    }
    const tagGsmVariant& v = Variant();
    // With ownSmsc the message goes out with an empty SC_ADDR and no query here. The other
    // variants ask for the centre only while none is stored.
    if (v.ownSmsc)
        m_strSmsc.clear();
    else if (m_strSmsc.empty() && GsmSmsc(port) == 0)
        return 0;
    if (m_strNum.empty() || m_strSms.empty()) {
        printf("[CSMAlmGsm::GsmSms] GSM Num and Sms Error\r");
        return 0;
    }
    SM_PARAM param;
    // The zero fill also terminates the text: at most sizeof TP_UD - 1 bytes are copied in below,
    // without a terminator of their own.
    memset(&param, 0, sizeof param);
    if (!CopyNumber(param.SC_ADDR, m_strSmsc) || !CopyNumber(param.TP_DA, m_strNum)) {
        printf("[CSMAlmGsm::GsmSms] GSM Num Error\r");
        return 0;
    }
    // The limit is a number of characters, half the byte maximum, since UCS2 takes two bytes for
    // each. A text that is too long is shortened, whereas a number that is too long stops the
    // send.
    const int n = SmsGbkPrefix(m_strSms.data(),
                               static_cast<int>(std::min(m_strSms.size(), sizeof param.TP_UD - 1)),
                               SMS_UCS2_MAX / 2);
    memcpy(param.TP_UD, m_strSms.data(), static_cast<size_t>(n));
    param.TP_PID = 0;
    param.TP_DCS = SMS_DCS_UCS2;
    printf("[CSMAlmGsm::GsmSms] Check Init OK!");
    // Only 1 counts as sent; any other result is printed and becomes 0.
    const int result = gsmSendSms(port, &param, v.lineEnd);
    if (result == 1) {
        printf("[CSMAlmGsm::GsmSms] Send GSM OK!\r");
        return 1;
    }
    printf("[CSMAlmGsm::GsmSms] Send GSM Error! errno=%d\r\n", result);
    return 0;
}

int CSMAlmGsm::NumberAndText(ISerBase* port, const std::string& data) {
    if (!m_bGsmInited) GsmInit(port);
    if (!m_bGsmInited) return 0;
    // The modem and the centre are settled before the data is split, so a failure up to here
    // leaves the stored number as it was.
    if (m_strSmsc.empty() && GsmSmsc(port) == 0) return 0;
    std::string number;
    // When no number can be split off, the message goes to the one already stored.
    if (SplitNumberText(data, &number)) m_strNum = Intl(number);
    return GsmSms(port);
}

int CSMAlmGsm::DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) {
    std::string text;
    const bool hasData = TextArg(data, len, &text);
    printf("[CSMAlmGsm::DoFunc] addr=%d, func=%d, buf=%s\n", addr, cmd, Shown(data, len).c_str());
    const bool open = port != NULL && port->IsOpen();
    switch (cmd) {
    case SM_ALM_TEST:
        // Without data this answers 1 at once, with no traffic and even on a closed channel; with
        // data it initialises the modem again.
        if (!hasData) return 1;
        return open ? GsmInit(port) : 0;
    case SM_ALM_NUMBER: return Store(&m_strNum, hasData, Intl(text));
    case SM_ALM_TEXT: return Store(&m_strSms, hasData, text);
    case SM_ALM_SPARE: return Store(&m_strSpare, hasData, text);
    }
    // Commands that cannot work without a text are refused before the modem test, which may take
    // several seconds.
    if (!open || ((cmd == kCmdNumberText || cmd == SM_ALM_TEXT_SEND) && !hasData)) return 0;
    int failed = 0;
    // Each failed try costs at least 500 ms inside GsmTest and 1000 ms here, so giving up after
    // five takes 7.5 seconds or more, during which the caller is blocked. Four failures followed
    // by a pass still let the command run.
    while (GsmTest(port) == 0) {
        SMSleepMs(kTestPauseMs);
        if (++failed == kTestTries) {
            printf("GsmTest try Error: %d \n", failed);
            return 0;
        }
    }
    printf("GsmTest try: %d \n", failed);
    switch (cmd) {
    case kCmdCheck: return 1;
    case kCmdInit: return GsmInit(port);
    case kCmdCentre: return GsmSmsc(port);
    case kCmdNumberText: return NumberAndText(port, text);
    case SM_ALM_SEND: return GsmSms(port);
    case SM_ALM_TEXT_SEND:
        // Replaces the stored text for good, so a later SM_ALM_SEND repeats this message.
        m_strSms = text;
        return GsmSms(port);
    default: return 0;
    }
}
