// sersim: one serial device that speaks no Modbus, on a pseudo-terminal.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sersim.h"
#include "sim_line.h"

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

// Silence that ends a request on the line, and the longest request.
const int kFrameGapMs = 4;
const size_t kRequestMax = 4096;

// A bad command is reported and serving goes on, whereas the same mistake in a start option ends
// the program.
void Command(SerDevice& dev, const std::string& text) {
    const std::string why = SerCommand(dev, text);
    if (!why.empty()) printf("sersim: %s: %s\n", text.c_str(), why.c_str());
}

void Answer(SerDevice& dev, CSimLine& line, FILE* log, const std::string& request) {
    // Logged before the answer is worked out, so a request that gets no reply shows too; the flush
    // lets another process read the line at once.
    if (log != NULL) {
        fprintf(log, "rx %s\n", SerHex(request).c_str());
        fflush(log);
    }
    const SerReply reply = SerAnswer(dev, request);
    // The pause falls between bursts: three bursts at the default 20 take at least 40 ms, and the
    // call returns only after the last one. An empty first burst still costs its pause, which lets
    // a personality delay its first bytes.
    const long pauseMs = dev.Int("burstms", 20);
    for (size_t i = 0; i < reply.size(); i++) {
        if (i > 0) usleep(static_cast<useconds_t>(pauseMs * 1000));
        line.Write(reply[i].data(), reply[i].size());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Line buffering passes on each finished line at once, even when stdout is a pipe or a file.
    setvbuf(stdout, NULL, _IOLBF, 0);
    SerDevice dev;
    std::string link, control, logPath;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        // Each option takes a value, so a last word without one, --help included, prints the usage
        // and exits with 2.
        if (i + 1 >= argc) {
            fputs(kUsage, stderr);
            return 2;
        }
        // Options take effect from left to right, so a later --load replaces settings of the same
        // key from an earlier one.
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
    // Checked after the whole command line because a loaded file may name the personality instead.
    if (dev.personality.empty()) {
        fputs(kUsage, stderr);
        return 2;
    }
    // Append mode keeps what earlier runs logged. Without --log the pointer stays NULL and Answer
    // skips logging.
    FILE* log = logPath.empty() ? NULL : fopen(logPath.c_str(), "a");
    if (!logPath.empty() && log == NULL) {
        printf("sersim: cannot open the log %s: %s\n", logPath.c_str(), strerror(errno));
        return 1;
    }
    int rc = 1;
    {
        // The inner block destroys the line before the log is closed below. If Open fails, rc is
        // still 1.
        CSimLine line("sersim");
        if (line.Open(link, control)) {
            tagSimHooks hooks;
            // The hooks hold references to dev, line and log, which all outlive the Serve call.
            hooks.onRequest = [&](const std::string& request) { Answer(dev, line, log, request); };
            hooks.onCommand = [&](const std::string& text) { Command(dev, text); };
            rc = line.Serve(hooks, kFrameGapMs, kRequestMax);
        }
    }
    if (log != NULL) fclose(log);
    return rc;
}
