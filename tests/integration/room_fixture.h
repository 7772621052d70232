// One simulated room per test, run by the room's own script in a scratch
// folder, on a port of its own; stopped (every process) at the end, and by
// the script's watcher should the test die.
#ifndef VEK_TEST_ROOM_FIXTURE_H
#define VEK_TEST_ROOM_FIXTURE_H

#include <functional>
#include <memory>
#include <string>

#include "mms_client.h"
#include "vektest.h"

namespace vekroom {

class Room {
public:
    Room();  // throws std::runtime_error when the room does not come up
    ~Room();
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    int port() const { return m_port; }
    std::string file(const std::string& name) const { return m_dir.file(name); }
    std::string currentDb() const { return file("tmp/dbDat0.db3"); }
    std::string historyDb() const { return file("tmp/dbHis0.db3"); }

    // roomctl.sh COMMAND in this room; its exit status, output into out.
    int Ctl(const std::string& command, std::string* out = nullptr) const;
    // A panel word, read through the panel simulator; -1 on failure.
    int PanelWord(unsigned addr) const;
    // The frames the panel received (the simulator's log command).
    std::string PanelLog() const;
    // Output byte of the digital-I/O file (active-low).
    int DioOutputs() const;

    // A fresh association with the gateway.
    std::unique_ptr<vektest::MmsTestClient> Client() const;

private:
    vektest::TempDir m_dir;
    int m_port = -1;
};

// Polls cond every 50 ms until it holds or timeoutMs passed.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs);

// A float attribute read over MMS; NaN when it cannot be read.
double ReadFloat(vektest::MmsTestClient& client, const std::string& item);
// A boolean attribute; -1 when it cannot be read.
int ReadBool(vektest::MmsTestClient& client, const std::string& item);

}  // namespace vekroom

#endif
