/*
 * Drives an alarm dialer by writing call-shaped text requests and reading replies made of lines.
 * DoFunc stores numbers and texts without needing a channel; the other commands need an open one,
 * and an action goes through Exchange, which writes the request, reads once and accepts the reply
 * when GetVals finds "OK" as its last line. An action calls Busy before it writes, so the device
 * counts as occupied even if the request fails. The host is expected to ask for Idle between
 * actions, as nothing here holds a request back while the time is running.
 */
#include "SMAlmSMT120.h"

#include <stdio.h>
#include <string.h>

#include "ISerBase.h"
#include "SMClasses.h"
#include "SMClock.h"

namespace {

const tagSMProfile kProfile =
    SM_ALARM_PROFILE(0xA08, "VEK-ALM SMT-120", "", "232接口,支持短信 彩信 电话等");

// Seconds that Idle waits after the start of an action; kBusyStart applies from construction.
const int kBusyStart = 20;
const int kBusySms = 15;
const int kBusyCall = 45;
const int kBusyShort = 5;
const int kReplyPauseMs = 100;
// A reply is read once into this many bytes. A longer one loses its end, and with it the final
// "OK" that Exchange looks for.
const int kReplyMax = 100;
const int kLocalMode = 2;
const char kLineEnd[] = "\r\r\n";

// A text as a request argument: a '"' would end the argument and CR or LF
// the request, so they become ' and a blank. Neither byte is ever the
// trail byte of a GBK character.
std::string Argument(const char* text, size_t n) {
    std::string arg(text, n);
    for (char& c : arg) {
        if (c == '"') c = '\'';
        if (c == '\r' || c == '\n') c = ' ';
    }
    return arg;
}

// The number at the start of a reply line; false when the line does not
// begin with one of at most nine digits.
bool LeadingNumber(const std::string& line, int* value) {
    size_t n = 0;
    int v = 0;
    while (n < line.size() && line[n] >= '0' && line[n] <= '9') {
        // Nine digits at most keep v below 1000000000, which fits a 32-bit int.
        if (++n > 9) return false;
        v = v * 10 + (line[n - 1] - '0');
    }
    // *value is untouched when there is no number, so a caller's field keeps its last reading.
    // "23,0" gives 23, as what follows the digits is ignored.
    if (n == 0) return false;
    *value = v;
    return true;
}

bool DigitsOnly(const char* text) {
    for (const char* p = text; *p != '\0'; p++)
        if (*p < '0' || *p > '9') return false;
    return true;
}

}  // namespace

CSMBase* NewSMAlmSMT120() { return new CSMAlmSMT120(); }

CSMAlmSMT120::CSMAlmSMT120()
    : CSMAlarmBase(kProfile), m_nSignal(0), m_nBuzzer(0), m_bInited(0), m_tLast(0), m_nBusy(0) {
    m_nData = 0;
    // A new object reports busy for its first 20 seconds.
    Busy(kBusyStart);
}

CSMAlmSMT120::~CSMAlmSMT120() {}

int CSMAlmSMT120::GetMask() { return 31; }
int CSMAlmSMT120::ChkDb(tagSMItem* item) { return ChkAlarmDb(item, true); }
intptr_t CSMAlmSMT120::DataVal(int fld) { return fld == 1 ? m_nSignal : -1; }

int CSMAlmSMT120::DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) {
    return StoreSignal(flags, almBits, snapId, sid, his, m_nSignal);
}

void CSMAlmSMT120::Busy(int seconds) {
    m_tLast = SMTickMs();
    m_nBusy = seconds;
}

// The long long factor makes the product 64 bits wide, like the tick difference. After Busy(15)
// the result turns to 1 once 15000 ms have passed.
int CSMAlmSMT120::Idle() const { return SMTickMs() - m_tLast >= m_nBusy * 1000LL ? 1 : 0; }

