#include "Channel.h"

#include <cstring>

namespace {

// Until the caller sets its own: a reply ends after 10 ms of silence, and its
// first byte is awaited for one second.
const int kDefaultGapMs = 10;
const int kDefaultWaitMs = 1000;

}  // namespace

CChannel::CChannel(const char* definition, int type, const std::string& name)
    : m_strDef(definition), m_nType(type), m_strName(name), m_nGapMs(kDefaultGapMs),
      m_nWaitMs(kDefaultWaitMs) {}

int CChannel::SetTimeout(int gapMs, int waitMs) {
    if (gapMs < 1 || waitMs < 0) return 0;
    m_nGapMs = gapMs;
    m_nWaitMs = waitMs;
    return 1;
}

int CChannel::WriteStr(const char* text) {
    if (!text) return -1;
    return Write(reinterpret_cast<const unsigned char*>(text), static_cast<int>(strlen(text)));
}
