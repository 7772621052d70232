// What every simulator program does around its device: a pseudo-terminal
// whose slave side is published as a symlink, command lines from a control
// FIFO or standard input, and one loop that hands the device what arrives on
// either side until SIGINT or SIGTERM.
#ifndef VEK_SIM_LINE_H
#define VEK_SIM_LINE_H

#include <stddef.h>

#include <functional>
#include <string>

struct tagSimHooks {
    // What came on the line: a whole request once the line has been silent
    // for the gap, or with a gap of 0 every piece as it comes.
    std::function<void(const std::string& bytes)> onRequest;
    // One command line (without its newline).
    std::function<void(const std::string& line)> onCommand;
};

class CSimLine {
public:
    // name starts the program's own lines ("mbsim: slave /dev/pts/3").
    explicit CSimLine(const char* name);
    ~CSimLine();
    CSimLine(const CSimLine&) = delete;
    CSimLine& operator=(const CSimLine&) = delete;

    // Opens the pty in raw mode, links its slave at link (none when empty,
    // replacing an old link) and opens the control FIFO (made when missing;
    // standard input when empty); then prints "NAME: slave PATH". False, with
    // the reason printed, on failure.
    bool Open(const std::string& link, const std::string& control);

    // Serves until SIGINT or SIGTERM: 0, or 1 when the line cannot be polled.
    // A request growing past maxRequest bytes is noise and dropped.
    int Serve(const tagSimHooks& hooks, int gapMs, size_t maxRequest);

    // Writes bytes to the line; a failed write is printed.
    void Write(const void* data, size_t n);

private:
    std::string m_name;
    std::string m_link;
    int m_master = -1;
    int m_slave = -1;  // held open so the line never hangs up between openers
    int m_control = -1;
};

#endif
