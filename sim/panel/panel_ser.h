// The panel simulator as an in-process channel: what the gateway writes goes
// straight into the engine, Read hands back what the engine queued. Lets the
// gateway's panel routines run against a panel without a pty or a thread.
#ifndef VEK_PANEL_SER_H
#define VEK_PANEL_SER_H

#include "ISerBase.h"
#include "panel_engine.h"

namespace vekpanel {

class PanelSer : public ISerBase {
public:
    explicit PanelSer(PanelEngine& engine) : m_engine(engine) {}

    PanelEngine& Engine() { return m_engine; }
    // Makes every later Write fail (a panel line that is gone).
    void FailWrites(bool fail) { m_failWrites = fail; }
    // Waits passed to Read, in call order.
    const std::vector<int>& Waits() const { return m_waits; }

    int GetType() override { return 0; }
    const char* GetDef() override { return "ttySP4:9600,n,8,1"; }
    int Open(int) override { m_open = true; return 1; }
    int Close() override { m_open = false; return 1; }
    int IsOpen() override { return m_open ? 1 : 0; }
    int GetFd() override { return -1; }
    int SetTimeout(int, int) override { return 1; }
    int Purge() override;
    int Read(unsigned char* buf, int max, int wait) override;
    int Write(const unsigned char* buf, int len) override;
    int WriteStr(const char* text) override;

private:
    PanelEngine& m_engine;
    bool m_open = true;
    bool m_failWrites = false;
    std::vector<int> m_waits;
};

}  // namespace vekpanel

#endif
