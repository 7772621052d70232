/*
 * Sends a stored text to a stored number through a CDMA module driven by AT commands. DoFunc
 * stores the parts or starts a send; a send initialises the module if m_bInited is not yet set,
 * converts the text from GBK to UTF-16, builds the hex message and writes it in PDU mode. Each
 * command must be answered with "OK" before the next goes out. Once set, m_bInited is not cleared
 * here, so later sends skip the initialisation.
 */
#include "SMAlmPTW75.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "ISerBase.h"
#include "SMAlmPTW75Msg.h"
#include "SMClasses.h"
#include "SMClock.h"
#include "SMSmsPdu.h"

namespace {

const tagSMProfile kProfile = SM_ALMGSM_PROFILE(0xA09, "VEK-ALM-PTW75");

// The signal query has to stay last, because CdmaInit takes the signal from the reply that its
// loop leaves behind.
const char* const kInit[] = {"AT\r\n", "ATZ\r\n", "ATE0\r\n", "AT+CSQ?\r\n"};
const char kPduMode[] = "AT+CMGF=0\r\n";
const int kPauseMs = 100;
const int kInitReplyMax = 128;
const int kReplyMax = 256;
// The text: at most 255 GBK bytes, and whole characters whose UTF-16 form
// (with its byte-order mark) fits the user data.
const int kTextBytesMax = 255;
const int kTextCharsMax = CDMA_UNITS_MAX - 1;
const int kLineMax = 512;

const int kCmdCheck = 0;
const int kCmdInit = 1;
const int kCmdCheck2 = 2;
const int kCmdNumberText = 3;

// Writes command, waits, reads one reply (at most max bytes): true when it
// holds "OK". reply holds max + 1.
bool Acknowledged(ISerBase* port, const char* command, char* reply, int max) {
    port->WriteStr(command);
    SMSleepMs(kPauseMs);
    int n = port->Read(reinterpret_cast<unsigned char*>(reply), max, 0);
    if (n < 0) n = 0;
    reply[n] = '\0';
    return strstr(reply, "OK") != NULL;
}

}  // namespace

CSMBase* NewSMAlmPTW75() { return new CSMAlmPTW75(); }

CSMAlmPTW75::CSMAlmPTW75() : CSMAlmGsmBase(kProfile), m_bInited(false) {}

CSMAlmPTW75::~CSMAlmPTW75() {}

int CSMAlmPTW75::GetMask() { return 4; }

int CSMAlmPTW75::CdmaInit(ISerBase* port) {
    if (port == NULL || !port->IsOpen()) return 0;
    char reply[kInitReplyMax + 1];
    for (const char* command : kInit)
        if (!Acknowledged(port, command, reply, kInitReplyMax)) return 0;
    if (!TakeSignal(reply)) return 0;
    m_bInited = true;
    return 1;
}

int CSMAlmPTW75::send_message_CDMA(ISerBase* port) {
    if (port == NULL || !port->IsOpen()) return 0;
    if (!m_bInited) CdmaInit(port);
    if (!m_bInited || m_strNum.empty() || m_strSms.empty()) return 0;
    const int n = SmsGbkPrefix(m_strSms.data(),
                               static_cast<int>(std::min<size_t>(m_strSms.size(), kTextBytesMax)),
                               kTextCharsMax);
    char utf16[4 * kTextBytesMax];
    // The octets include the byte-order mark and two of them make a unit: ten ASCII letters give
    // 22 octets, 11 units.
    const int octets = SmsConvert("UTF-16", "GBK", m_strSms.data(), n, utf16);
    char line[kLineMax];
    const int head = snprintf(line, sizeof line, "AT+CMGS=,\"");
    // The 3 held back from the size are for the closing quote, CR and LF. The hex text ends at
    // least one byte before its limit, so the NUL that memcpy copies along still fits in line.
    const int hex = CdmaMessageHex(m_strNum.c_str(), reinterpret_cast<unsigned char*>(utf16),
                                   octets / 2, line + head, static_cast<int>(sizeof line) - head - 3);
    if (hex < 0) {
        printf("[CSMAlmPTW75::send_message_CDMA] number or text refused\r\n");
        return 0;
    }
    memcpy(line + head + hex, "\"\r\n", 4);
    char reply[kReplyMax + 1];
    // PDU mode is set again for each send, and without its "OK" the message is not written.
    if (!Acknowledged(port, kPduMode, reply, kReplyMax)) return 0;
    return Acknowledged(port, line, reply, kReplyMax) ? 1 : 0;
}

int CSMAlmPTW75::DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) {
    std::string text;
    const bool hasData = TextArg(data, len, &text);
    printf("[CSMAlmPTW75::DoFunc] addr=%d, func=%d, buf=%s\n", addr, cmd, Shown(data, len).c_str());
    // This test comes before the setters, so storing a number or a text also returns 0 on a closed
    // channel.
    if (port == NULL || !port->IsOpen()) return 0;
    switch (cmd) {
    case kCmdCheck:
    case kCmdCheck2: return 1;
    case kCmdInit: return CdmaInit(port);
    case kCmdNumberText: {
        if (!hasData) return 0;
        // Initialising before the split means that a failure here leaves the stored number and
        // text as they were.
        if (!m_bInited) CdmaInit(port);
        if (!m_bInited) return 0;
        SplitNumberText(text, &m_strNum);
        return send_message_CDMA(port);
    }
    // With data the whole initialisation runs, even if it was done before; without data an open
    // channel is enough.
    case SM_ALM_TEST: return hasData ? CdmaInit(port) : 1;
    case SM_ALM_NUMBER: return Store(&m_strNum, hasData, text);
    case SM_ALM_TEXT: return Store(&m_strSms, hasData, text);
    case SM_ALM_SPARE: return Store(&m_strSpare, hasData, text);
    case SM_ALM_SEND: return send_message_CDMA(port);
    case SM_ALM_TEXT_SEND:
        if (!hasData) return 0;
        m_strSms = text;
        return send_message_CDMA(port);
    default: return 0;
    }
}
