// The panel simulator: its frames, its memory file and its control socket.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "panel_engine.h"
#include "panel_ser.h"
#include "vektest.h"

using vekpanel::PanelEngine;
using vekpanel::ReplyMode;
using vektest::Bytes;
using vektest::FromHex;
using vektest::Hex;

namespace {

// Sizes the buffer by what is pending, then trims it to the count TakeOutput returns. With nothing
// pending the result is empty, which the tests read as no reply.
Bytes Output(PanelEngine& e)
{
    Bytes out(e.PendingOutput());
    out.resize(e.TakeOutput(out.data(), out.size()));
    return out;
}

// Hands over all the bytes in one call; the test of split frames bypasses it to feed single bytes.
void Feed(PanelEngine& e, const std::string& hex)
{
    Bytes b = FromHex(hex);
    e.Feed(b.data(), b.size());
}

}  // namespace

TEST(PanelEngine, WritesAreStoredWithoutReply)
{
    PanelEngine e;
    // After A5 5A comes a length that counts everything behind it: 05 is the command 82, two
    // address bytes and two data bytes. Words travel high byte first.
    Feed(e, "A5 5A 05 82 08 00 12 34");
    // Four data bytes fill two consecutive words, 3500 and 3501, yet stay one entry in the log.
    Feed(e, "A5 5A 07 82 35 00 41 42 43 44");
    EXPECT_EQ(0x1234, e.Word(0x0800));
    EXPECT_EQ(0x4142, e.Word(0x3500));
    EXPECT_EQ(0x4344, e.Word(0x3501));
    EXPECT_EQ(0u, e.PendingOutput());
    EXPECT_EQ("W 0800 1234\nW 3500 41424344\n", e.DumpLog());
}

TEST(PanelEngine, ReadGetsOneReplyWithTheWords)
{
    PanelEngine e;
    e.SetWord(0x2000, 0xA1B2);
    e.SetWord(0x2001, 0x0304);
    Feed(e, "A5 5A 04 83 20 00 02");
    // The reply repeats address and word count before the data, so its length is 1 + 2 + 1 + 4 =
    // 8.
    EXPECT_EQ("A5 5A 08 83 20 00 02 A1 B2 03 04", Hex(Output(e)));
    EXPECT_EQ("R 2000 2\n", e.DumpLog());
}

TEST(PanelEngine, FramesSplitAndSurroundedByNoiseAreFound)
{
    PanelEngine e;
    // The stray A5 just before the real header is the hard case: a parser that drops the second A5
    // on finding no 5A would lose the frame. Feeding single bytes also makes it keep its state
    // between calls.
    Bytes all = FromHex("00 FF A5 A5 5A 05 82 08 01 00 07 A5 5A 04 83 08 01 01");
    for (uint8_t b : all) e.Feed(&b, 1);
    EXPECT_EQ(7, e.Word(0x0801));
    EXPECT_EQ("A5 5A 06 83 08 01 01 00 07", Hex(Output(e)));
}

TEST(PanelEngine, PageRegisterWriteAndRead)
{
    PanelEngine e;
    // Register frames carry a one-byte register number: 80 writes 0005 to register 03, and 81 asks
    // for 2 bytes from it. The reply repeats both before the value.
    Feed(e, "A5 5A 04 80 03 00 05");
    Feed(e, "A5 5A 03 81 03 02");
    EXPECT_EQ("A5 5A 05 81 03 02 00 05", Hex(Output(e)));
}

TEST(PanelEngine, ReplyModesChangeOnlyTheAnswer)
{
    struct Case {
        // A normal answer for two words is 7 header bytes plus 4 of data. Garbage has that same
        // length, so a reader can't tell it by size; Key sends a one-word key report for 0D10
        // instead of the answer.
        ReplyMode mode;
        size_t len;
    } cases[] = {{ReplyMode::Normal, 11}, {ReplyMode::Silent, 0}, {ReplyMode::Short, 5},
                 {ReplyMode::Garbage, 11}, {ReplyMode::Key, 9}};
    for (const Case& c : cases) {
        PanelEngine e;
        e.SetMode(c.mode);
        Feed(e, "A5 5A 04 83 20 00 02");
        Bytes out = Output(e);
        EXPECT_EQ(c.len, out.size()) << static_cast<int>(c.mode);
        if (c.mode == ReplyMode::Key) {
            EXPECT_EQ("A5 5A 06 83 0D 10 01 00 00", Hex(out));
        }
    }
}

