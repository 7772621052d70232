// Key reports from the touch panel.
#include <cstdio>

#include "BufHelper.h"
#include "PanelMap.h"
#include "SerHelper.h"
#include "SvrWrapper.h"

namespace {

const int KEY_FRAME_MAX = 100;
const BYTE KEYS_OUTPUT = PNL_ICON >> 8;  // 0x0Dxx: output and air-conditioner keys
const BYTE KEYS_SYSTEM = 0x00;           // 0x00xx: paging and configuration keys
const BYTE KEY_AIRC = PNL_KEY_AIRC & 0xFF;
const BYTE OUTPUT_KEYS = 3;              // 0x0D00 to 0x0D02: outputs 0 to 2
const BYTE AIRC_ADDR = 1;
const BYTE MODBUS_WRITE_REG = 6;

}  // namespace

// Handles at most one key report per call; the high byte of the address picks the key group.
// Returns 2 after a configuration reload, otherwise 0.
int CSvrWrapper::OnSer()
{
    BYTE f[KEY_FRAME_MAX];
    int n;
    {
        std::lock_guard<std::recursive_mutex> lock(m_chLock);
        n = m_panelRx.NextKey(m_aSer, f, sizeof f);
    }
    if (n != PNL_KEY_LEN) return 0;
    // Only the low byte of the key's value word is used.
    BYTE aH = f[4], aL = f[5], v = f[8];
    std::printf("recv: %d  ...%02x %02X\n", n, aH, aL);
    if (aH == KEYS_OUTPUT) {
        std::lock_guard<std::recursive_mutex> lock(m_chLock);
        if (aL < OUTPUT_KEYS) {
            // The panel has already changed its own icon: nothing to mirror.
            const BYTE cmd[2] = {aL, v};
            if (m_aDio) m_aDio->Write(cmd, sizeof cmd);
        } else if (aL == KEY_AIRC) {
            BYTE req[8];
            // The key value goes where the air-conditioner poll passes its start register, so it
            // selects the register and 1 is what gets written.
            int len = CBufHelper::ModBusCmd(req, AIRC_ADDR, MODBUS_WRITE_REG, v, 1);
            if (m_aAirc) m_aAirc->Write(req, len);
        }
        char text[32];
        if (CSerHelper::SerDxxNote(text, aL, v, 0)) CSerHelper::SerLogAdd(m_aSer, text, 1, m_lstRecs);
    } else if (aH == KEYS_SYSTEM) {
        // Low bytes 0xE0 to 0xE2 stand for lists 0 to 2: key 0x00E1 pages list 1, forward when v
        // is nonzero, back when it is 0.
        if (aL >= (PNL_KEY_PAGE & 0xFF) && aL < (PNL_KEY_PAGE & 0xFF) + 3) {
            // LstPage does nothing until the list state has been read, so a read that failed
            // earlier is tried again here.
            if (!m_lstOk) LstInit();
            LstPage(static_cast<BYTE>(aL - (PNL_KEY_PAGE & 0xFF)), v);
        } else if (aL == (PNL_KEY_CFG_SAVE & 0xFF) || aL == (PNL_CFG_SAVED & 0xFF)) {
            CSerHelper::SerVarSet(m_aSer, PNL_CFG_SAVED, 1);
            CfgLoad(1);
            return 2;
        }
    }
    return 0;
}
