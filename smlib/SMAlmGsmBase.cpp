/*
 * Keeps the number, texts and signal level a message driver works with, and parses the data that
 * supplies them. A derived DoFunc turns its raw argument into text with TextArg and passes it to
 * Store or SplitNumberText, while the driver's initialisation hands the modem's reply to
 * TakeSignal. DataVal, DataGet and DataUpd then report the level kept there without asking the
 * modem again.
 */
#include "SMAlmGsmBase.h"

#include <stdio.h>
#include <string.h>

#include "ISerBase.h"

namespace {
const int kSignalMax = 31;
}

CSMAlmGsmBase::CSMAlmGsmBase(const tagSMProfile& profile)
    : CSMAlarmBase(profile), m_nSignal(0) {
    m_nData = 1;
}

int CSMAlmGsmBase::ChkDb(tagSMItem* item) { return ChkAlarmDb(item, true); }

intptr_t CSMAlmGsmBase::DataVal(int fld) { return fld == 1 ? m_nSignal : -1; }

int CSMAlmGsmBase::DataGet(ISerBase* port, int addr, int) {
    if (port == NULL || !port->IsOpen()) return 0;
    printf("[P%02d] SMAlmGsm: s=%d \r\n", m_pItem != NULL ? m_pItem->Addr : addr, m_nSignal);
    return 1;
}

int CSMAlmGsmBase::DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) {
    return StoreSignal(flags, almBits, snapId, sid, his, m_nSignal);
}

bool CSMAlmGsmBase::TextArg(const void* data, int len, std::string* text) {
    if (data == NULL) return false;
    const char* p = static_cast<const char*>(data);
    text->assign(p, len > 0 ? strnlen(p, static_cast<size_t>(len)) : strlen(p));
    return true;
}

int CSMAlmGsmBase::Store(std::string* field, bool hasData, const std::string& text) {
    if (!hasData) return 0;
    *field = text;
    return static_cast<int>(field->size());
}

// Without a ';' *number is left untouched, so a caller that passes its stored number keeps it.
// "123;a;b" gives the number "123" and the text "a;b".
bool CSMAlmGsmBase::SplitNumberText(const std::string& data, std::string* number) {
    const size_t semi = data.find(';');
    if (semi == std::string::npos) {
        m_strSms = data;
        return false;
    }
    *number = data.substr(0, semi);
    m_strSms = data.substr(semi + 1);
    return true;
}

std::string CSMAlmGsmBase::Shown(const void* data, int len) {
    std::string text;
    return TextArg(data, len, &text) ? text : "(null)";
}

// *value is written only on success, so a refused answer leaves the previous signal in place.
int CSMAlmGsmBase::CsqValue(const char* text, size_t n, int* value) {
    size_t i = 0;
    while (i < n && text[i] == ' ') i++;
    int v = 0, digits = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; i++, digits++) v = v * 10 + (text[i] - '0');
    while (i < n && text[i] == ' ') i++;
    if (digits == 0 || digits > 2 || i != n || v > kSignalMax) return 0;
    *value = v;
    return 1;
}

// For "+CSQ: 23,0" the part between colon and comma is " 23", n is 3 and m_nSignal becomes 23.
bool CSMAlmGsmBase::TakeSignal(const char* reply) {
    const char* colon = strchr(reply, ':');
    const char* comma = colon != NULL ? strchr(colon, ',') : NULL;
    if (comma == NULL) return false;
    const size_t n = static_cast<size_t>(comma - colon - 1);
    if (n == 1 && colon[1] <= '5') return false;
    return CsqValue(colon + 1, n, &m_nSignal) == 1;
}
