// The networked controller's reachability probes. The address text comes
// from the device list: it is checked before any tool sees it, and the tool
// gets it as one argument of its own.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "SMCardW.h"
#include "SMProcess.h"

namespace {

// Room for all a probe prints; the tools say little about one address.
const int kOutputMax = 4096;
const int kPortMax = 65535;

// Letters, digits, '.' and '-', never '-' first (the tool would take it for
// an option).
bool HostOk(const std::string& host) {
    if (host.empty() || host[0] == '-') return false;
    for (char c : host)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
    return true;
}

// The decimal port text, 1 to 65535; 0 for anything else.
int PortOf(const std::string& text) {
    if (text.empty() || text.size() > 5) return 0;
    for (char c : text)
        if (!isdigit(static_cast<unsigned char>(c))) return 0;
    const int port = atoi(text.c_str());
    return port >= 1 && port <= kPortMax ? port : 0;
}

// A line of the scan that says the port is open: "<port>/tcp open ...".
bool PortOpen(const char* out, int port) {
    char head[16];
    snprintf(head, sizeof head, "%d/tcp", port);
    const size_t headLen = strlen(head);
    for (const char* line = out; line != NULL && *line != '\0';) {
        if (strncmp(line, head, headLen) == 0 && (line[headLen] == ' ' || line[headLen] == '\t')) {
            const char* state = line + headLen;
            while (*state == ' ' || *state == '\t') state++;
            if (strncmp(state, "open", 4) == 0 &&
                (state[4] == ' ' || state[4] == '\t' || state[4] == '\n' || state[4] == '\r' ||
                 state[4] == '\0'))
                return true;
        }
        line = strchr(line, '\n');
        if (line != NULL) line++;
    }
    return false;
}

}  // namespace

int CardWProbe(const char* addrStr, int mode) {
    if (addrStr == NULL) return 0;
    const std::string text = addrStr;
    const size_t colon = text.find(':');
    const std::string host = text.substr(0, colon);
    int port = 0;
    if (mode == 2) {
        if (colon == std::string::npos) return 0;
        const size_t second = text.find(':', colon + 1);
        port = PortOf(text.substr(colon + 1, second == std::string::npos ? std::string::npos
                                                                          : second - colon - 1));
        if (port == 0) return 0;
    }
    if (!HostOk(host)) return 0;

    char portText[8];
    snprintf(portText, sizeof portText, "%d", port);
    const char* const ping[] = {"ping", host.c_str(), "-c", "1", NULL};
    const char* const nmap[] = {"nmap", host.c_str(), "-p", portText, NULL};
    if (mode == 2)
        printf("[CSMCardW::DataGet] nmap %s -p %d\n", host.c_str(), port);
    else
        printf("[CSMCardW::DataGet] ping %s -c 1\n", host.c_str());
    char out[kOutputMax];
    if (SMRunTool(mode == 2 ? nmap : ping, out, sizeof out) < 0) return 0;
    if (mode == 2) return PortOpen(out, port) ? 1 : 0;
    return strstr(out, "ttl=") != NULL ? 1 : 0;
}