TEST(PanelEngine, InjectedKeyIsAKeyReport)
{
    PanelEngine e;
    // A key report has the form of a one-word read reply, command 83 included, so only the address
    // tells the two apart.
    e.InjectKey(0x00FF, 0x0001);
    EXPECT_EQ("A5 5A 06 83 00 FF 01 00 01", Hex(Output(e)));
}

TEST(PanelEngine, LoadTextPlacesBytesFromTheHighByteOn)
{
    PanelEngine e;
    std::string err;
    // Comment and blank lines are skipped and the blanks between groups don't matter. The odd
    // third byte 03 goes to the high byte of 2001, giving 0300.
    ASSERT_TRUE(e.LoadText("# image\n2000: 0102 03\n\n3D05: 00F0 0000 0028\n", &err)) << err;
    EXPECT_EQ(0x0102, e.Word(0x2000));
    EXPECT_EQ(0x0300, e.Word(0x2001));
    EXPECT_EQ(0x00F0, e.Word(0x3D05));
    EXPECT_EQ(0x0028, e.Word(0x3D07));
}

TEST(PanelEngine, LoadTextRejectsMalformedLines)
{
    // In turn: no colon, half a byte, a five-digit address, an address that isn't hex, and data
    // that isn't hex. The error must name the line.
    for (const char* bad : {"2000 0102\n", "2000: 012\n", "20000: 01\n", "zz: 01\n", "2000: 0g\n"}) {
        PanelEngine e;
        std::string err;
        EXPECT_FALSE(e.LoadText(bad, &err)) << bad;
        EXPECT_NE(std::string::npos, err.find("line 1")) << bad;
    }
}

TEST(PanelSer, IsAChannelOverTheEngine)
{
    PanelEngine e;
    vekpanel::PanelSer ser(e);
    e.SetWord(0x3D07, 40);
    const Bytes req = FromHex("A5 5A 04 83 3D 07 01");
    ASSERT_EQ(7, ser.Write(req.data(), 7));
    unsigned char buf[4];
    // The reply has 9 bytes. Taking 4 leaves 5, the last of which is the low byte of the word, 40.
    ASSERT_EQ(4, ser.Read(buf, 4, 0));  // the rest stays queued
    unsigned char rest[16];
    ASSERT_EQ(5, ser.Read(rest, sizeof rest, 0));
    EXPECT_EQ(40, rest[4]);
    // An empty queue reads as 0, not as an error.
    EXPECT_EQ(0, ser.Read(rest, sizeof rest, 0));
    ser.FailWrites(true);
    EXPECT_EQ(-1, ser.Write(req.data(), 7));
}

