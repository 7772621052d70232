/*
 * Calls go straight to the shared engine and nothing here waits, so a Read finds only what the
 * engine has already queued.
 */
#include "panel_ser.h"

#include <cstring>

namespace vekpanel {

int PanelSer::Purge()
{
    unsigned char sink[256];
    while (m_engine.TakeOutput(sink, sizeof sink) > 0) {
    }
    return 1;
}

int PanelSer::Read(unsigned char* buf, int max, int wait)
{
    // Recorded ahead of the argument check, so a refused read shows in Waits() too.
    m_waits.push_back(wait);
    if (!buf || max <= 0) return 0;
    return static_cast<int>(m_engine.TakeOutput(buf, static_cast<size_t>(max)));
}

int PanelSer::Write(const unsigned char* buf, int len)
{
    if (m_failWrites || !buf || len < 0) return -1;
    m_engine.Feed(buf, static_cast<size_t>(len));
    return len;
}

int PanelSer::WriteStr(const char* text)
{
    if (!text) return 0;
    return Write(reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
}

}  // namespace vekpanel
