// Command lines of the AT modems: bytes accumulate until a CR ends a
// command, so text without one runs into what comes next, as on a real
// modem. A leading LF (of a CR LF end) and blanks are dropped.
#ifndef VEK_AT_COMMANDS_H
#define VEK_AT_COMMANDS_H

#include <string>
#include <vector>

#include "sersim.h"

// The commands that req completes; the rest waits in the device's state.
inline std::vector<std::string> SerAtCommands(SerDevice& dev, const std::string& req) {
    std::string line = dev.Text(".line", "") + req;
    std::vector<std::string> cmds;
    size_t cr;
    while ((cr = line.find('\r')) != std::string::npos) {
        std::string cmd = line.substr(0, cr);
        line.erase(0, cr + 1);
        cmd.erase(0, cmd.find_first_not_of("\n "));
        if (!cmd.empty()) cmds.push_back(cmd);
    }
    line.erase(0, line.find_first_not_of('\n'));
    dev.settings[".line"] = line;
    return cmds;
}

#endif