// Splits at each CR CR LF and skips empty lines: "23\r\r\nOK\r\r\n" gives "23" and "OK" and
// returns 2. A single CR or LF outside that sequence stays part of its line.
int CSMAlmSMT120::GetVals(std::vector<std::string>* lines, const unsigned char* reply, int n) {
    lines->clear();
    std::string line;
    for (int i = 0; i < n; i++) {
        if (i + 2 < n && memcmp(reply + i, kLineEnd, 3) == 0) {
            if (!line.empty()) lines->push_back(line);
            line.clear();
            // Two more bytes are skipped here and the loop's i++ takes the third.
            i += 2;
            continue;
        }
        line += static_cast<char>(reply[i]);
    }
    return static_cast<int>(lines->size());
}

bool CSMAlmSMT120::Exchange(ISerBase* port, const std::string& request, bool pause,
                            std::vector<std::string>* lines) {
    const int len = static_cast<int>(request.size());
    if (port->Write(reinterpret_cast<const unsigned char*>(request.data()), len) < len)
        return false;
    if (pause) SMSleepMs(kReplyPauseMs);
    unsigned char reply[kReplyMax];
    const int n = port->Read(reply, sizeof reply, 0);
    // The count is tested first because back() must not be called on an empty vector. A failed
    // read is passed on as zero bytes and ends in false.
    return GetVals(lines, reply, n > 0 ? n : 0) > 0 && lines->back() == "OK";
}

int CSMAlmSMT120::gsmInit(ISerBase* port) {
    std::vector<std::string> lines;
    return Exchange(port, "echo(0)\r\n", true, &lines) ? 1 : 0;
}

int CSMAlmSMT120::csq(ISerBase* port) {
    std::vector<std::string> lines;
    // Exchange returns true only with at least one line, so lines[0] exists. If that line is just
    // "OK", LeadingNumber refuses it and m_nSignal keeps its old value.
    return Exchange(port, "csq()\r\n", true, &lines) && LeadingNumber(lines[0], &m_nSignal) ? 1 : 0;
}

int CSMAlmSMT120::get_buzzer(ISerBase* port) {
    std::vector<std::string> lines;
    return Exchange(port, "get_buzzer()\r\n", true, &lines) && LeadingNumber(lines[0], &m_nBuzzer)
               ? 1
               : 0;
}

// The number goes between the quotes as it is, relying on DoFunc to store digits only; the text is
// passed through Argument first. The result says that the dialer acknowledged the request, not
// that a message arrived or a call was answered.
int CSMAlmSMT120::Message(ISerBase* port, const char* op, int busySeconds) {
    Busy(busySeconds);
    printf("AlmSMT120 %s\r", op);
    const std::string request = std::string(op) + "(\"" + m_strNum + "\",\"" +
                                Argument(m_strSms.data(), m_strSms.size()) + "\")\r\n";
    std::vector<std::string> lines;
    if (!Exchange(port, request, true, &lines)) return 0;
    printf("AlmSMT120 %s ok\r", op);
    return 1;
}

int CSMAlmSMT120::send_sms(ISerBase* port) { return Message(port, "send_sms", kBusySms); }
int CSMAlmSMT120::rf_call(ISerBase* port) { return Message(port, "rf_call", kBusyCall); }
int CSMAlmSMT120::line_call(ISerBase* port) { return Message(port, "line_call", kBusyCall); }

int CSMAlmSMT120::set_buzzer(ISerBase* port, int on) {
    Busy(kBusyShort);
    printf("AlmSMT120 set_buzzer:%d\r\n", on);
    std::vector<std::string> lines;
    if (!Exchange(port, on ? "set_buzzer(1)\r\n" : "set_buzzer(0)\r\n", true, &lines)) return 0;
    printf("AlmSMT120 set_buzzer ok\r");
    return 1;
}

int CSMAlmSMT120::device_reset(ISerBase* port) {
    Busy(kBusyShort);
    std::vector<std::string> lines;
    // This request is the one that reads its reply without the usual pause.
    if (!Exchange(port, "device_reset()\r\n", false, &lines)) return 0;
    printf("AlmSMT120 reset\r");
    return 1;
}

