// Scratch space and environment for one test; safe under parallel ctest.
#ifndef VEKTEST_TEMPDIR_H
#define VEKTEST_TEMPDIR_H

#include <string>

namespace vektest {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it
// when the object goes away. Throws std::runtime_error when it cannot be made.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + name; the file is not created.
    std::string file(const std::string& name) const;

private:
    std::string m_path;
};

// Sets (or, with unset, removes) an environment variable for the lifetime of
// the object and restores the previous value afterwards. Typical use:
//   ScopedEnv map("VEKSER_MAP", pty.mapEntry("ttySP4"));
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const std::string& value);
    explicit ScopedEnv(const std::string& name);  // unset
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_hadOld;
};

// Makes path the working directory for the lifetime of the object (for code
// that opens "tmp/dbDat0.db3" or "./vekser.conf" relative to it) and goes
// back afterwards. Throws std::runtime_error when it cannot change there.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& path);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    std::string m_old;
};

}  // namespace vektest

#endif
