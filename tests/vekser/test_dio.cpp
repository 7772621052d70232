// The digital-I/O channel over its state file: two bytes {inputs, outputs},
// active-low, switched by {channel, value}, shared by several processes.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "vektest.h"

namespace {

using vektest::Bytes;
using vektest::Hex;

class DioTest : public ::testing::Test {
protected:
    // Relies on the declaration order below: state needs dir, and map needs state. Moving a member
    // would use one before it is built.
    DioTest() : state(dir.file("dio")), map("VEKSER_MAP", "VEKI1=file:" + state) {}

    // Returns the channel even when Open failed, since the failure is already recorded; callers
    // have to check for null alone.
    ISerBase* OpenDio(vektest::SerPlugin& p) {
        ISerBase* dio = p.manager()->CreateSer("VEKI1:", SER_TYPE_DIO);
        EXPECT_NE(nullptr, dio);
        if (dio) {
            EXPECT_NE(0, dio->Open(0));
        }
        return dio;
    }
    Bytes FileBytes() const {
        // Room for four bytes, so a state file that grew past two would show in the comparison. A
        // file that is missing or unreadable gives an empty result.
        Bytes b(4, 0);
        int fd = open(state.c_str(), O_RDONLY);
        ssize_t n = fd >= 0 ? read(fd, b.data(), b.size()) : -1;
        if (fd >= 0) close(fd);
        b.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return b;
    }
    void SetFile(const Bytes& b) const {
        int fd = open(state.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(static_cast<ssize_t>(b.size()), write(fd, b.data(), b.size()));
        close(fd);
    }
    // An error and an empty read both become empty Bytes, which no expected state equals.
    Bytes ReadDio(ISerBase* dio) const {
        unsigned char buf[8];
        int n = dio->Read(buf, sizeof buf, 0);
        return n > 0 ? Bytes(buf, buf + n) : Bytes();
    }

    vektest::TempDir dir;
    std::string state;
    vektest::ScopedEnv map;
    vektest::SerPlugin plugin;
};

TEST_F(DioTest, OpenCreatesAnIdleStateFile) {
    ISerBase* dio = OpenDio(plugin);
    ASSERT_NE(nullptr, dio);
    // Active-low: with all bits set, no input is active and no output is on.
    EXPECT_EQ("FF FF", Hex(FileBytes()));
    EXPECT_EQ("FF FF", Hex(ReadDio(dio)));
    EXPECT_EQ(-1, dio->GetFd());
}

TEST_F(DioTest, ExistingStateIsKeptAndReadAsItStands) {
    // 0xF5 is 1111 0101, with bits 1 and 3 clear; 0xFE has just bit 0 clear.
    SetFile({0xF5, 0xFE});  // inputs 2 and 4 active, output 0 on
    ISerBase* dio = OpenDio(plugin);
    ASSERT_NE(nullptr, dio);
    EXPECT_EQ("F5 FE", Hex(ReadDio(dio)));
    SetFile({0x7F, 0xFE});  // a simulator changes the inputs
    // The open channel has to show the new bytes, so Read must go to the file and not to a copy
    // taken at Open.
    EXPECT_EQ("7F FE", Hex(ReadDio(dio)));
    unsigned char one;
    // A buffer of one gets the first byte, the inputs.
    EXPECT_EQ(1, dio->Read(&one, 1, 0));
    EXPECT_EQ(0x7F, one);
}

TEST_F(DioTest, WritesSwitchOneOutputActiveLow) {
    ISerBase* dio = OpenDio(plugin);
    ASSERT_NE(nullptr, dio);
    struct Step {
        unsigned char channel, value;
        const char* state;
    };
    // On clears the channel's bit, off sets it, and the other bits stay: FF to FE for 0 on, FE to
    // FA for 2 on, no change on repeating it, FB for 0 off. The value 5 counts as on and gives F9;
    // 7 on gives 79, and 1 off gives 7B.
    const Step steps[] = {
        {0, 1, "FF FE"}, {2, 1, "FF FA"}, {2, 1, "FF FA"}, {0, 0, "FF FB"},
        {1, 5, "FF F9"}, {7, 1, "FF 79"}, {1, 0, "FF 7B"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.channel) + "=" + std::to_string(s.value));
        unsigned char cmd[2] = {s.channel, s.value};
        ASSERT_EQ(2, dio->Write(cmd, 2));
        EXPECT_EQ(s.state, Hex(ReadDio(dio)));
        EXPECT_EQ(s.state, Hex(FileBytes()));
    }
}

TEST_F(DioTest, MalformedWritesChangeNothing) {
    ISerBase* dio = OpenDio(plugin);
    ASSERT_NE(nullptr, dio);
    // The output byte has bits 0 to 7, so channel 8 is the first one out of range. ok starts with
    // a valid command and is refused for its length of 1 or 3: a write must be exactly two bytes.
    const unsigned char cmd[3] = {8, 1, 0};
    const unsigned char ok[3] = {0, 1, 1};
    testing::internal::CaptureStdout();
    EXPECT_LT(dio->Write(cmd, 2), 0);  // no channel 8
    EXPECT_LT(dio->Write(ok, 1), 0);
    EXPECT_LT(dio->Write(ok, 3), 0);
    EXPECT_LT(dio->Write(nullptr, 2), 0);
    EXPECT_LT(dio->WriteStr(nullptr), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_LE(dio->Read(nullptr, 2, 0), 0);
    EXPECT_EQ("FF FF", Hex(FileBytes()));
}

TEST_F(DioTest, TargetWithoutFilePrefixMustExist) {
    // Overrides the fixture's map until the test ends. Without "file:" the target must not be
    // created, as the access check below confirms.
    vektest::ScopedEnv other("VEKSER_MAP", "VEKI1=" + dir.file("absent"));
    ISerBase* dio = plugin.manager()->CreateSer("VEKI1:", SER_TYPE_DIO);
    ASSERT_NE(nullptr, dio);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, dio->Open(0));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, dio->IsOpen());
    EXPECT_NE(0, access(dir.file("absent").c_str(), F_OK));
    unsigned char buf[2];
    EXPECT_LT(dio->Read(buf, 2, 0), 0);
    unsigned char cmd[2] = {0, 1};
    EXPECT_LT(dio->Write(cmd, 2), 0);
}