int CSMAlmSMT120::tts_play(ISerBase* port, int mode, const char* text, int len) {
    Busy(kBusyShort);
    // strnlen limits the text to len bytes, so it need not be zero-terminated. text must not be
    // NULL and len must be positive, which DoFunc checks.
    const std::string request = "tts_play(\"" +
                                Argument(text, strnlen(text, static_cast<size_t>(len))) + "\", " +
                                std::to_string(mode) + ")\r\n";
    std::vector<std::string> lines;
    return Exchange(port, request, true, &lines) ? 1 : 0;
}

int CSMAlmSMT120::DataGet(ISerBase* port, int addr, int) {
    if (port == NULL || !port->IsOpen()) return 0;
    // Neither result is looked at: a poll returns 1 on an open channel even if the dialer stays
    // silent, and the previous readings are then shown again.
    csq(port);
    get_buzzer(port);
    printf("[P%02d] SMAlmSMT-120: s=%d \r\n", m_pItem != NULL ? m_pItem->Addr : addr, m_nSignal);
    return 1;
}

int CSMAlmSMT120::DoFunc(ISerBase* port, int, int cmd, void* data, int len) {
    const char* text = static_cast<const char*>(data);
    // The setters come before the channel test, so they work with the port closed. They read the
    // text up to its NUL and do not use len.
    switch (cmd) {
    case SM_ALM_NUMBER:
    case SM_ALM_NUMBER_LINE:
        // Only digits: a number goes into a request between quotes.
        if (text == NULL || !DigitsOnly(text)) return 0;
        m_strNum = text;
        return static_cast<int>(m_strNum.size());
    case SM_ALM_TEXT:
    case SM_ALM_TEXT_LINE:
        if (text == NULL) return 0;
        m_strSms = text;
        return static_cast<int>(m_strSms.size());
    case SM_ALM_SPARE:
        if (text == NULL) return 0;
        m_strSpare = text;
        return static_cast<int>(m_strSpare.size());
    }
    if (port == NULL || !port->IsOpen()) return 0;
    // The reply goes to the caller's buffer as raw bytes, without GetVals or a test for "OK". The
    // result is the number of bytes read, and no NUL is added.
    if (cmd == SM_ALM_UNREAD) {
        if (data == NULL || len <= 0) return 0;
        static const char kUnread[] = "get_sms_unread()\r\n";
        const int n = static_cast<int>(sizeof kUnread - 1);
        if (port->Write(reinterpret_cast<const unsigned char*>(kUnread), n) < n) return 0;
        SMSleepMs(kReplyPauseMs);
        const int got = port->Read(static_cast<unsigned char*>(data), len, 0);
        return got > 0 ? got : 0;
    }
    // The echo request is sent twice before the first action, and m_bInited is set whatever the
    // answers are, so this happens once per object.
    if (!m_bInited) {
        gsmInit(port);
        gsmInit(port);
        m_bInited = 1;
    }
    switch (cmd) {
    case SM_ALM_OFF: return set_buzzer(port, 0);
    case SM_ALM_ON: return set_buzzer(port, 1);
    case SM_ALM_SPEAK: return text != NULL && len > 0 ? tts_play(port, kLocalMode, text, len) : 0;
    case SM_ALM_TEST:
    case SM_ALM_TEST_RF:
    case SM_ALM_TEST_LINE: return Idle();
    case SM_ALM_TIMEOUT: port->SetTimeout(10, 1000); return Idle();
    case SM_ALM_SEND: return send_sms(port);
    case SM_ALM_TEXT_SEND:
        if (text == NULL) return 0;
        // The text replaces the stored one and stays there for a later SM_ALM_SEND.
        m_strSms = text;
        return send_sms(port);
    case SM_ALM_CALL:
        // A non-zero Param1 in the record selects line_call; with zero, or without a record, the
        // call goes out by rf_call.
        return m_pItem != NULL && m_pItem->Param1 != 0 ? line_call(port) : rf_call(port);
    case SM_ALM_RESET: return device_reset(port);
    default: return 0;
    }
}
