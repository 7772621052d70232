// A program of the build run as a child process for end-to-end tests: its
// stdout and stderr go to a file, it gets its own environment additions, and
// it is stopped with a signal and waited for with a deadline.
#ifndef VEK_TEST_CHILD_H
#define VEK_TEST_CHILD_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

class Child {
public:
    // Starts BinDir()/program with args, working directory BinDir(), output
    // to outFile; env holds "NAME=value" additions.
    Child(const std::string& program, const std::vector<std::string>& args,
          const std::string& outFile, const std::vector<std::string>& env = {});
    ~Child();  // kills it when still running
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool running();
    // Sends sig and waits up to timeoutMs; the exit status (WEXITSTATUS),
    // or -1 when it did not end normally in time.
    int stop(int sig, int timeoutMs);
    std::string output() const;

private:
    pid_t m_pid;
    std::string m_out;
    int m_status;
};

// Polls cond every 20 ms until it holds or timeoutMs passed.
bool WaitFor(const std::function<bool()>& cond, int timeoutMs);

#endif
