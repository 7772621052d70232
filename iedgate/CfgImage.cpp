// Reading the configuration image from the panel and applying it.
#include <cstdio>
#include <cstring>

#include "CfgImage.h"
#include "PanelMap.h"
#include "SerHelper.h"
#include "SvrWrapper.h"

int CfgNameLen(const BYTE* rec)
{
    int n = 0;
    while (n < CFG_NAME_MAX && rec[n] != 0x00 && rec[n] != 0xFF) n++;
    return n;
}

void CSvrWrapper::CfgLoad(int iOnSer)
{
    const int blockLen = 2 * CFG_BLOCK_WORDS;
    int n = 0;
    while (n < CFG_IMAGE_SIZE) {
        // A block lands in the image only when it came whole, so a bad reply
        // leaves the rest of the image as it was.
        BYTE block[(CFG_BLOCK_WORDS + 5) * 2];
        WORD addr = static_cast<WORD>(PNL_CFG_IMAGE + n / 2);
        if (CSerHelper::SerVarGet(m_aSer, block, addr, CFG_BLOCK_WORDS) != blockLen) break;
        std::memcpy(m_aCfg + n, block, blockLen);
        n += blockLen;
    }
    m_bCfg = n == CFG_IMAGE_SIZE;
    std::printf("CfgRead: 0x%x\n", n);
    if (m_bCfg) {
        CfgView();
        if (iOnSer) CSerHelper::SerLogAdd(m_aSer, "配置保存应用", 1, m_lstRecs);
    }
    CSerHelper::SerVarSet(m_aSer, PNL_CFG_SAVED, 0);
}

void CSvrWrapper::CfgView()
{
    for (int s = 0; s < CFG_DEVICE_SLOTS; s++) {
        const BYTE* rec = m_aCfg + CFG_DEVICE_RECS + CFG_REC_LEN * s;
        BYTE f = rec[CFG_FLAGS_AT];
        m_aCfgM[s] = f;
        if (f) std::printf("%.*s %d\n", CfgNameLen(rec), reinterpret_cast<const char*>(rec), f);
        CSerHelper::SerViewBy(m_aSer, s, f);
    }
    for (int g = 0; g < 4; g++) {
        int off = CFG_GROUP_RECS + CFG_GROUP_LEN * g;
        BYTE* count = m_aCfgC + 4 * g;
        for (int j = 0; j < 4; j++) {
            // The model and the panel have room for four of a kind per group.
            BYTE c = m_aCfg[off + CFG_GROUP_COUNT_AT + 2 * j];
            count[j] = c > CFG_GROUP_MAX ? CFG_GROUP_MAX : c;
        }
        std::printf("0x%x+C: %d %d %d %d\n", off, count[0], count[1], count[2], count[3]);
        for (int k = 0; k < CFG_GROUP_MAX; k++) {
            int icon = PNL_ICON + 16 * g + 3 * k;
            CSerHelper::SerViewCtl(m_aSer, icon, count[0] > k);
            CSerHelper::SerViewCtl(m_aSer, icon + 1, count[1] > k);
            CSerHelper::SerViewCtl(m_aSer, icon + 2, count[2] > k);
            CSerHelper::SerViewBy(m_aSer, CFG_DEVICE_SLOTS + 4 * g + k, count[3] > k ? 1 : 0);
        }
    }
}
