// mbsim: Modbus RTU slaves on a pseudo-terminal, standing in for the devices
// on one RS-485 line.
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

#include "mbsim.h"

namespace {

const char kUsage[] =
    "usage: mbsim [--link PATH] [--image FILE]... [--control FIFO]\n"
    "Serves Modbus RTU slaves on a new pseudo-terminal and prints\n"
    "\"mbsim: slave <path>\" once it listens. --link publishes the slave side\n"
    "as a symlink (point a channel map at it).\n"
    "Commands, one a line, from the control FIFO (created when missing) or\n"
    "else from standard input; image files hold the same set lines:\n"
    "  set ADDR TABLE REG VALUE...   registers of TABLE from REG on: hr holding,\n"
    "                                ir input (other tables for profiles)\n"
    "  profile ADDR NAME             the slave answers with NAME's functions\n"
    "  fault ADDR none|silent|badcrc|short|exception|fewer [CODE]\n"
    "                                short: half the reply; fewer: a read\n"
    "                                answered well formed, one register short\n"
    "  load FILE                     set lines of an image file\n"
    "Function codes 3 and 4 read, 6 and 16 write holding registers; a\n"
    "request for a register not in the image answers exception 2.\n"
    "Profiles: airc, onoff, pd2206 (fc 4 one byte per register), bwdk3208e,\n"
    "transf, fd220 (fc 1 coils from table co), airc vendor codes 8, 9 and 11,\n"
    "fd220 fc 5 (one coil), pd2206 vendor fc 8 (words into table vw).\n";

// Silence that ends a request frame on the line.
const int kFrameGapMs = 4;

volatile sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }

struct tagSim {
    std::string link;
    std::string control;
    std::vector<std::string> images;
};

bool ParseArgs(int argc, char** argv, tagSim* sim) {
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        if (a == "--link")
            sim->link = argv[++i];
        else if (a == "--image")
            sim->images.push_back(argv[++i]);
        else if (a == "--control")
            sim->control = argv[++i];
        else
            return false;
    }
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

// Runs the complete lines in pending; keeps a partial last line.
void RunCommands(MbImage& image, std::string* pending) {
    size_t nl;
    while ((nl = pending->find('\n')) != std::string::npos) {
        const std::string line = pending->substr(0, nl);
        pending->erase(0, nl + 1);
        const std::string why = MbCommand(image, line);
        if (!why.empty()) printf("mbsim: %s: %s\n", line.c_str(), why.c_str());
    }
}

void Answer(MbImage& image, int master, const std::vector<uint8_t>& frame) {
    uint8_t reply[260];
    const int n = MbAnswer(image, frame.data(), static_cast<int>(frame.size()), reply);
    if (n > 0 && write(master, reply, static_cast<size_t>(n)) != n)
        printf("mbsim: reply not written: %s\n", strerror(errno));
}

int Serve(MbImage& image, int master, int control) {
    std::vector<uint8_t> frame;
    std::string pending;
    bool controlOpen = control >= 0;
    while (!g_stop) {
        struct pollfd fds[2] = {{master, POLLIN, 0}, {control, POLLIN, 0}};
        const int ready = poll(fds, controlOpen ? 2 : 1, frame.empty() ? 500 : kFrameGapMs);
        if (ready < 0 && errno != EINTR) return 1;
        if (ready == 0 && !frame.empty()) {  // the line fell silent: one request
            Answer(image, master, frame);
            frame.clear();
        }
        if (ready <= 0) continue;
        uint8_t buf[512];
        if (fds[0].revents & POLLIN) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0 && frame.size() + static_cast<size_t>(n) <= 512)
                frame.insert(frame.end(), buf, buf + n);
            else if (n > 0)
                frame.clear();  // noise longer than any frame
        }
        if (controlOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
            const ssize_t n = read(control, buf, sizeof buf);
            if (n > 0)
                pending.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
            else if (n == 0)
                controlOpen = false;  // standard input ended; keep serving
            RunCommands(image, &pending);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, NULL, _IOLBF, 0);
    tagSim sim;
    if (!ParseArgs(argc, argv, &sim)) {
        fputs(kUsage, stderr);
        return 2;
    }
    MbImage image;
    for (const std::string& file : sim.images) {
        const std::string why = MbLoad(image, file);
        if (!why.empty()) {
            printf("mbsim: %s\n", why.c_str());
            return 1;
        }
    }
    signal(SIGINT, OnStop);
    signal(SIGTERM, OnStop);
    signal(SIGPIPE, SIG_IGN);

    std::string slavePath;
    int slave = -1;
    const int master = OpenPty(&slavePath, &slave);
    const int control = OpenControl(sim.control);
    if (master < 0 || control < 0) {
        printf("mbsim: cannot open the pty or the control FIFO: %s\n", strerror(errno));
        return 1;
    }
    if (!sim.link.empty()) {
        unlink(sim.link.c_str());
        if (symlink(slavePath.c_str(), sim.link.c_str()) != 0) {
            printf("mbsim: cannot link %s: %s\n", sim.link.c_str(), strerror(errno));
            return 1;
        }
    }
    printf("mbsim: slave %s\n", slavePath.c_str());
    const int rc = Serve(image, master, control);
    if (!sim.link.empty()) unlink(sim.link.c_str());
    return rc;
}
