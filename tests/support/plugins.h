// The real plug-ins, loaded as the gateway loads them: dlopen of
// BinDir()/libvekdb.so and BinDir()/libvekser.so, entry points by name.
#ifndef VEKTEST_PLUGINS_H
#define VEKTEST_PLUGINS_H

#include <stdexcept>
#include <string>

#include "IDbBase.h"
#include "ISerBase.h"

namespace vektest {

// The folder of the running test executable: the build's bin/, where the
// plug-ins and programs land (and the working directory of ctest runs).
std::string BinDir();

// How many descriptors of this process point at the path prefix or at a path
// below it (from /proc/self/fd): shows whether a release closed its files.
int OpenDescriptorsOf(const std::string& prefix);

// One dlopen'ed library; dlclose on destruction.
class Library {
public:
    explicit Library(const std::string& path);  // RTLD_NOW
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool ok() const { return m_handle != nullptr; }
    const std::string& error() const { return m_error; }  // dlerror text
    void* symbol(const char* name) const;                 // NULL when missing

private:
    void* m_handle;
    std::string m_error;
};

// A plug-in with its manager: Get<Manager> on construction, Free on
// destruction (or release()), then dlclose. Throws std::runtime_error when
// loading or an entry point fails, so a test that cannot get its plug-in
// fails loudly.
template <typename Manager>
class Plugin {
public:
    typedef Manager* (*GetFn)();
    typedef void (*FreeFn)();

    Plugin(const char* file, const char* getName, const char* freeName)
        : m_lib(BinDir() + "/" + file),
          m_get(reinterpret_cast<GetFn>(Entry(file, getName))),
          m_free(reinterpret_cast<FreeFn>(Entry(file, freeName))),
          m_manager(m_get()) {
        if (!m_manager) throw std::runtime_error(std::string(getName) + " gave NULL");
    }
    ~Plugin() { release(); }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    Manager* manager() const { return m_manager; }
    // The Free entry point now; manager() is NULL afterwards. Safe to repeat.
    void release() {
        if (!m_manager) return;
        m_free();
        m_manager = nullptr;
    }
    // The entry points themselves, to call them as a caller would.
    GetFn getEntry() const { return m_get; }
    FreeFn freeEntry() const { return m_free; }

private:
    void* Entry(const char* file, const char* name) const {
        if (!m_lib.ok()) throw std::runtime_error(std::string("dlopen ") + file + ": " + m_lib.error());
        void* fn = m_lib.symbol(name);
        if (!fn) throw std::runtime_error(std::string(file) + " has no " + name);
        return fn;
    }

    Library m_lib;
    GetFn m_get;
    FreeFn m_free;
    Manager* m_manager;
};

// libvekdb.so; releasing it frees every database the manager handed out.
class DbPlugin : public Plugin<IDbManager> {
public:
    DbPlugin() : Plugin("libvekdb.so", "GetDbManager", "FreeDbManager") {}
    // manager()->CreateDb(name, 0): NULL on failure.
    IDbBase* open(const std::string& name) const;
};

// libvekser.so; releasing it closes and frees every channel.
class SerPlugin : public Plugin<ISerManager> {
public:
    SerPlugin() : Plugin("libvekser.so", "GetSerManager", "FreeSerManager") {}
    // manager()->CreateSer(definition, type) followed by Open(0); NULL when
    // either fails (the channel stays with the manager, which frees it).
    ISerBase* open(const std::string& definition, int type = 0) const;
};

// The dynamic symbols a shared object defines, as "nm -D --defined-only"
// lists them ("0000000000002570 T GetDbManager" lines); "" when nm fails.
std::string DefinedSymbols(const std::string& file);

}  // namespace vektest

#endif
