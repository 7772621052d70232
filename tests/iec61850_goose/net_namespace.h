// A network namespace of the test's own, optionally with a veth pair whose
// inner end is "eth0"; code runs inside it on a thread of its own, and
// every thread that code starts stays inside too.
#ifndef VEKTEST_NET_NAMESPACE_H
#define VEKTEST_NET_NAMESPACE_H

#include <functional>
#include <vector>
#include <string>

namespace vektest {

class NetNamespace {
public:
    explicit NetNamespace(bool withEth0);
    ~NetNamespace();
    NetNamespace(const NetNamespace&) = delete;
    NetNamespace& operator=(const NetNamespace&) = delete;

    // Empty when the namespace is ready, else why it could not be made.
    const std::string& unavailable() const { return unavailable_; }
    // The outer end of the veth pair, in the test's own namespace.
    const std::string& outerInterface() const { return outer_; }

    // False when the thread could not enter the namespace (body not run).
    bool run(const std::function<void()>& body) const;

private:
    std::string name_;
    std::string outer_;
    std::string unavailable_;
    int fd_ = -1;
};

// Runs a program without a shell; true when it exits with 0.
bool runProgram(const std::vector<std::string>& argv);

} // namespace vektest

#endif
