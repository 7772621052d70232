// mbsim: Modbus RTU slaves on a pseudo-terminal, standing in for the devices
// on one RS-485 line.
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "mbsim.h"
#include "sim_line.h"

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

// Silence that ends a request frame on the line, and the longest frame.
const int kFrameGapMs = 4;
const size_t kFrameMax = 512;

// Strings left empty have a meaning in CSimLine::Open: no symlink, and commands from standard
// input.
struct tagSim {
    std::string link;
    std::string control;
    std::vector<std::string> images;
};

bool ParseArgs(int argc, char** argv, tagSim* sim) {
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        // Every option takes a value, so a last word standing alone is refused before it is looked
        // at. Repeated --image options add up in order, while a repeated --link or --control
        // replaces the earlier one.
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

void Answer(MbImage& image, CSimLine& line, const std::string& frame) {
    // The longest reply the register handlers build is 252 bytes; with the slave address and two
    // CRC bytes that makes 255.
    uint8_t reply[260];
    // The string is only a byte container: a frame may hold zero bytes, so its size is passed
    // along.
    const int n = MbAnswer(image, reinterpret_cast<const uint8_t*>(frame.data()),
                           static_cast<int>(frame.size()), reply);
    // A result of 0 or less writes nothing, so the requester sees only silence.
    if (n > 0) line.Write(reply, static_cast<size_t>(n));
}

// A bad command is reported and the simulator keeps serving, whereas a bad image file at startup
// ends the program.
void Command(MbImage& image, const std::string& text) {
    const std::string why = MbCommand(image, text);
    if (!why.empty()) printf("mbsim: %s: %s\n", text.c_str(), why.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // Output to a pipe or file would otherwise be fully buffered, and a script waiting for the
    // "slave" line would not see it in time.
    setvbuf(stdout, NULL, _IOLBF, 0);
    tagSim sim;
    if (!ParseArgs(argc, argv, &sim)) {
        fputs(kUsage, stderr);
        return 2;
    }
    MbImage image;
    // Images are loaded before the terminal is opened, so the registers are in place when the
    // slave path is announced. Where files set the same register, the later one wins.
    for (const std::string& file : sim.images) {
        const std::string why = MbLoad(image, file);
        if (!why.empty()) {
            printf("mbsim: %s\n", why.c_str());
            return 1;
        }
    }
    CSimLine line("mbsim");
    if (!line.Open(sim.link, sim.control)) return 1;
    tagSimHooks hooks;
    // The hooks capture image and line by reference, which holds because both outlive Serve. They
    // run one after the other in its loop, so the image needs no lock.
    hooks.onRequest = [&](const std::string& frame) { Answer(image, line, frame); };
    hooks.onCommand = [&](const std::string& text) { Command(image, text); };
    // Serve's result becomes the exit status: 0 after a stop signal, 1 when polling fails. On
    // return the destructor of line removes the symlink.
    return line.Serve(hooks, kFrameGapMs, kFrameMax);
}
