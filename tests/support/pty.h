// A pseudo-terminal pair standing in for a serial line: the code under test
// opens the slave (through libvekser and the channel map), the test plays the
// device on the master.
#ifndef VEKTEST_PTY_H
#define VEKTEST_PTY_H

#include <string>

#include "bytes.h"

namespace vektest {

class Pty {
public:
    // Opens the pair with both sides in raw mode; the kit keeps a slave
    // descriptor open so the master never sees a hang-up while the code under
    // test closes and reopens the line. Throws std::runtime_error on failure.
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int master() const { return m_master; }
    const std::string& slavePath() const { return m_slavePath; }

    // Symlink dir/name -> slave, as a room's channel-map folder holds them;
    // returns the link's path. Throws on failure.
    std::string publish(const std::string& dir, const std::string& name);
    // "name=<path>" for VEKSER_MAP: the published link, else the slave.
    std::string mapEntry(const std::string& name) const;

    // All bytes to the master, or false.
    bool write(const Bytes& bytes) const;
    bool write(const std::string& bytes) const;
    // first, a pause of gapMs, then second: one reply arriving in two bursts.
    bool writeInBursts(const Bytes& first, const Bytes& second, int gapMs) const;
    // Reads from the master until count bytes came or timeoutMs passed;
    // returns what came (fewer bytes on timeout).
    Bytes read(size_t count, int timeoutMs) const;
    // Drops what the code under test wrote so far.
    void drain() const;

private:
    int m_master;
    int m_slave;
    std::string m_slavePath;
    std::string m_link;
};

}  // namespace vektest

#endif