// The program: a pty for the gateway side, a socket for commands.
class PanelProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        link = dir.file("panel");
        ctl = dir.file("ctl");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the child loads it.
        std::ofstream(dir.file("mem.txt")) << "2000: 1234\n";
        pid = fork();
        if (pid == 0) {
            std::string prog = vektest::BinDir() + "/panelsim";
            execl(prog.c_str(), prog.c_str(), "--link", link.c_str(), "--ctl", ctl.c_str(), "--load",
                  dir.file("mem.txt").c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit keeps the child from running the exit handlers
            // and flushing the stdio buffers it copied from the test process.
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        // The child needs time to create its socket, so connecting is retried for up to 20
        // seconds.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until && (sock = Connect()) < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GE(sock, 0) << "no control socket";
        line = open(link.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(line, 0);
        termios t{};
        tcgetattr(line, &t);
        // In the default mode the terminal would echo, hold input until a newline and translate or
        // act on bytes such as 0D and 03, which occur in binary frames.
        cfmakeraw(&t);
        tcsetattr(line, TCSANOW, &t);
    }
    void TearDown() override
    {
        if (line >= 0) close(line);
        if (sock >= 0) close(sock);
        // TearDown runs even when SetUp failed. The test matters for pid -1 too: kill(-1, ...)
        // would signal every process the user may signal.
        if (pid > 0) {
            kill(pid, SIGTERM);
            int st = 0;
            // Reaps the child, so that it has ended before dir is destroyed.
            waitpid(pid, &st, 0);
        }
    }
    int Connect()
    {
        // A new socket for each attempt, closed again on failure, so the retries in SetUp don't
        // pile up descriptors.
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        snprintf(sa.sun_path, sizeof sa.sun_path, "%s", ctl.c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return fd;
        close(fd);
        return -1;
    }
    // Sends a command; the answer up to and including its status line.
    std::string Command(const std::string& cmd)
    {
        std::string s = cmd + "\n", out;
        EXPECT_EQ(static_cast<ssize_t>(s.size()), send(sock, s.data(), s.size(), 0));
        char c;
        // One byte at a time, so nothing after the status line is taken from the next answer.
        // There is no timeout; a closed socket ends the loop with what has come so far.
        while (recv(sock, &c, 1, 0) == 1) {
            out += c;
            // Looks for the newline before the last character. In "ABCD 0102\nok\n" it is at 9, so
            // the tail is "ok\n".
            size_t last = out.rfind('\n', out.size() - 2);
            std::string tail = out.substr(last == std::string::npos ? 0 : last + 1);
            if (c == '\n' && (tail == "ok\n" || tail.rfind("err ", 0) == 0)) break;
        }
        return out;
    }
    // Returns early once n bytes are there, or with fewer at the deadline. It can return more than
    // n, since each read takes whatever is waiting.
    Bytes ReadLine(size_t n, int timeoutMs = 10000)
    {
        Bytes got;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < n && std::chrono::steady_clock::now() < until) {
            pollfd p = {line, POLLIN, 0};
            // The 100 ms slices bring the loop back to its deadline check while the line is quiet.
            if (poll(&p, 1, 100) <= 0) continue;
            uint8_t buf[256];
            ssize_t r = read(line, buf, sizeof buf);
            if (r > 0) got.insert(got.end(), buf, buf + r);
        }
        return got;
    }
    void WriteLine(const std::string& hex)
    {
        Bytes b = FromHex(hex);
        ASSERT_EQ(static_cast<ssize_t>(b.size()), write(line, b.data(), b.size()));
    }

    vektest::TempDir dir;
    std::string link, ctl;
    pid_t pid = -1;
    int sock = -1, line = -1;
};

TEST_F(PanelProgram, ServesTheLoadedMemoryOnItsPty)
{
    WriteLine("A5 5A 04 83 20 00 01");
    EXPECT_EQ("A5 5A 06 83 20 00 01 12 34", Hex(ReadLine(9)));
}

TEST_F(PanelProgram, CommandsInjectKeysDumpMemoryAndLog)
{
    EXPECT_EQ("ok\n", Command("key FF 1"));
    EXPECT_EQ("A5 5A 06 83 00 FF 01 00 01", Hex(ReadLine(9)));

    WriteLine("A5 5A 05 82 00 FF 00 00");
    WriteLine("A5 5A 04 83 3D 00 30");
    // 0x30 is 48 words, so 96 bytes after the 7-byte header. Waiting for this reply before asking
    // for the log matters: line and socket are separate channels, and the reply shows that both
    // frames have been handled.
    EXPECT_EQ(7u + 96u, ReadLine(7 + 96).size());
    EXPECT_EQ("W 00FF 0000\nR 3D00 48\nok\n", Command("log"));
    EXPECT_EQ("ok\n", Command("set 0800 ABCD 0102"));
    EXPECT_EQ("ABCD 0102\nok\n", Command("dump 800 2"));
    EXPECT_EQ("ok\n", Command("clear"));
    EXPECT_EQ("ok\n", Command("log"));
    EXPECT_EQ("ok\n", Command("mode silent"));
    WriteLine("A5 5A 04 83 20 00 01");
    // Silence can only be shown by waiting out the whole time, hence the short 300 ms.
    EXPECT_TRUE(ReadLine(1, 300).empty());
    // A position of 0 means the answer starts with the error line, with no output before it.
    EXPECT_EQ(0u, Command("mode loud").rfind("err ", 0));
    EXPECT_EQ(0u, Command("bogus").rfind("err ", 0));
}

TEST(PanelProgramUsage, WithoutALinkItPrintsUsageAndFails)
{
    // Usage may go to either stream, so both are joined.
    std::string cmd = vektest::BinDir() + "/panelsim 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(nullptr, p);
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    int st = pclose(p);
    EXPECT_EQ(2, WEXITSTATUS(st));
    EXPECT_NE(std::string::npos, out.find("usage: panelsim --link PATH"));
    EXPECT_NE(std::string::npos, out.find("key ADDR VALUE"));
}
