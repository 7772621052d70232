/*
 * Runs a whole room of processes for integration tests by calling the roomctl.sh script. The
 * constructor starts the room on a free port and the destructor stops it; in between, tests query
 * the panel through the script, read the digital outputs from a file in the room's directory and
 * talk to the gateway through an MMS client. Failed reads come back as marker values instead of
 * exceptions, so they can be polled with WaitUntil.
 */
#include "room_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace vekroom {

namespace {

const int kStartTries = 3;  // a free port may be taken before iedgate binds it

// Single quotes for the shell.
std::string Quote(const std::string& s)
{
    // A quote inside closes the string, adds an escaped quote and reopens it: a'b becomes
    // 'a'\''b'.
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The last lines of every log of the room, for a room that failed.
std::string LogTails(const vektest::TempDir& dir)
{
    static const char* const kLogs[] = {"panelsim", "bus", "airc", "smhost", "iedgate"};
    const size_t kTail = 1500;
    std::string text;
    for (const char* name : kLogs) {
        std::ifstream in(dir.file(std::string("log/") + name + ".log"));
        std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A 2000-byte log is cut to its last 1500 bytes, marked by leading dots; an unreadable one
        // counts as empty.
        if (log.size() > kTail) log = "..." + log.substr(log.size() - kTail);
        text += std::string("--- ") + name + ".log\n" + log;
    }
    return text;
}

}  // namespace

Room::Room()
{
    std::string out;
    for (int i = 0; i < kStartTries; i++) {
        m_port = vektest::FreePort();
        const std::string start = "start --bin " + Quote(vektest::BinDir()) + " --port " +
                                  std::to_string(m_port) + " --owner " + std::to_string(getpid());
        if (Ctl(start, &out) == 0) return;
        out += LogTails(m_dir);
        // Clears a half-started room before the next try. It is needed after the last one too,
        // because the destructor does not run when the constructor throws.
        Ctl("stop");
    }
    throw std::runtime_error("the room does not come up: " + out);
}

Room::~Room() { Ctl("stop"); }

int Room::Ctl(const std::string& command, std::string* out) const
{
    // The command is inserted unquoted so that it splits into words; callers quote their own
    // arguments.
    const std::string line = "bash " + Quote(std::string(VEK_SOURCE_DIR) + "/tools/room/roomctl.sh") +
                             " -d " + Quote(m_dir.path()) + " " + command + " 2>&1";
    FILE* p = popen(line.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    const int status = pclose(p);
    if (out) *out = text;
    // A shell ended by a signal has no exit code and gives -1, as a failed popen does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Room::PanelWord(unsigned addr) const
{
    char cmd[32];
    std::snprintf(cmd, sizeof cmd, "panel dump %04X 1", addr);
    std::string out;
    if (Ctl(cmd, &out) != 0) return -1;
    try {
        // A word is at most FFFF (65535), so -1 stays free to mean failure.
        return std::stoi(out, nullptr, 16);
    } catch (const std::exception&) {
        return -1;
    }
}

std::string Room::PanelLog() const
{
    std::string out;
    // A failed command and an empty log look the same to the caller.
    return Ctl("panel log", &out) == 0 ? out : "";
}

int Room::DioOutputs() const
{
    std::ifstream in(file("dev/dio"), std::ios::binary);
    char b[2];
    // Without the cast, an output byte of FF could turn into -1, the mark for a missing or short
    // file.
    return in.read(b, 2) ? static_cast<unsigned char>(b[1]) : -1;
}

std::unique_ptr<vektest::MmsTestClient> Room::Client() const
{
    auto c = std::make_unique<vektest::MmsTestClient>();
    if (!c->connect("127.0.0.1", m_port) || !c->associate()) return nullptr;
    return c;
}

bool WaitUntil(const std::function<bool()>& cond, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Testing before looking at the clock gives the condition at least one try, even with a
        // timeout of 0, and a last one after the final sleep.
        if (cond()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

double ReadFloat(vektest::MmsTestClient& client, const std::string& item)
{
    vektest::MmsReadResult r = client.read("ANIEDMONT", item);
    // NAN compares unequal to everything, so a failed read never matches an expected value.
    if (!r.value || r.value->type() != MMS_FLOAT) return NAN;
    return r.value->getFloat();
}

int ReadBool(vektest::MmsTestClient& client, const std::string& item)
{
    vektest::MmsReadResult r = client.read("ANIEDMONT", item);
    // -1 counts as true in a condition, so compare the result with 1 or 0.
    if (!r.value || r.value->type() != MMS_BOOLEAN) return -1;
    return r.value->getBoolean() ? 1 : 0;
}

}  // namespace vekroom
