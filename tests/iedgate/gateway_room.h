// A room for one run of the real iedgate: a scratch working directory with
// the program and both plug-ins linked in, the panel simulator on a pty, a
// silent air-conditioner pty, the digital-I/O file, and the process itself
// with its output collected.
#ifndef VEK_TEST_GATEWAY_ROOM_H
#define VEK_TEST_GATEWAY_ROOM_H

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "panel_engine.h"
#include "panel_pty.h"
#include "vektest.h"

namespace vekroom {

using vektest::FreePort;

struct RoomOptions {
    bool dbPlugin = true;  // link libvekdb.so into the working directory
    bool airc = true;      // publish the air-conditioner pty
    std::string lockDir;   // where the lock file goes; empty: the room itself
};

class GatewayRoom {
public:
    explicit GatewayRoom(const RoomOptions& opt = RoomOptions());
    ~GatewayRoom();

    const std::string& dir() const { return m_dir.path(); }
    vekpanel::PanelEngine& panel() { return m_panel; }
    // Sends a key report from the panel now.
    void Key(uint16_t addr, uint16_t value);

    // Starts ./iedgate in the room with the given arguments. A new start
    // after the last run ended begins a fresh output and panel log.
    void Start(const std::vector<std::string>& args);
    // Waits until the output holds text at least count times.
    bool WaitFor(const std::string& text, int count = 1, int timeoutMs = 30000);
    // Waits for the process to end; its exit status, or -1 on time-out.
    int WaitExit(int timeoutMs = 30000);
    void Signal(int sig);
    // Waits until the process catches sig (its handler is installed).
    bool WaitCatches(int sig, int timeoutMs = 30000);
    pid_t pid() const { return m_pid; }
    std::string Output();

private:
    void Collect(int fd);

    vektest::TempDir m_dir;
    vekpanel::PanelEngine m_panel;
    vekpanel::PanelPty m_panelPty;
    std::unique_ptr<vektest::Pty> m_airc;
    std::string m_map;
    std::string m_lockDir;
    pid_t m_pid = -1;
    int m_status = -1;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_out;
};

class GatewayRoom;
// Starts the gateway on a free port and waits until it serves; the port,
// or -1 when it did not come up.
int StartServing(GatewayRoom& room, const std::vector<std::string>& extraArgs = {});

// Polls cond until it holds or timeoutMs passed; what it last gave.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 30000);

// Number of times text occurs in s.
int Count(const std::string& s, const std::string& text);

}  // namespace vekroom

#endif
