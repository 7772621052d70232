#include "PanelRx.h"

#include <cstring>

#include "PanelMap.h"

namespace {

const int HEAD_LEN = 3;  // A5 5A len
const int CMD_AT = 3;    // A5 5A len cmd aH aL ...
const int COUNT_AT = 6;  // word count of a read reply

bool HeadAt(const BYTE* p, int n) { return n >= 2 && p[0] == PNL_HEAD0 && p[1] == PNL_HEAD1; }

// The panel reports every key as the reply to a read of that key's word
// (A5 5A 06 83 aH aL 01 vH vL); nine bytes of anything else are no key.
bool IsKeyReport(const BYTE* f, int len)
{
    return len == PNL_KEY_LEN && f[CMD_AT] == PNL_CMD_VAR_READ && f[COUNT_AT] == 1;
}

}  // namespace

int CPanelRx::TakeKey(BYTE* frame, int max)
{
    int at = 0;
    while (at < m_nKept) {
        int rest = m_nKept - at;
        if (!HeadAt(m_kept + at, rest)) {
            at++;
            continue;
        }
        if (rest < HEAD_LEN || rest < HEAD_LEN + m_kept[at + 2]) break;  // cut off by the end of the read
        int len = HEAD_LEN + m_kept[at + 2];
        if (IsKeyReport(m_kept + at, len) && len <= max) {
            std::memcpy(frame, m_kept + at, static_cast<size_t>(len));
            m_nKept = rest - len;
            std::memmove(m_kept, m_kept + at + len, static_cast<size_t>(m_nKept));
            return len;
        }
        at += len;
    }
    m_nKept = 0;
    return 0;
}

int CPanelRx::NextKey(ISerBase* pSer, BYTE* frame, int max)
{
    int n = TakeKey(frame, max);
    if (n || !pSer) return n;
    int got = pSer->Read(m_kept, READ_MAX, 0);
    if (got <= 0) return 0;
    m_nKept = got > READ_MAX ? READ_MAX : got;
    return TakeKey(frame, max);
}
