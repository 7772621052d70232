/*
 * Turns a channel name into a path by asking the environment, then the configuration file, then
 * falling back to /dev. Both sources go through FindEntry and differ only in their separator.
 * ResolveChannel finally strips a "file:" prefix and reports it as a flag.
 */
#include "ChannelMap.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

const char kFilePrefix[] = "file:";

std::string Trim(const std::string& s) {
    const char* blanks = " \t\r\n";
    size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// The target of name in entries split by sep; false when not listed.
bool FindEntry(std::istream& in, char sep, const std::string& name, std::string* target) {
    std::string entry;
    while (std::getline(in, entry, sep)) {
        entry = Trim(entry);
        if (entry.empty() || entry[0] == '#') continue;
        size_t eq = entry.find('=');
        // Only the first '=' splits an entry, so a path may itself contain one.
        if (eq == std::string::npos || Trim(entry.substr(0, eq)) != name) continue;
        *target = Trim(entry.substr(eq + 1));
        // The first entry with the name decides. An empty target, as in "ttySP4=", counts as not
        // listed, and the search moves on to the next source.
        return !target->empty();
    }
    return false;
}

bool FindInEnv(const std::string& name, std::string* target) {
    const char* map = getenv("VEKSER_MAP");
    if (!map) return false;
    std::istringstream in(map);
    return FindEntry(in, ';', name, target);
}

bool FindInConf(const std::string& name, std::string* target) {
    std::ifstream in("vekser.conf");
    return in && FindEntry(in, '\n', name, target);
}

}  // namespace

SChannelTarget ResolveChannel(const std::string& name) {
    std::string target;
    if (!FindInEnv(name, &target) && !FindInConf(name, &target)) target = "/dev/" + name;
    // The size less one leaves out the closing NUL, so five characters are compared:
    // "file:/tmp/room/dio" gives /tmp/room/dio with bFile set.
    if (target.compare(0, sizeof kFilePrefix - 1, kFilePrefix) == 0)
        return {target.substr(sizeof kFilePrefix - 1), true};
    return {target, false};
}
