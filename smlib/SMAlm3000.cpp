/*
 * Turns DoFunc commands into calls of the rmt_ layer for an alarm module, keeping the number and
 * the text in the object between calls. Commands that only store are answered first and need no
 * channel; the others need an open one and end in Action. The layer reaches the line through
 * function pointers, which the constructor sets to the wrappers below. These ignore the port given
 * to DoFunc and use one file-wide channel, so DoItem must have selected the device's record before
 * an action is asked for.
 */
#include "SMAlm3000.h"

#include <stdio.h>
#include <string.h>

#include "ISerBase.h"
#include "SMClasses.h"
#include "SMFormat.h"
#include "SMRmt.h"

namespace {

// The channel every port wrapper uses: the last record's.
ISerBase* g_alarmHandler = NULL;

// The result of Open is not passed on; a channel that is absent shows up later, as 1 from
// SendData.
int OpenPort(unsigned char, unsigned long) {
    if (g_alarmHandler != NULL) g_alarmHandler->Open(0);
    return 0;
}

// A write that fails is tried once more on the reopened channel; the last
// try is the one that counts.
int SendData(unsigned char* buf, unsigned long len) {
    if (g_alarmHandler == NULL || len > RMT_FRAME_MAX) return 1;
    const int n = static_cast<int>(len);
    int r = g_alarmHandler->Write(buf, n);
    // Only a negative result is retried. After a short write part of the frame is already on the
    // line, so a repeat would follow a fragment; it is reported as 1 instead.
    if (r < 0) {
        g_alarmHandler->Close();
        g_alarmHandler->Open(0);
        r = g_alarmHandler->Write(buf, n);
    }
    return r == n ? 0 : 1;
}

// Reads on until len bytes came or the line fell silent: a reply may
// arrive in more than one piece.
int RecvData(unsigned char* buf, unsigned long len, unsigned long* got) {
    *got = 0;
    if (g_alarmHandler == NULL || len > RMT_REPLY_MAX) return 0;
    while (*got < len) {
        const int r = g_alarmHandler->Read(buf + *got, static_cast<int>(len - *got), 0);
        // Silence (0) and an error (negative) both end the loop. The result is 0 either way, so
        // the caller recognises a short reply by *got alone.
        if (r <= 0) break;
        *got += static_cast<unsigned long>(r);
    }
    return 0;
}

int ClosePort(unsigned char) {
    if (g_alarmHandler != NULL) g_alarmHandler->Close();
    return 0;
}

int SetTimeoutPort(unsigned long gap, unsigned long wait) {
    if (g_alarmHandler != NULL)
        g_alarmHandler->SetTimeout(static_cast<int>(gap), static_cast<int>(wait));
    return 0;
}

int PurgePort(unsigned char) {
    if (g_alarmHandler != NULL) g_alarmHandler->Purge();
    return 0;
}

const tagSMProfile kProfile =
    SM_ALARM_PROFILE(0xA00, "VEK3000", "", "232接口,支持短信 彩信 电话等");

const char kCountryCode[] = "86";
const int kGsmSignalMax = 14;

}  // namespace

CSMBase* NewSMAlm3000() { return new CSMAlm3000(); }

CSMAlm3000::CSMAlm3000() : CSMAlarmBase(kProfile), m_val1(0), m_val2(0) {
    m_nData = 2;
    m_strNum[0] = m_strSms[0] = m_strSpare[0] = '\0';
    open_port = OpenPort;
    send_data = SendData;
    recv_data = RecvData;
    close_port = ClosePort;
    set_timeout = SetTimeoutPort;
    purge_port = PurgePort;
}

CSMAlm3000::~CSMAlm3000() {}

int CSMAlm3000::GetMask() { return 31; }
int CSMAlm3000::ChkDb(tagSMItem* item) { return ChkAlarmDb(item, false); }

intptr_t CSMAlm3000::DataVal(int fld) {
    if (fld == 1) return m_val1;
    if (fld == 2) return m_val2;
    return -1;
}

int CSMAlm3000::DataGet(ISerBase* port, int addr, int) {
    if (port == NULL || !port->IsOpen()) return 0;
    printf("[P%02d] SMAlm3000: s=%d \r\n", m_pItem != NULL ? m_pItem->Addr : addr, m_val1);
    return 1;
}

