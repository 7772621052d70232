// sersim: one serial device that speaks no Modbus, on a pseudo-terminal.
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

#include "sersim.h"

namespace {

const char kUsage[] =
    "usage: sersim --personality NAME [--link PATH] [--load FILE]... [--control FIFO]\n"
    "              [--log FILE]\n"
    "Plays one device on a new pseudo-terminal and prints \"sersim: slave <path>\"\n"
    "once it listens; --link publishes the slave side as a symlink. Every\n"
    "request received is appended to the log as \"rx <hex>\".\n"
    "Commands, one a line, from the control FIFO (else standard input); files\n"
    "of --load hold the same lines:\n"
    "  personality NAME      camera, card, controller, almmodule, dialer, gsm or cdma\n"
    "  set KEY VALUE         a setting (camera: picture, length, burst;\n"
    "                        card: rec card st date time door b25 b28 r0;\n"
    "                        controller: serial rec card st door date time ...;\n"
    "                        almmodule: id status signal request io (hex digits)\n"
    "                        answer, break xor|cmd|len|split;\n"
    "                        dialer: csq unread, break noend;\n"
    "                        gsm: variant csq sim smsc operator capture,\n"
    "                        break noprompt|lateprompt|pduerror;\n"
    "                        cdma: csq capture, break senderror|sendsilent)\n"
    "                        burstms: pause between the bursts of a reply\n"
    "  fault none|silent|short|length|garbled\n"
    "                        short: half the reply; length: one byte short;\n"
    "                        garbled: a byte in the middle changed\n"
    "  load FILE\n";

// Silence that ends a request on the line.
const int kFrameGapMs = 4;

volatile sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }

int OpenPty(std::string* path, int* slave) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    const char* name = ptsname(master);
    if (name == NULL) return -1;
    *path = name;
    // Held open so the line never hangs up while the program under test
    // closes and reopens it.
    *slave = open(name, O_RDWR | O_NOCTTY);
    if (*slave < 0) return -1;
    struct termios t;
    for (int fd : {master, *slave})
        if (tcgetattr(fd, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(fd, TCSANOW, &t);
        }
    return master;
}

int OpenControl(const std::string& path) {
    if (path.empty()) return STDIN_FILENO;
    if (mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) return -1;
    return open(path.c_str(), O_RDWR | O_NONBLOCK);
}

void RunCommands(SerDevice& dev, std::string* pending) {
    size_t nl;
    while ((nl = pending->find('\n')) != std::string::npos) {
        const std::string line = pending->substr(0, nl);
        pending->erase(0, nl + 1);
        const std::string why = SerCommand(dev, line);
        if (!why.empty()) printf("sersim: %s: %s\n", line.c_str(), why.c_str());
    }
}

void Answer(SerDevice& dev, int master, FILE* log, const std::string& request) {
    if (log != NULL) {
        fprintf(log, "rx %s\n", SerHex(request).c_str());
        fflush(log);
    }
    const SerReply reply = SerAnswer(dev, request);
    const long pauseMs = dev.Int("burstms", 20);
    for (size_t i = 0; i < reply.size(); i++) {
        if (i > 0) usleep(static_cast<useconds_t>(pauseMs * 1000));
        if (write(master, reply[i].data(), reply[i].size()) != static_cast<ssize_t>(reply[i].size()))
            printf("sersim: reply not written: %s\n", strerror(errno));
    }
}

int Serve(SerDevice& dev, int master, int control, FILE* log) {
    std::string request, pending;
    bool controlOpen = control >= 0;
    while (!g_stop) {
        struct pollfd fds[2] = {{master, POLLIN, 0}, {control, POLLIN, 0}};
        const int ready = poll(fds, controlOpen ? 2 : 1, request.empty() ? 500 : kFrameGapMs);
        if (ready < 0 && errno != EINTR) return 1;
        if (ready == 0 && !request.empty()) {
            Answer(dev, master, log, request);
            request.clear();
        }
        if (ready <= 0) continue;
        char buf[512];
        if (fds[0].revents & POLLIN) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0 && request.size() < 4096) request.append(buf, static_cast<size_t>(n));
        }
        if (controlOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
            const ssize_t n = read(control, buf, sizeof buf);
            if (n > 0) pending.append(buf, static_cast<size_t>(n));
            if (n == 0) controlOpen = false;
            RunCommands(dev, &pending);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, NULL, _IOLBF, 0);
    SerDevice dev;
    std::string link, control, logPath;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (i + 1 >= argc) {
            fputs(kUsage, stderr);
            return 2;
        }
        const std::string v = argv[++i];
        std::string why;
        if (a == "--personality")
            why = SerCommand(dev, "personality " + v);
        else if (a == "--load")
            why = SerCommand(dev, "load " + v);
        else if (a == "--link")
            link = v;
        else if (a == "--control")
            control = v;
        else if (a == "--log")
            logPath = v;
        else
            why = "unknown option " + a;
        if (!why.empty()) {
            printf("sersim: %s\n", why.c_str());
            fputs(kUsage, stderr);
            return 2;
        }
    }
    if (dev.personality.empty()) {
        fputs(kUsage, stderr);
        return 2;
    }
    signal(SIGINT, OnStop);
    signal(SIGTERM, OnStop);
    signal(SIGPIPE, SIG_IGN);
    FILE* log = logPath.empty() ? NULL : fopen(logPath.c_str(), "a");
    std::string slavePath;
    int slave = -1;
    const int master = OpenPty(&slavePath, &slave);
    const int ctl = OpenControl(control);
    if (master < 0 || ctl < 0 || (!logPath.empty() && log == NULL)) {
        printf("sersim: cannot open the pty, the control FIFO or the log: %s\n", strerror(errno));
        return 1;
    }
    if (!link.empty()) {
        unlink(link.c_str());
        if (symlink(slavePath.c_str(), link.c_str()) != 0) {
            printf("sersim: cannot link %s: %s\n", link.c_str(), strerror(errno));
            return 1;
        }
    }
    printf("sersim: slave %s\n", slavePath.c_str());
    const int rc = Serve(dev, master, ctl, log);
    if (!link.empty()) unlink(link.c_str());
    if (log != NULL) fclose(log);
    return rc;
}
