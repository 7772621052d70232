// A tshark capture of one TCP port on loopback, decoded afterwards with
// the port mapped to TPKT: the independent check of what went on the wire.
#ifndef VEKTEST_TSHARK_CAPTURE_H
#define VEKTEST_TSHARK_CAPTURE_H

#include <string>
#include <vector>

#include <sys/types.h>

namespace vektest {

class TsharkCapture {
public:
    TsharkCapture(int port, std::string file);
    ~TsharkCapture();

    // True once tshark reports that it captures.
    bool started() const { return started_; }
    // Ends the capture, letting tshark write what it has.
    void stop();
    // tshark -r file -d tcp.port==PORT,tpkt <args>: its standard output.
    std::string decode(const std::vector<std::string>& args) const;

private:
    int port_;
    std::string file_;
    pid_t pid_ = -1;
    bool started_ = false;
};

// Runs a program with arguments, returns its standard output.
std::string runCapture(const std::vector<std::string>& argv);

} // namespace vektest

#endif
