// The digital-I/O channel ("VEKI1:", type SER_TYPE_DIO) over a state file.
//
// State file format (what the room's simulators and tests write):
//   exactly two bytes at offset 0, no header:
//     byte 0  the eight inputs,  bit i = input i + 1
//     byte 1  the eight outputs, bit i = output i
//   both active-low: a 0 bit is an active input or an output switched on, so
//   FF FF is "all inputs idle, all outputs off".
// Locking: every user takes flock() on the file: LOCK_SH to read the two
// bytes, LOCK_EX to change them (read, modify, write back, then unlock).
// The channel changes only byte 1 and the simulators only byte 0, each with
// a single write, so the state read is never torn.
//
// The channel maps as VEKI1=file:PATH; such a file is created with FF FF on
// Open when missing. Any other target (or /dev/VEKI1 by default) must exist.
//
// Read(buf, max, wait) gives the two bytes {inputs, outputs} at once (the
// wait does not apply: the state is always there). Write(buf, 2) takes
// {channel, value}: output channel (0 to 7) on for a non-zero value (bit
// cleared), off for 0 (bit set). GetFd is -1: the state file takes no
// output ioctl.
#ifndef VEKSER_DIOFILE_H
#define VEKSER_DIOFILE_H

#include <mutex>

#include "Channel.h"

class CDioFile : public CChannel {
public:
    CDioFile(const char* definition, int type, const std::string& name);
    ~CDioFile() override;

    int Open(int flags) override;
    int Close() override;
    int IsOpen() override { return m_fd >= 0; }
    int GetFd() override { return -1; }
    int Purge() override { return IsOpen(); }
    int Read(unsigned char* buf, int max, int wait) override;
    int Write(const unsigned char* buf, int len) override;

private:
    // Reads the state under a shared lock; false when the file is short.
    bool ReadState(unsigned char state[2]) const;

    std::mutex m_lock;  // threads share the descriptor, and so its flock
    int m_fd;
};

#endif
