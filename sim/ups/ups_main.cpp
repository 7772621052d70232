// upssim: UPS units on a pseudo-terminal, standing in for the units on one
// serial line.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "sim_line.h"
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

// The command line as given; profile stays text until main has it parsed.
struct tagSim {
    std::string link;
    std::string control;
    std::string profile;
    std::vector<int> addrs;
};

bool ParseArgs(int argc, char** argv, tagSim* sim) {
    // Options come in pairs of name and value. The loop stops before a last name that has no
    // value, which the check on argc below then catches.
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
    // argc counts the program name, so complete pairs make it odd: "upssim --link" gives 2 and is
    // refused. A missing profile is not noticed here; it fails in ParseProfile.
    if (argc % 2 == 0 || sim->link.empty()) return false;
    // Filled in for every profile, though the engine uses the addresses just for iii.
    if (sim->addrs.empty()) sim->addrs.push_back(1);
    return true;
}

// The engine frames the bytes itself: each piece goes to it as it comes.
void Feed(vekups::UpsEngine& engine, CSimLine& line, const std::string& bytes) {
    // Feed only appends to the log, so the entries from this index on are the commands that this
    // piece completed. The index is taken afresh on each call because a "clear" command may have
    // emptied the log in between.
    const size_t logged = engine.Log().size();
    const std::string reply =
        engine.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    for (size_t i = logged; i < engine.Log().size(); i++)
        printf("upssim: got %s\n", engine.Log()[i].c_str());
    line.Write(reply.data(), reply.size());
}

// The log's lines go out as they are; a complaint is printed behind the command that caused it. A
// successful command other than "log" prints nothing.
void Command(vekups::UpsEngine& engine, const std::string& text) {
    std::string out;
    const std::string why = engine.Command(text, &out);
    fputs(out.c_str(), stdout);
    if (!why.empty()) printf("upssim: %s: %s\n", text.c_str(), why.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // Line buffering lets a program reading this output through a pipe see each line at once
    // instead of when a buffer fills.
    setvbuf(stdout, NULL, _IOLBF, 0);
    tagSim sim;
    vekups::Profile profile;
    // The order matters: profile has no value until ParseProfile succeeds, and either failure ends
    // here before it is used.
    if (!ParseArgs(argc, argv, &sim) || !vekups::ParseProfile(sim.profile, &profile)) {
        fputs(kUsage, stderr);
        return 2;
    }
    vekups::UpsEngine engine(profile, sim.addrs);
    CSimLine line("upssim");
    if (!line.Open(sim.link, sim.control)) return 1;
    tagSimHooks hooks;
    // Both hooks hold references to engine and line, which outlive them because Serve runs inside
    // this scope.
    hooks.onRequest = [&](const std::string& bytes) { Feed(engine, line, bytes); };
    hooks.onCommand = [&](const std::string& text) { Command(engine, text); };
    return line.Serve(hooks, 0, 0);
}
