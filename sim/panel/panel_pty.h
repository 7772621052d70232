// Serves a PanelEngine on the master side of a pty. The slave is what the
// gateway opens; it is published as a symlink so that a channel-map entry
// ("ttySP4=<link>") can point at it. A thread moves bytes both ways.
#ifndef VEK_PANEL_PTY_H
#define VEK_PANEL_PTY_H

#include <atomic>
#include <string>
#include <thread>

#include "panel_engine.h"

namespace vekpanel {

class PanelPty {
public:
    explicit PanelPty(PanelEngine& engine) : m_engine(engine) {}
    ~PanelPty() { Stop(); }
    PanelPty(const PanelPty&) = delete;
    PanelPty& operator=(const PanelPty&) = delete;

    // Opens the pty in raw mode, links its slave at link (replacing an old
    // link) when link is not empty, and starts serving. False with a reason
    // in err on failure.
    bool Start(const std::string& link, std::string* err);
    void Stop();
    // Wakes the thread so that queued output (an injected key) goes out now.
    void Kick();
    const std::string& SlavePath() const { return m_slave; }

private:
    void Serve();
    void Flush();

    PanelEngine& m_engine;
    int m_master = -1;
    int m_slaveFd = -1;  // held open so the master never sees a hang-up
    int m_wake[2] = {-1, -1};
    std::string m_slave;
    std::string m_link;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

}  // namespace vekpanel

#endif
