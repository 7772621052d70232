// panelsim: the touch panel of the room on a pty, driven through a control
// socket. See Usage() for the command set.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "panel_engine.h"
#include "panel_pty.h"

using vekpanel::PanelEngine;
using vekpanel::PanelPty;

namespace {

// Set by the signal handler and by the quit command, and checked by the waiting loops. volatile
// sig_atomic_t is what a handler may portably write.
volatile sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

// The caller picks the stream: stdout when help was asked for, stderr after a usage error.
void Usage(FILE* out)
{
    std::fputs(
        "usage: panelsim --link PATH [--load FILE] [--ctl SOCKET]\n"
        "\n"
        "Simulates the touch panel: 64K words of panel memory behind A5 5A frames\n"
        "on a raw pty. Read frames (83) get one reply, write frames (82) are stored\n"
        "without an answer, register frames (80/81) work on register memory.\n"
        "\n"
        "  --link PATH    symlink to the pty slave; put ttySP4=PATH into VEKSER_MAP\n"
        "  --load FILE    load panel memory first (format of the load command)\n"
        "  --ctl SOCKET   Unix stream socket taking one command per line; every\n"
        "                 answer ends with a line \"ok\" or \"err REASON\"\n"
        "\n"
        "Commands (numbers in hex):\n"
        "  key ADDR VALUE     send the key report A5 5A 06 83 ADDR 01 VALUE\n"
        "  load FILE          load memory: lines \"ADDR: HEX...\" store the bytes from\n"
        "                     word ADDR on, high byte first (\"0001\" is the word 1);\n"
        "                     '#' starts a comment line\n"
        "  set ADDR HEX...    store bytes as one load line would\n"
        "  dump ADDR COUNT    COUNT words from ADDR on one line\n"
        "  log                the frames received, one per line:\n"
        "                     W ADDR BYTES | R ADDR WORDS | w REG BYTES | r REG COUNT\n"
        "  clear              forget the frames received\n"
        "  mode MODE          answer reads normal|silent|short|garbage|key\n"
        "  quit               end the simulator\n"
        "\n"
        "SIGINT or SIGTERM end it too; the link is removed at the end.\n",
        out);
}

// Hex with or without 0x. The whole string must be used up, so "35g" fails; a number too large for
// strtoul() comes back as ULONG_MAX and fails the range check. v is written even when the result
// is false.
bool ParseNum(const std::string& s, unsigned long max, unsigned long* v)
{
    if (s.empty()) return false;
    char* end = nullptr;
    *v = std::strtoul(s.c_str(), &end, 16);
    return *end == '\0' && *v <= max;
}

// Runs one command line; returns the answer without the final status line
// in out, false with the reason in out on error.
bool RunCommand(PanelEngine& engine, PanelPty& pty, const std::string& line, std::string* out)
{
    std::istringstream in(line);
    std::string cmd, a, b;
    in >> cmd >> a;
    unsigned long addr = 0, val = 0;
    if (cmd == "key") {
        in >> b;
        // The comma expression stores the reason in out and then returns false; the other commands
        // report errors the same way.
        if (!ParseNum(a, 0xFFFF, &addr) || !ParseNum(b, 0xFFFF, &val)) return *out = "key ADDR VALUE", false;
        engine.InjectKey(static_cast<uint16_t>(addr), static_cast<uint16_t>(val));
        // The key is only queued so far. Without the kick it would wait until the pty thread's
        // poll() next returns, up to 100 ms.
        pty.Kick();
    } else if (cmd == "load") {
        std::string err;
        if (!engine.LoadFile(a, &err)) return *out = err, false;
    } else if (cmd == "set") {
        std::string rest;
        std::getline(in, rest);
        std::string err;
        if (!engine.LoadText(a + ":" + rest, &err)) return *out = err, false;
    } else if (cmd == "dump") {
        in >> b;
        // COUNT may be 10000 hex, the whole memory; a dump that passes FFFF goes on at 0000.
        if (!ParseNum(a, 0xFFFF, &addr) || !ParseNum(b, 0x10000, &val)) return *out = "dump ADDR COUNT", false;
        *out = engine.DumpWords(static_cast<uint16_t>(addr), val) + "\n";
    } else if (cmd == "log") {
        *out = engine.DumpLog();
    } else if (cmd == "clear") {
        engine.ClearLog();
    } else if (cmd == "mode") {
        vekpanel::ReplyMode mode;
        if (!vekpanel::ParseReplyMode(a, &mode)) return *out = "mode normal|silent|short|garbage|key", false;
        engine.SetMode(mode);
    } else if (cmd == "quit") {
        // Returns true like the other commands, so the client still gets its "ok" before
        // ServeControl() leaves its loop.
        g_stop = 1;
    } else {
        return *out = "unknown command " + cmd, false;
    }
    return true;
}

// Returns the listening socket, or -1 with nothing left open.
int OpenControl(const std::string& path)
{
    sockaddr_un sa{};
    // The path must leave room for its terminating NUL, which the strcpy() below relies on.
    if (path.size() >= sizeof sa.sun_path) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sa.sun_family = AF_UNIX;
    std::strcpy(sa.sun_path, path.c_str());
    // bind() fails if the path exists, so a socket file left by an earlier run has to go first.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that hung up
// into an error instead of a SIGPIPE that would end the simulator; the rest of the answer is then
// dropped.
void SendAll(int fd, const std::string& s)
{
    size_t off = 0;
    while (off < s.size()) {
        ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += static_cast<size_t>(n);
    }
}

// Serves the control socket until a stop is asked for.
void ServeControl(int lfd, PanelEngine& engine, PanelPty& pty)
{
    int cfd = -1;
    std::string pending;
    while (!g_stop) {
        // One client at a time: while one is connected the listening socket is not polled, and
        // others wait in its backlog.
        pollfd p = {cfd >= 0 ? cfd : lfd, POLLIN, 0};
        // The 200 ms timeout bounds how long a stop request goes unnoticed. A signal interrupting
        // poll() also lands here and leads back to the check of g_stop.
        if (poll(&p, 1, 200) <= 0) continue;
        if (cfd < 0) {
            // A failed accept() leaves cfd at -1, so the next round simply listens again.
            cfd = accept(lfd, nullptr, nullptr);
            continue;
        }
        char buf[512];
        ssize_t n = recv(cfd, buf, sizeof buf, 0);
        if (n <= 0) {
            close(cfd);
            cfd = -1;
            // Half a line from this client must not become the start of the next client's first
            // command.
            pending.clear();
            continue;
        }
        pending.append(buf, static_cast<size_t>(n));
        size_t nl;
        // recv() follows no line boundaries: one call may bring several commands or part of one.
        // An unfinished line stays in pending.
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl), out;
            pending.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            bool ok = RunCommand(engine, pty, line, &out);
            // Output from dump and log already ends in a newline, so the status gets a line of its
            // own. An empty line is answered too, as an unknown command.
            SendAll(cfd, ok ? out + "ok\n" : "err " + out + "\n");
        }
    }
    if (cfd >= 0) close(cfd);
}

}  // namespace

