// The Modbus RTU simulator as the drivers' tests meet it: a program on a pty,
// answering from its register image, changed and broken at run time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "child.h"
#include "vektest.h"

using vektest::Bytes;
using vektest::Hex;
using vektest::WithModbusCrc;

namespace {

// Starts a fresh simulator for each test and talks to it over two paths: fd carries Modbus frames
// over the pty, and ctl carries text commands that change registers or set faults.
class Mbsim : public ::testing::Test {
protected:
    void SetUp() override {
        // The stream is a temporary and closes with this statement, so the image is complete
        // before the simulator starts. Slave 1 gets holding registers 0 to 2 and input registers 0
        // and 1, slave 2 a single holding register. The leading "set" is optional.
        std::ofstream(dir.file("image")) << "# two slaves\n"
                                            "1 hr 0 0x0226 0x00FA 7\n"
                                            "set 1 ir 0 250 550\n"
                                            "2 hr 0 9\n";
        sim.reset(new Child("mbsim",
                            {"--link", dir.file("line"), "--image", dir.file("image"),
                             "--control", dir.file("ctl")},
                            dir.file("sim.out")));
        // The link appears some time after the fork, so it is polled for before being opened.
        ASSERT_TRUE(WaitFor([&] { return access(dir.file("line").c_str(), F_OK) == 0; }, 10000))
            << sim->output();
        fd = open(dir.file("line").c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        struct termios t;
        tcgetattr(fd, &t);
        // Without raw mode the terminal layer could echo, translate or hold back bytes of the
        // binary frames.
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
        // There is no O_CREAT, so the simulator must have made the control file by the time its
        // link is there.
        ctl = open(dir.file("ctl").c_str(), O_WRONLY);
        ASSERT_GE(ctl, 0);
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, so each resource is checked before it is
        // released.
        if (fd >= 0) close(fd);
        if (ctl >= 0) close(ctl);
        if (sim) {
            // Status 0 requires the simulator to handle SIGTERM and exit by itself; death by the
            // signal would give -1.
            EXPECT_EQ(0, sim->stop(SIGTERM, 10000)) << sim->output();
        }
    }

    void Command(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(static_cast<ssize_t>(text.size()), write(ctl, text.data(), text.size()));
    }

    // Sends request and returns what came back until the line was silent for
    // quietMs (or 2 s passed without a first byte).
    std::string Ask(const Bytes& request, int quietMs = 150) {
        // ASSERT needs a function returning void, so EXPECT is used here.
        EXPECT_EQ(static_cast<ssize_t>(request.size()), write(fd, request.data(), request.size()));
        Bytes got;
        // The first byte may take 2 s; after each chunk the wait drops to quietMs, which joins a
        // reply that arrives in pieces.
        for (int wait = 2000;; wait = quietMs) {
            struct pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, wait) <= 0) break;
            unsigned char buf[300];
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
        return Hex(got);
    }
    std::string Ask(const char* hexWithoutCrc) { return Ask(WithModbusCrc(hexWithoutCrc)); }
    static std::string Reply(const char* hexWithoutCrc) { return Hex(WithModbusCrc(hexWithoutCrc)); }

    vektest::TempDir dir;
    std::unique_ptr<Child> sim;
    int fd = -1;
    int ctl = -1;
};

}  // namespace

TEST_F(Mbsim, ReadsAndWritesRegisters) {
    // The steps share one image, so their order matters: the writes to registers 2, 0 and 1 are
    // what the three-register read then returns. A refusal sets the top bit of the function code,
    // 03 becoming 83, followed by the exception code.
    struct Step {
        const char* request;
        const char* reply;
    } steps[] = {
        {"01 03 00 00 00 02", "01 03 04 02 26 00 FA"},
        {"01 03 00 01 00 02", "01 03 04 00 FA 00 07"},
        {"01 04 00 00 00 02", "01 04 04 00 FA 02 26"},
        {"02 03 00 00 00 01", "02 03 02 00 09"},
        {"01 06 00 02 12 34", "01 06 00 02 12 34"},
        {"01 10 00 00 00 02 04 00 01 00 02", "01 10 00 00 00 02"},
        {"01 03 00 00 00 03", "01 03 06 00 01 00 02 12 34"},
        {"01 03 00 02 00 02", "01 83 02"},           // register 3 is not in the image
        {"01 06 00 09 00 01", "01 86 02"},
        {"01 03 00 00 00 00", "01 83 03"},
        {"01 2B 0E 01 00", "01 AB 01"},              // function not served
    };
    for (const Step& s : steps) EXPECT_EQ(Reply(s.reply), Ask(s.request)) << s.request;
}

