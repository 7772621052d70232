/*
 * Finds and loads the plug-in libraries and inspects what they leave open or export. Library holds
 * the dlopen handle, and the open() helpers fetch objects from the manager that Plugin obtained
 * through it. Those objects belong to the manager, so callers must not use them after release().
 */
#include "plugins.h"

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>

namespace vektest {

std::string BinDir() {
    char path[PATH_MAX];
    // readlink doesn't terminate its result; one byte is kept back for the NUL.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = '\0';
    std::string exe(path);
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

int OpenDescriptorsOf(const std::string& prefix) {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    int count = 0;
    while (struct dirent* e = readdir(dir)) {
        std::string link = std::string("/proc/self/fd/") + e->d_name;
        char target[PATH_MAX];
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        // Entries that are no links, "." and "..", are skipped here.
        if (n <= 0) continue;
        target[n] = '\0';
        // Whole path components only: /dev/pts/1 must not count /dev/pts/12.
        const std::string path(target);
        if (path.compare(0, prefix.size(), prefix) == 0 &&
            (path.size() == prefix.size() || path[prefix.size()] == '/'))
            ++count;
    }
    closedir(dir);
    return count;
}

// RTLD_NOW resolves undefined functions at load time, so a missing one shows up as a load error
// here and not in the middle of a test.
Library::Library(const std::string& path) : m_handle(dlopen(path.c_str(), RTLD_NOW)) {
    if (!m_handle) {
        const char* e = dlerror();
        m_error = e ? e : "dlopen failed";
    }
}

Library::~Library() {
    if (m_handle) dlclose(m_handle);
}

void* Library::symbol(const char* name) const { return m_handle ? dlsym(m_handle, name) : nullptr; }

IDbBase* DbPlugin::open(const std::string& name) const {
    return manager() ? manager()->CreateDb(name.c_str(), 0) : nullptr;
}

ISerBase* SerPlugin::open(const std::string& definition, int type) const {
    if (!manager()) return nullptr;
    ISerBase* ser = manager()->CreateSer(definition.c_str(), type);
    // A channel that fails to open isn't freed here, since the manager still owns it.
    if (!ser || !ser->Open(0)) return nullptr;
    return ser;
}

std::string DefinedSymbols(const std::string& file) {
    std::string cmd = "nm -D --defined-only '" + file + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "";
    std::string out;
    // A longer line arrives in pieces, which the appending joins again.
    char line[512];
    while (fgets(line, sizeof line, p)) out += line;
    // Output of an nm that exits with an error is dropped, even if some lines came.
    return pclose(p) == 0 ? out : "";
}

}  // namespace vektest
