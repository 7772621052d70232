#include "tshark_capture.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vektest {

namespace {

std::vector<char*> argvOf(const std::vector<std::string>& args)
{
    std::vector<char*> out;
    for (const std::string& a : args)
        out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// Watches a growing file until text shows up or the time is over.
bool waitForText(const std::string& path, const std::string& text, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(path);
        std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (seen.find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void knock(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    close(fd);
}

} // namespace

TsharkCapture::TsharkCapture(int port, std::string file) : port_(port), file_(std::move(file))
{
    // tshark's messages go to a file: a closed pipe would end it.
    const std::string log = file_ + ".log";
    // -P -l: packet lines in the log as they come, so the probe below can
    // see when the filter is really in place.
    const std::vector<std::string> args = {"tshark", "-i", "lo", "-f",
                                           "tcp port " + std::to_string(port), "-w", file_,
                                           "-P", "-l"};
    pid_ = fork();
    if (pid_ == 0) {
        int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(logFd, STDERR_FILENO);
        dup2(logFd, STDOUT_FILENO);
        auto argv = argvOf(args);
        execvp("tshark", argv.data());
        _exit(127);
    }
    if (pid_ <= 0 || !waitForText(log, "Capturing on", 20000))
        return;
    // Knock on the port until tshark shows a packet of it.
    for (int attempt = 0; attempt < 200 && !started_; ++attempt) {
        knock(port);
        started_ = waitForText(log, "SYN", 100);
    }
}

TsharkCapture::~TsharkCapture()
{
    stop();
}

void TsharkCapture::stop()
{
    if (pid_ <= 0)
        return;
    // Packets already on the loopback reach the capture within moments.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(pid_, SIGINT);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string TsharkCapture::decode(const std::vector<std::string>& args) const
{
    std::vector<std::string> argv = {"tshark", "-r", file_, "-d",
                                     "tcp.port==" + std::to_string(port_) + ",tpkt"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCapture(argv);
}

std::string runCapture(const std::vector<std::string>& args)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDERR_FILENO);
        close(out[0]);
        auto argv = argvOf(args);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return text;
}

} // namespace vektest
