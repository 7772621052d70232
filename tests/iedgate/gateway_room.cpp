/*
 * Runs the gateway program as a child process in a scratch directory and lets a test drive and
 * observe it. The constructor prepares links, simulated devices and the device map; Start() forks
 * the child with its output going into a pipe, which a reader thread collects under a mutex.
 * WaitFor() and Output() look at that collected text, while WaitExit() reaps the child and joins
 * the reader. A further Start() is meant to come only after WaitExit() has reported the end of the
 * last run.
 */
#include "gateway_room.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace vekroom {

int StartServing(GatewayRoom& room, const std::vector<std::string>& extraArgs)
{
    // A port found free can be taken by a neighbour before the gateway binds it.
    for (int attempt = 0; attempt < 3; attempt++) {
        int port = FreePort();
        std::vector<std::string> args = {std::to_string(port)};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        room.Start(args);
        // The wait also ends when the process exits, so a failed start does not use up the whole
        // time-out.
        bool up = WaitUntil([&] { return Count(room.Output(), "IedStart ok!\n") > 0 || room.WaitExit(0) >= 0; });
        if (up && Count(room.Output(), "IedStart ok!\n") > 0) return port;
        // Only exit status 254 leads to another attempt with a new port. Any other status, or -1
        // for a process still running without the line, gives up at once.
        if (room.WaitExit(0) != 254) break;
    }
    return -1;
}

bool WaitUntil(const std::function<bool()>& cond, int timeoutMs)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        // The condition is asked once more at the deadline, so one that came true during the last
        // sleep still counts.
        if (std::chrono::steady_clock::now() >= until) return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

int Count(const std::string& s, const std::string& text)
{
    int n = 0;
    // The search goes on behind each match, so overlapping matches count once: "aa" occurs once in
    // "aaa".
    for (size_t pos = s.find(text); pos != std::string::npos; pos = s.find(text, pos + text.size())) n++;
    return n;
}

namespace {

void Link(const std::string& target, const std::string& link)
{
    if (symlink(target.c_str(), link.c_str()) != 0) throw std::runtime_error("symlink " + link);
}

}  // namespace

GatewayRoom::GatewayRoom(const RoomOptions& opt) : m_panelPty(m_panel)
{
    std::string bin = vektest::BinDir();
    Link(bin + "/iedgate", m_dir.file("iedgate"));
    Link(bin + "/libvekser.so", m_dir.file("libvekser.so"));
    if (opt.dbPlugin) Link(bin + "/libvekdb.so", m_dir.file("libvekdb.so"));
    mkdir(m_dir.file("tmp").c_str(), 0755);
    std::ofstream(m_dir.file("dio"), std::ios::binary) << "\xFF\xFF";

    std::string err;
    if (!m_panelPty.Start(m_dir.file("panel"), &err)) throw std::runtime_error(err);
    std::string airc = m_dir.file("airc");
    if (opt.airc) {
        m_airc.reset(new vektest::Pty());
        m_airc->publish(m_dir.path(), "airc");
    }
    m_lockDir = opt.lockDir.empty() ? m_dir.path() : opt.lockDir;
    // The map names the airc path even if opt.airc is false; the gateway then finds no pty
    // published there.
    m_map = "ttySP4=" + m_dir.file("panel") + ";ttyUSB2=" + airc + ";VEKI1=file:" + m_dir.file("dio");
}

GatewayRoom::~GatewayRoom()
{
    // The reader thread ends only when the pipe is closed, so a child still running is killed and
    // reaped before the join.
    if (m_pid > 0 && WaitExit(0) == -1) {
        kill(m_pid, SIGKILL);
        WaitExit(30000);
    }
    if (m_reader.joinable()) m_reader.join();
    m_panelPty.Stop();
}

void GatewayRoom::Key(uint16_t addr, uint16_t value)
{
    m_panel.InjectKey(addr, value);
    m_panelPty.Kick();
}

void GatewayRoom::Start(const std::vector<std::string>& args)
{
    // Everything the child needs is made before fork: only exec follows.
    std::vector<std::string> env = {"VEKSER_MAP=" + m_map, "IEDGATE_LOCK_DIR=" + m_lockDir};
    // Inherited values of the two variables are left out so that the room's own are the only ones;
    // the lengths 11 and 17 include the equals sign.
    for (char** e = environ; *e; e++)
        if (strncmp(*e, "VEKSER_MAP=", 11) != 0 && strncmp(*e, "IEDGATE_LOCK_DIR=", 17) != 0) env.push_back(*e);
    std::vector<char*> envp, argv = {const_cast<char*>("./iedgate")};
    // envp points into the strings of env, so env must be complete by now: a later push_back could
    // move them.
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (m_reader.joinable()) {  // a run before this one has ended
        m_reader.join();
        std::lock_guard<std::mutex> g(m_mutex);
        m_out.clear();
        m_panel.ClearLog();
    }
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    m_pid = fork();
    if (m_pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        // _exit skips the exit handlers and stdio buffers copied from the parent. 126 stands for a
        // failed chdir and 127 for a failed exec.
        if (chdir(m_dir.path().c_str()) != 0) _exit(126);
        umask(0);  // so that file modes show as the program asks for them
        execve("./iedgate", argv.data(), envp.data());
        _exit(127);
    }
    // If the parent kept its write end open, read() in Collect() would never see the end of the
    // pipe and each join would hang.
    close(out[1]);
    if (m_pid < 0) throw std::runtime_error("fork");
    m_reader = std::thread(&GatewayRoom::Collect, this, out[0]);
}

void GatewayRoom::Collect(int fd)
{
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_out.append(buf, static_cast<size_t>(n));
        m_changed.notify_all();
    }
    close(fd);
}

bool GatewayRoom::WaitFor(const std::string& text, int count, int timeoutMs)
{
    std::unique_lock<std::mutex> g(m_mutex);
    // The whole output of the run is counted, including text that came before this call.
    return m_changed.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return Count(m_out, text) >= count; });
}

int GatewayRoom::WaitExit(int timeoutMs)
{
    // Once reaped, the child's status is kept, so later calls return it at once; before the first
    // run it is -1.
    if (m_pid <= 0) return m_status;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int st = 0;
        pid_t r = waitpid(m_pid, &st, WNOHANG);
        if (r == m_pid) {
            m_pid = -1;
            // Death by a signal is reported as in a shell: SIGKILL, number 9, gives 137.
            m_status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            // The last lines may still be in the pipe: read them to its end.
            if (m_reader.joinable()) m_reader.join();
            return m_status;
        }
        if (std::chrono::steady_clock::now() >= until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void GatewayRoom::Signal(int sig)
{
    if (m_pid > 0) kill(m_pid, sig);
}

bool GatewayRoom::WaitCatches(int sig, int timeoutMs)
{
    std::string status = "/proc/" + std::to_string(m_pid) + "/status";
    return WaitUntil(
        [&] {
            std::ifstream in(status);
            std::string line;
            // SigCgt is a hexadecimal mask in which signal n has bit n - 1: SIGTERM, number 15, is
            // bit 14, or 0x4000. If the process is gone the file does not open, and the result
            // stays false until the time-out.
            while (std::getline(in, line))
                if (line.rfind("SigCgt:", 0) == 0) return ((std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1) != 0;
            return false;
        },
        timeoutMs);
}

std::string GatewayRoom::Output()
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_out;
}

}  // namespace vekroom
