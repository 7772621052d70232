/*
 * Builds a network namespace with the ip tool and runs code inside it on a separate thread. The
 * constructor stops at the first step that fails and records why, while the destructor undoes
 * whatever the recorded names and descriptor show was made. run() relies on the descriptor opened
 * by the constructor.
 */
#include "net_namespace.h"

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vektest {

bool runProgram(const std::vector<std::string>& args)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent; 127 makes the
        // caller see a failure.
        _exit(127);
    }
    int status = 0;
    // A failed fork gives -1, which waitpid would take to mean any child, hence the check on pid
    // first.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

NetNamespace::NetNamespace(bool withEth0)
{
    static std::atomic<int> serial{0};
    // The process id separates test programs running at once, the serial separates objects in one
    // program: "41x0", then "41x1".
    const std::string id = std::to_string(getpid()) + "x" + std::to_string(serial++);
    name_ = "vekgo" + id;
    if (!runProgram({"ip", "netns", "add", name_})) {
        unavailable_ = "network namespaces are not permitted here (ip netns add failed)";
        // With the name empty the destructor does not try to delete a namespace that was not made.
        name_.clear();
        return;
    }
    fd_ = open(("/var/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        unavailable_ = "the new network namespace cannot be opened";
        return;
    }
    if (!runProgram({"ip", "-n", name_, "link", "set", "lo", "up"})) {
        unavailable_ = "no loopback in the network namespace";
        return;
    }
    if (!withEth0)
        return;
    outer_ = "vkg" + id;
    if (!runProgram({"ip", "link", "add", outer_, "type", "veth", "peer", "name", "eth0", "netns",
                     name_}) ||
        !runProgram({"ip", "link", "set", outer_, "up"}) ||
        !runProgram({"ip", "-n", name_, "link", "set", "eth0", "up"}))
        unavailable_ = "no veth pair could be made (ip link add ... type veth failed)";
}

NetNamespace::~NetNamespace()
{
    if (fd_ >= 0)
        close(fd_);
    // Deleting one end of a veth pair removes the other as well.
    if (!outer_.empty())
        runProgram({"ip", "link", "del", outer_});
    if (!name_.empty())
        runProgram({"ip", "netns", "del", name_});
}

bool NetNamespace::run(const std::function<void()>& body) const
{
    bool entered = false;
    // setns moves just the calling thread, so a thread that ends afterwards leaves the caller in
    // its own namespace.
    std::thread inside([this, &body, &entered] {
        entered = fd_ >= 0 && setns(fd_, CLONE_NEWNET) == 0;
        if (entered)
            body();
    });
    inside.join();
    return entered;
}

} // namespace vektest