// Memory is loaded and the control socket opened before the pty starts, so the gateway never finds
// the link ahead of the loaded contents. Exit status is 2 for wrong usage and 1 for a failed
// start.
int main(int argc, char** argv)
{
    std::string link, load, ctl;
    for (int i = 1; i < argc; i++) {
        std::string opt = argv[i];
        // An option given last without its value fails this test and ends in the usage text.
        if ((opt == "--link" || opt == "--load" || opt == "--ctl") && i + 1 < argc) {
            (opt == "--link" ? link : opt == "--load" ? load : ctl) = argv[++i];
        } else {
            Usage(opt == "-h" || opt == "--help" ? stdout : stderr);
            return opt == "-h" || opt == "--help" ? 0 : 2;
        }
    }
    if (link.empty()) {
        Usage(stderr);
        return 2;
    }
    // Line buffering gets the start message out at once even when stdout is a pipe or a file.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    PanelEngine engine;
    std::string err;
    if (!load.empty() && !engine.LoadFile(load, &err)) {
        std::fprintf(stderr, "panelsim: %s\n", err.c_str());
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    int lfd = -1;
    if (!ctl.empty() && (lfd = OpenControl(ctl)) < 0) {
        std::fprintf(stderr, "panelsim: cannot listen on %s: %s\n", ctl.c_str(), std::strerror(errno));
        return 1;
    }
    PanelPty pty(engine);
    if (!pty.Start(link, &err)) {
        std::fprintf(stderr, "panelsim: %s\n", err.c_str());
        return 1;
    }
    std::printf("panelsim: %s -> %s\n", link.c_str(), pty.SlavePath().c_str());
    if (lfd >= 0) {
        ServeControl(lfd, engine, pty);
        close(lfd);
        unlink(ctl.c_str());
    } else {
        while (!g_stop) pause();
    }
    // Ends the pty thread and removes the link while engine, which that thread uses, still exists.
    pty.Stop();
    return 0;
}
