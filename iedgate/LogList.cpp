// State and paging of the panel's three log lists.
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "BufHelper.h"
#include "PanelMap.h"
#include "SerHelper.h"
#include "SvrWrapper.h"

namespace {

const int LOG_BLOCK_WORDS = 16;
const int LOG_MAX_RECS = 2048;  // the panel keeps at most this many lines per list

WORD BlockWord(const BYTE* block, int w) { return static_cast<WORD>(CBufHelper::wdFromBuf(block + 2 * w)); }

}  // namespace

void CSvrWrapper::LstInit()
{
    // The control thread counts lines under the channel lock: the state read
    // from the panel and the counts taken from it form one unit against it.
    std::lock_guard<std::recursive_mutex> lock(m_chLock);
    if (m_lstOk) return;
    const int words = 3 * LOG_BLOCK_WORDS;
    BYTE buf[(words + 5) * 2];
    WORD n = CSerHelper::SerVarGet(m_aSer, buf, PNL_LOG_STATE, words);
    std::printf("LstInit: read=%x\n", n);
    if (n != 2 * words) return;
    m_lstOk = true;
    for (int L = 0; L < 3; L++) {
        const BYTE* block = buf + 2 * LOG_BLOCK_WORDS * L;
        m_lstRecs[L] = BlockWord(block, PNL_LOG_RECS);
        m_lstPage[L] = BlockWord(block, PNL_LOG_PAGE);
        m_lstPageRecs[L] = static_cast<WORD>(BlockWord(block, PNL_LOG_PER_PAGE) >> 4);
    }
    std::printf("LstInit: recs=%d %d %d ipage=%d %d %d\n", m_lstRecs[0], m_lstRecs[1], m_lstRecs[2],
                m_lstPage[0], m_lstPage[1], m_lstPage[2]);
}

void CSvrWrapper::LstPage(BYTE ilst, BYTE inext)
{
    std::lock_guard<std::recursive_mutex> lock(m_chLock);  // the count moves with each line added
    if (!m_lstOk || ilst > 2) return;
    WORD perPage = m_lstPageRecs[ilst];
    if (perPage == 0) return;  // a list without lines per page cannot be paged
    WORD last = static_cast<WORD>(std::min(LOG_MAX_RECS / perPage + 1, m_lstRecs[ilst] / perPage + 1));
    WORD& page = m_lstPage[ilst];
    if (inext)
        page = page + 1 > last ? 0 : static_cast<WORD>(page + 1);
    else
        page = page > 0 ? static_cast<WORD>(page - 1) : last;
    CSerHelper::SerVarSet(m_aSer, static_cast<WORD>(PNL_LOG_STATE + 16 * ilst + PNL_LOG_PAGE), page);
}
