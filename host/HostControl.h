// smhost's control FIFO: made when missing, opened read-write so that it
// never reads as closed between writers, read without blocking. Complete
// lines are handed out; a line longer than kHostLineMax is dropped whole.
#ifndef VEK_HOSTCONTROL_H
#define VEK_HOSTCONTROL_H

#include <string>
#include <vector>

const size_t kHostLineMax = 4096;

class CHostControl {
public:
    CHostControl();
    ~CHostControl();
    CHostControl(const CHostControl&) = delete;
    CHostControl& operator=(const CHostControl&) = delete;

    // false (errno set) when the FIFO cannot be made or opened.
    bool Open(const std::string& path);
    int Fd() const { return m_fd; }
    // Reads what the FIFO holds; the complete lines, without their newline
    // (and a carriage return before it).
    std::vector<std::string> TakeLines();

private:
    int m_fd;
    std::string m_pending;
    bool m_dropping;  // inside a line that grew too long
};

#endif