TEST_F(Mbsim, StaysSilentForDamagedOrForeignRequests) {
    Bytes bad = WithModbusCrc("01 03 00 00 00 02");
    // One flipped bit in the last byte spoils the CRC while the length stays right.
    bad.back() ^= 1;
    EXPECT_EQ("", Ask(bad));
    EXPECT_EQ("", Ask("05 03 00 00 00 02"));
    // A normal answer afterwards shows that the ignored frames left nothing behind in the
    // simulator's input.
    EXPECT_EQ(Reply("01 03 04 02 26 00 FA"), Ask("01 03 00 00 00 02"));
}

TEST_F(Mbsim, FaultsAndValuesChangeAtRunTime) {
    const std::string good = Reply("01 03 04 02 26 00 FA");
    Command("fault 1 silent");
    EXPECT_EQ("", Ask("01 03 00 00 00 02"));
    EXPECT_EQ(Reply("02 03 02 00 09"), Ask("02 03 00 00 00 01")) << "other slaves still answer";
    Command("fault 1 badcrc");
    const std::string bad = Ask("01 03 00 00 00 02");
    EXPECT_EQ(good.size(), bad.size());
    // 20 characters are the seven bytes before the CRC, at 7 * 3 - 1 in hex with blanks. Only the
    // CRC may differ.
    EXPECT_EQ(good.substr(0, 20), bad.substr(0, 20));
    EXPECT_NE(good, bad);
    Command("fault 1 short");
    // The short reply ends after four bytes, which are 11 characters: 01 03 04 02.
    EXPECT_EQ(good.substr(0, 4 * 3 - 1), Ask("01 03 00 00 00 02"));
    Command("fault 1 exception 6");
    EXPECT_EQ(Reply("01 83 06"), Ask("01 03 00 00 00 02"));
    Command("fault 1 none");
    Command("set 1 hr 1 0x0101");
    // Register 0 keeps 0x0226; only register 1 was set.
    EXPECT_EQ(Reply("01 03 04 02 26 01 01"), Ask("01 03 00 00 00 02"));
}

TEST_F(Mbsim, BadCommandIsReportedAndChangesNothing) {
    Command("set 1 hr 0 banana");
    Command("frobnicate 1");
    EXPECT_EQ(Reply("01 03 04 02 26 00 FA"), Ask("01 03 00 00 00 02"));
    // The output file is written by another process, so the message is waited for. The complaint
    // about the earlier command must be there by then.
    EXPECT_TRUE(WaitFor([&] { return sim->output().find("unknown command frobnicate") !=
                                     std::string::npos; },
                        5000))
        << sim->output();
    EXPECT_NE(std::string::npos, sim->output().find("set 1 hr 0 banana: value banana"));
}

TEST(MbsimImage, MalformedImageFileIsNamedAndRefused) {
    vektest::TempDir dir;
    std::ofstream(dir.file("image")) << "1 hr 0 1\n1 hr 0 70000\n";
    Child sim("mbsim", {"--image", dir.file("image")}, dir.file("out"));
    // Signal 0 delivers nothing, so stop() merely waits for the program to end by itself and
    // returns its status 1. The reason is 70000, which exceeds a 16-bit register's 65535.
    EXPECT_EQ(1, sim.stop(0, 10000));
    EXPECT_NE(std::string::npos, sim.output().find(dir.file("image") + ":2: value 70000"))
        << sim.output();
}