int CSMAlm3000::DataUpd(int, int*, int*, int, IDbBase*) { return 1; }

int CSMAlm3000::DoItem(tagSMItem* item, int reserved) {
    // A null item leaves the previous channel selected.
    if (item != NULL) g_alarmHandler = item->pSer;
    return CSMBase::DoItem(item, reserved);
}

// A number that does not fit whole is refused: a cut number would reach
// someone else.
int CSMAlm3000::SetNumber(const char* prefix, const char* data) {
    // Built in a local buffer first, so a refused number leaves the stored one intact. The field
    // takes 15 characters and the terminator: after the prefix 86, 13 more digits fit and 14 are
    // refused.
    char number[sizeof m_strNum];
    if (SMFormat(number, sizeof number, "%s%s", prefix, data) < 0) return 0;
    memcpy(m_strNum, number, sizeof number);
    return static_cast<int>(strlen(m_strNum));
}

int CSMAlm3000::DoFunc(ISerBase* port, int, int cmd, void* data, int) {
    const char* text = static_cast<const char*>(data);
    switch (cmd) {
    case SM_ALM_NUMBER:
        if (text == NULL) return 0;
        // An 11-digit number without the country code is stored with 13 digits, and 13 is the
        // result.
        return SetNumber(strncmp(text, kCountryCode, 2) == 0 ? "" : kCountryCode, text);
    // Stored as dialled, without a country code, but in the same field as the message number: the
    // last one stored serves both SM_ALM_SEND and SM_ALM_CALL.
    case SM_ALM_NUMBER_LINE: return text != NULL ? SetNumber("", text) : 0;
    case SM_ALM_TEXT:
    case SM_ALM_TEXT_LINE: return text != NULL ? SMCopyCut(m_strSms, sizeof m_strSms, text) : 0;
    case SM_ALM_SPARE: return text != NULL ? SMCopyCut(m_strSpare, sizeof m_strSpare, text) : 0;
    }
    if (port == NULL || !port->IsOpen()) return 0;
    if (cmd == SM_ALM_TIMEOUT) {
        port->SetTimeout(10, 1000);
        return 0;
    }
    return Action(cmd, text);
}

// The actions on the module; the rmt_ result 0 is an acknowledgement.
int CSMAlm3000::Action(int cmd, const char* text) {
    unsigned char status[4];
    unsigned char answer = 0;
    switch (cmd) {
    case SM_ALM_OFF:
    case SM_ALM_ON: {
        // Param1 selects the relay: 0 or no record is relay 0, any other value relay 1.
        const int relay = m_pItem != NULL && m_pItem->Param1 != 0 ? 1 : 0;
        // Success is 0 and failure -1 here, unlike the tests, messages and calls below, which
        // answer 1 and 0.
        return rmt_ctrl_relay(relay, cmd == SM_ALM_ON ? 1 : 0) == 0 ? 0 : -1;
    }
    case SM_ALM_SPEAK:
        if (text == NULL) return 0;
        return rmt_tts_local(const_cast<char*>(text)) == 0 ? 0 : -1;
    case SM_ALM_TEST:
        // The mere presence of data turns the test into a reset of the GSM side; its content is
        // not read.
        if (text != NULL) return rmt_reset_gsm() == 0 ? 1 : 0;
        if (rmt_get_status(status) != 0) return 0;
        // A status of 14 still passes and 15 fails.
        return status[1] > kGsmSignalMax ? 0 : 1;
    case SM_ALM_TEXT_SEND:
        if (text == NULL) return 0;
        // The new text replaces the stored one and stays there for a later SM_ALM_SEND.
        SMCopyCut(m_strSms, sizeof m_strSms, text);
        // fall through
    case SM_ALM_SEND: return rmt_send_sms(m_strNum, m_strSms, &answer) == 0 ? 1 : 0;
    case SM_ALM_TEST_LINE:
        if (text != NULL) return rmt_reset_pstn() == 0 ? 1 : 0;
        if (rmt_get_status(status) != 0) return 0;
        // Two line states count as an answer: 0 gives 1 and 1 gives 2. Any other state gives 0,
        // the same as a failed query.
        return status[2] == 0 ? 1 : status[2] == 1 ? 2 : 0;
    case SM_ALM_CALL: return rmt_pstn_dial(m_strNum, m_strSms) == 0 ? 1 : 0;
    default: return 0;
    }
}
