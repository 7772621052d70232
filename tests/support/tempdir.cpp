/*
 * Gives tests a temporary directory, environment variable or working directory that is undone when
 * the object goes out of scope. Constructors throw when a directory can't be created or entered,
 * while destructors only report trouble. Environment and working directory belong to the whole
 * process, so nested scopes must end in reverse order.
 */
#include "tempdir.h"

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace vektest {

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    if (remove(path) != 0) perror(path);
    // A non-zero result would stop the walk; 0 lets it remove the remaining entries.
    return 0;
}

}  // namespace

TempDir::TempDir() {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vektest.XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp " + tmpl + " failed");
    m_path = buf.data();
}

TempDir::~TempDir() {
    // Depth first, without following links: published pty links go, their
    // targets stay.
    nftw(m_path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempDir::file(const std::string& name) const { return m_path + "/" + name; }

// The delegated constructor saves the old value and clears the variable before the new one is set.
ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : ScopedEnv(name) {
    setenv(m_name.c_str(), value.c_str(), 1);
}

ScopedEnv::ScopedEnv(const std::string& name) : m_name(name), m_hadOld(false) {
    const char* old = getenv(name.c_str());
    if (old) {
        // Copied, since a later setenv or unsetenv may invalidate the pointer. m_hadOld tells an
        // empty value from an unset variable.
        m_old = old;
        m_hadOld = true;
    }
    unsetenv(m_name.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (m_hadOld)
        setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

ScopedCwd::ScopedCwd(const std::string& path) {
    char old[4096];
    if (!getcwd(old, sizeof old)) throw std::runtime_error("getcwd failed");
    m_old = old;
    // On failure the working directory is unchanged, so nothing has to be restored.
    if (chdir(path.c_str()) != 0) throw std::runtime_error("cannot change to " + path);
}

ScopedCwd::~ScopedCwd() {
    if (chdir(m_old.c_str()) != 0) perror(m_old.c_str());
}

}  // namespace vektest