// Runs fn in a child process; the child's exit code is fn's result.
pid_t Spawn(const std::function<int()>& fn) {
    // Text still in the buffer would be copied into the child and could be printed twice.
    fflush(stdout);
    pid_t pid = fork();
    // _exit skips the exit handlers and static destructors copied from the parent, so the child
    // does not run gtest's or the fixture's cleanup.
    if (pid == 0) _exit(fn());
    return pid;
}

int ExitCode(pid_t pid) {
    int status = 0;
    // A child killed by a signal gives -1, which no real exit code (0 to 255) can equal.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(DioTest, ProcessesSharingTheFileNeverLoseOrTearAState) {
    {
        // The file must exist before the children start, because the simulator opens it without
        // O_CREAT.
        ISerBase* dio = OpenDio(plugin);  // creates the file
        ASSERT_NE(nullptr, dio);
    }
    const int kTurns = 1500;
    // Two gateways, each switching its own output and checking after every
    // switch that it stuck (a lost update would undo it), while reading
    // inputs that a simulator keeps changing under its lock.
    auto gateway = [&](unsigned char channel) {
        // channel is captured by value: it is a parameter of the outer lambda and gone by the time
        // this one runs.
        return [&, channel]() -> int {
            vektest::SerPlugin p;
            ISerBase* dio = p.manager()->CreateSer("VEKI1:", SER_TYPE_DIO);
            if (!dio || !dio->Open(0)) return 10;
            int problems = 0;
            for (int i = 0; i < kTurns; ++i) {
                // Odd turns switch on and even turns off, so the last turn, 1499, leaves the
                // output on.
                unsigned char cmd[2] = {channel, static_cast<unsigned char>(i & 1)};
                if (dio->Write(cmd, 2) != 2) ++problems;
                unsigned char st[2];
                if (dio->Read(st, 2, 0) != 2) {
                    ++problems;
                    continue;
                }
                // Only this process switches the bit, so a wrong value means that the other
                // gateway wrote back an old byte.
                bool on = !(st[1] & (1u << channel));
                if (on != static_cast<bool>(i & 1)) ++problems;
                // 0xFF is the state before the simulator's first write, and the other two are what
                // it writes.
                if (st[0] != 0xFF && st[0] != 0x0F && st[0] != 0xF0) ++problems;
            }
            // Reduced to 1 because an exit status keeps just eight bits: 256 problems would look
            // like 0.
            return problems ? 1 : 0;
        };
    };
    auto simulator = [&]() -> int {
        // Opened in the child, which gives it a file description, and so an flock, of its own.
        int fd = open(state.c_str(), O_RDWR);
        if (fd < 0) return 10;
        for (int i = 0; i < kTurns * 2; ++i) {
            unsigned char in = (i & 1) ? 0x0F : 0xF0;
            flock(fd, LOCK_EX);
            // Writes one byte at offset 0 and leaves the outputs byte to the gateways.
            bool ok = pwrite(fd, &in, 1, 0) == 1;
            flock(fd, LOCK_UN);
            if (!ok) return 1;
        }
        close(fd);
        return 0;
    };
    // All three are started before the first wait, so that they overlap.
    std::vector<pid_t> children = {Spawn(gateway(0)), Spawn(gateway(3)), Spawn(simulator)};
    for (pid_t pid : children) {
        ASSERT_GT(pid, 0);
        EXPECT_EQ(0, ExitCode(pid)) << "process " << pid;
    }
    // Each gateway's last switch turned its output on.
    EXPECT_EQ(0xF6, FileBytes().at(1));
}

}  // namespace
