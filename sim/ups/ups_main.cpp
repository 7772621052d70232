// upssim: UPS units on a pseudo-terminal, standing in for the units on one
// serial line.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ups_engine.h"

namespace {

const char kUsage[] =
    "usage: upssim --link PATH --profile q1|east|smart|iii [--addr N]... [--control FIFO]\n"
    "Serves UPS units on a new pseudo-terminal, linked at PATH (point a channel\n"
    "map at it), and prints \"upssim: slave <path>\" once it listens and\n"
    "\"upssim: got <command>\" for every command received.\n"
    "Profiles: q1 (Q1, Q2, F, I ... ending in CR), east (Q1, G1, G3, F, I), smart\n"
    "(single characters, replies ending in CR LF): one unit each; iii (byte\n"
    "frames, commands 81 and 86): one unit per --addr (default 1).\n"
    "Commands, one a line, from the control FIFO (created when missing) or else\n"
    "from standard input:\n"
    "  reply QUERY TEXT              the reply to QUERY, without its closing CR\n"
    "  noreply QUERY                 QUERY goes unanswered\n"
    "  word ADDR CMD OFFSET VALUE    iii: a little-endian word of CMD's reply\n"
    "                                (CMD hex, OFFSET and VALUE decimal)\n"
    "  byte ADDR CMD OFFSET VALUE    iii: a byte of it (VALUE hex)\n"
    "  fault [ADDR] none|silent|noframe|short|garbled\n"
    "                                noframe: the reply without its closing\n"
    "                                bytes; short: its first half\n"
    "  log                           the commands received; clear forgets them\n";

volatile sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }

struct tagSim {
    std::string link;
    std::string control;
    std::string profile;
    std::vector<int> addrs;
};

bool ParseArgs(int argc, char** argv, tagSim* sim) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const char* v = argv[i + 1];
        if (a == "--link") {
            sim->link = v;
        } else if (a == "--profile") {
            sim->profile = v;
        } else if (a == "--control") {
            sim->control = v;
        } else if (a == "--addr") {
            char* end = NULL;
            const long n = strtol(v, &end, 10);
            if (*end != '\0' || n < 0 || n > 255) return false;
            sim->addrs.push_back(static_cast<int>(n));
        } else {
            return false;
        }
    }
    if (argc % 2 == 0 || sim->link.empty()) return false;
    if (sim->addrs.empty()) sim->addrs.push_back(1);
    return true;
}

void RawMode(int fd) {
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return;
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
}

// The master side; *slave stays open so the line never hangs up while the
// program under test closes and reopens it.
int OpenPty(std::string* path, int* slave) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    const char* name = ptsname(master);
    if (name == NULL) return -1;
    *path = name;
    *slave = open(name, O_RDWR | O_NOCTTY);
    if (*slave < 0) return -1;
    RawMode(*slave);
    RawMode(master);
    return master;
}

int OpenControl(const std::string& path) {
    if (path.empty()) return STDIN_FILENO;
    if (mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) return -1;
    // Read-write, so the FIFO never reads as closed between writers.
    return open(path.c_str(), O_RDWR | O_NONBLOCK);
}

void RunCommands(vekups::UpsEngine& engine, std::string* pending) {
    size_t nl;
    while ((nl = pending->find('\n')) != std::string::npos) {
        const std::string line = pending->substr(0, nl);
        pending->erase(0, nl + 1);
        std::string out;
        const std::string why = engine.Command(line, &out);
        fputs(out.c_str(), stdout);
        if (!why.empty()) printf("upssim: %s: %s\n", line.c_str(), why.c_str());
    }
}

int Serve(vekups::UpsEngine& engine, int master, int control) {
    std::string pending;
    bool controlOpen = true;
    while (!g_stop) {
        struct pollfd fds[2] = {{master, POLLIN, 0}, {control, POLLIN, 0}};
        const int ready = poll(fds, controlOpen ? 2 : 1, 500);
        if (ready < 0 && errno != EINTR) return 1;
        if (ready <= 0) continue;
        uint8_t buf[512];
        if (fds[0].revents & POLLIN) {
            const ssize_t n = read(master, buf, sizeof buf);
            const size_t logged = engine.Log().size();
            const std::string reply = n > 0 ? engine.Feed(buf, static_cast<size_t>(n)) : "";
            for (size_t i = logged; i < engine.Log().size(); i++)
                printf("upssim: got %s\n", engine.Log()[i].c_str());
            if (!reply.empty() &&
                write(master, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size()))
                printf("upssim: reply not written: %s\n", strerror(errno));
        }
        if (controlOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
            const ssize_t n = read(control, buf, sizeof buf);
            if (n > 0)
                pending.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
            else if (n == 0)
                controlOpen = false;  // standard input ended; keep serving
            RunCommands(engine, &pending);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, NULL, _IOLBF, 0);
    tagSim sim;
    vekups::Profile profile;
    if (!ParseArgs(argc, argv, &sim) || !vekups::ParseProfile(sim.profile, &profile)) {
        fputs(kUsage, stderr);
        return 2;
    }
    vekups::UpsEngine engine(profile, sim.addrs);
    signal(SIGINT, OnStop);
    signal(SIGTERM, OnStop);
    signal(SIGPIPE, SIG_IGN);

    std::string slavePath;
    int slave = -1;
    const int master = OpenPty(&slavePath, &slave);
    const int control = OpenControl(sim.control);
    if (master < 0 || control < 0) {
        printf("upssim: cannot open the pty or the control FIFO: %s\n", strerror(errno));
        return 1;
    }
    unlink(sim.link.c_str());
    if (symlink(slavePath.c_str(), sim.link.c_str()) != 0) {
        printf("upssim: cannot link %s: %s\n", sim.link.c_str(), strerror(errno));
        return 1;
    }
    printf("upssim: slave %s\n", slavePath.c_str());
    const int rc = Serve(engine, master, control);
    unlink(sim.link.c_str());
    return rc;
}
