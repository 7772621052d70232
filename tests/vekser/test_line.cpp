// A serial line through the plug-in: Modbus exchanges, whole replies,
// silence, purge, raw bytes and long writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "vektest.h"

namespace {

// A serial channel of the real plug-in on a pty published as ttySP4 in a
// channel-map folder, with VEKSER_MAP pointing there.
class LineTest : public ::testing::Test {
protected:
    LineTest() : map("VEKSER_MAP", (pty.publish(dir.path(), "ttySP4"), pty.mapEntry("ttySP4"))) {}

    // CreateSer + Open of "ttySP4:" + settings; fails the test when either fails.
    ISerBase* OpenLine(const std::string& settings = "9600,n,8,1") {
        ISerBase* ser = plugin.manager()->CreateSer(("ttySP4:" + settings).c_str(), 0);
        EXPECT_NE(nullptr, ser);
        if (ser) {
            EXPECT_NE(0, ser->Open(0));
        }
        return ser;
    }

    vektest::TempDir dir;
    vektest::Pty pty;
    vektest::ScopedEnv map;
    vektest::SerPlugin plugin;
};

long long ElapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
        .count();
}

using vektest::Bytes;
using vektest::FromHex;
using vektest::Hex;
using vektest::WithModbusCrc;

Bytes ReadReply(ISerBase* ser, int max, int wait) {
    Bytes buf(static_cast<size_t>(max) + 16, 0xEE);
    int n = ser->Read(buf.data(), max, wait);
    EXPECT_LE(n, max);
    if (n <= 0) return Bytes();
    EXPECT_EQ(0xEE, buf[static_cast<size_t>(n)]) << "wrote past the bytes it returned";
    buf.resize(static_cast<size_t>(n));
    return buf;
}

TEST_F(LineTest, ModbusRequestAndReplyInOneRead) {
    ISerBase* ser = OpenLine();
    ASSERT_NE(nullptr, ser);
    ASSERT_EQ(0, ser->SetTimeout(0, 1000));  // a zero gap is refused
    ASSERT_NE(0, ser->SetTimeout(10, 1000));
    const Bytes request = FromHex("01 03 00 00 00 02 C4 0B");
    ASSERT_EQ(8, ser->Write(request.data(), 8));
    EXPECT_EQ(Hex(request), Hex(pty.read(8, 2000)));

    const Bytes reply = WithModbusCrc("01 03 04 00 64 00 C8");
    ASSERT_TRUE(pty.write(reply));
    EXPECT_EQ(Hex(reply), Hex(ReadReply(ser, 256, 1000)));
}

TEST_F(LineTest, ReplyInTwoBurstsWithinTheGapComesWhole) {
    ISerBase* ser = OpenLine();
    ASSERT_NE(nullptr, ser);
    // Generous gap against a loaded machine; the bursts are 5 ms apart.
    ser->SetTimeout(150, 2000);
    const Bytes reply = WithModbusCrc("01 04 0C 00 01 00 02 00 03 00 04 00 05 00 06");
    Bytes first(reply.begin(), reply.begin() + 5), second(reply.begin() + 5, reply.end());
    std::thread device([&] { pty.writeInBursts(first, second, 5); });
    Bytes got = ReadReply(ser, 256, 0);
    device.join();
    EXPECT_EQ(Hex(reply), Hex(got));
}

TEST_F(LineTest, BurstsFurtherApartThanTheGapAreTwoReplies) {
    ISerBase* ser = OpenLine();
    ASSERT_NE(nullptr, ser);
    ser->SetTimeout(20, 3000);
    const Bytes first = FromHex("A5 5A 06 83"), second = FromHex("00 10 01 00 01");
    std::thread device([&] { pty.writeInBursts(first, second, 400); });
    Bytes a = ReadReply(ser, 100, 0);
    Bytes b = ReadReply(ser, 100, 0);
    device.join();
    EXPECT_EQ(Hex(first), Hex(a));
    EXPECT_EQ(Hex(second), Hex(b));
}

TEST_F(LineTest, BytesBeyondMaxWaitForTheNextRead) {
    ISerBase* ser = OpenLine();
    ASSERT_NE(nullptr, ser);
    const Bytes reply = WithModbusCrc("01 03 04 00 64 00 C8");
    ASSERT_TRUE(pty.write(reply));
    Bytes head = ReadReply(ser, 3, 1000);
    Bytes rest = ReadReply(ser, 100, 1000);
    EXPECT_EQ(Hex(reply), Hex(head) + " " + Hex(rest));
    EXPECT_EQ(3u, head.size());
}

TEST_F(LineTest, SilenceGivesZeroAfterAboutTheWait) {
    ISerBase* ser = OpenLine();
    ASSERT_NE(nullptr, ser);
    ser->SetTimeout(10, 400);
    struct Case {
        int wait;
        long long atLeastMs;
    };
    const Case cases[] = {{250, 240}, {0, 390}};  // 0: the channel's default
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        unsigned char buf[16];
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(0, ser->Read(buf, sizeof buf, c.wait));
        long long ms = ElapsedMs(t0);
        EXPECT_GE(ms, c.atLeastMs);
        EXPECT_LT(ms, c.atLeastMs + 3000);
    }
}

TEST_F(LineTest, NegativeWaitTakesOnlyWhatIsThere) {
    ISerBase* ser = OpenLine();
    ASSERT_NE(nullptr, ser);
    ser->SetTimeout(10, 10000);
    unsigned char buf[16];
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(0, ser->Read(buf, sizeof buf, -1));
    EXPECT_LT(ElapsedMs(t0), 5000);  // far below the 10 s default wait

    const Bytes frame = FromHex("56 00 36 01 00");
    ASSERT_TRUE(pty.write(frame));
    // The bytes must have reached the line before a read that does not wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Hex(frame), Hex(ReadReply(ser, 16, -1)));
}

TEST_F(LineTest, PurgeDropsInputNotYetRead) {
    ISerBase* ser = OpenLine();
    ASSERT_NE(nullptr, ser);
    ASSERT_TRUE(pty.write(FromHex("FF 00 FF 00 13 37")));
    unsigned char one;
    ASSERT_EQ(1, ser->Read(&one, 1, 1000));  // the rest is queued
    EXPECT_NE(0, ser->Purge());
    unsigned char buf[16];
    EXPECT_EQ(0, ser->Read(buf, sizeof buf, 100));

    const Bytes reply = FromHex("01 02 03");
    ASSERT_TRUE(pty.write(reply));
    EXPECT_EQ(Hex(reply), Hex(ReadReply(ser, 16, 1000)));
}

TEST_F(LineTest, LineIsRawWhateverItsSettingsBefore) {
    // Leave the line cooked, as a login terminal would have it.
    int fd = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    struct termios tio;
    ASSERT_EQ(0, tcgetattr(fd, &tio));
    tio.c_iflag |= ICRNL | IXON | ISTRIP;
    tio.c_oflag |= OPOST | ONLCR;
    tio.c_lflag |= ICANON | ISIG | ECHO | IEXTEN;
    ASSERT_EQ(0, tcsetattr(fd, TCSANOW, &tio));
    close(fd);

    ISerBase* ser = OpenLine();
    ASSERT_NE(nullptr, ser);
    // Control characters, CR, LF, XON/XOFF and bytes with bit 7 pass as they are.
    const Bytes in = FromHex("03 0D 0A 11 13 7F 1A 00 FF 04 1C");
    ASSERT_TRUE(pty.write(in));
    EXPECT_EQ(Hex(in), Hex(ReadReply(ser, 64, 1000)));
    const Bytes out = FromHex("0A 0D 09 11 13 80");
    ASSERT_EQ(6, ser->Write(out.data(), 6));
    EXPECT_EQ(Hex(out), Hex(pty.read(7, 500)));
}

// A pty keeps speed and stop bits but forces 8 data bits without parity;
// those two are checked on the settings themselves (test_line_settings).
TEST_F(LineTest, SpeedAndStopBitsReachTheLine) {
    struct Case {
        const char* settings;
        speed_t speed;
        bool twoStops;
    };
    const Case cases[] = {
        {"9600,n,8,1", B9600, false},
        {"4800,e,7,2", B4800, true},
        {"115200,o,8,1", B115200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        ISerBase* ser = OpenLine(c.settings);
        ASSERT_NE(nullptr, ser);
        struct termios tio;
        ASSERT_EQ(0, tcgetattr(ser->GetFd(), &tio));
        EXPECT_EQ(c.speed, cfgetispeed(&tio));
        EXPECT_EQ(c.speed, cfgetospeed(&tio));
        EXPECT_EQ(c.twoStops, (tio.c_cflag & CSTOPB) != 0);
        EXPECT_EQ(0u, tio.c_lflag & ICANON);
        ser->Close();
    }
}

TEST_F(LineTest, LongWriteGoesOutWhole) {
    ISerBase* ser = OpenLine("115200,n,8,1");
    ASSERT_NE(nullptr, ser);
    // Far more than the line buffers, so the plug-in must wait and go on.
    Bytes big(64 * 1024);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    Bytes got;
    std::thread device([&] { got = pty.read(big.size(), 20000); });
    EXPECT_EQ(static_cast<int>(big.size()), ser->Write(big.data(), static_cast<int>(big.size())));
    device.join();
    ASSERT_EQ(big.size(), got.size());
    EXPECT_TRUE(big == got);
}

TEST_F(LineTest, TextsAndBadArgumentsAreSafe) {
    ISerBase* ser = OpenLine();
    ASSERT_NE(nullptr, ser);
    EXPECT_EQ(9, ser->WriteStr("AT+CSQ\r\r\n"));
    Bytes text = pty.read(9, 1000);
    EXPECT_EQ("AT+CSQ\r\r\n", std::string(text.begin(), text.end()));
    EXPECT_LT(ser->WriteStr(nullptr), 0);
    EXPECT_LT(ser->Write(nullptr, 4), 0);
    unsigned char buf[4];
    EXPECT_LE(ser->Read(nullptr, 4, 10), 0);
    EXPECT_LE(ser->Read(buf, 0, 10), 0);
    EXPECT_EQ(0, ser->Write(buf, 0));
    EXPECT_EQ(0u, pty.read(1, 100).size());
}

TEST_F(LineTest, CloseAndOpenAgain) {
    ISerBase* ser = OpenLine();
    ASSERT_NE(nullptr, ser);
    EXPECT_NE(0, ser->IsOpen());
    EXPECT_GE(ser->GetFd(), 0);
    EXPECT_TRUE(isatty(ser->GetFd()));
    ser->Close();
    EXPECT_EQ(0, ser->IsOpen());
    EXPECT_EQ(-1, ser->GetFd());
    unsigned char buf[4] = {1, 2, 3, 4};
    EXPECT_LT(ser->Write(buf, 4), 0);
    EXPECT_LT(ser->Read(buf, 4, 10), 0);
    ASSERT_NE(0, ser->Open(0));
    EXPECT_EQ(4, ser->Write(buf, 4));
    EXPECT_EQ("01 02 03 04", Hex(pty.read(4, 1000)));
}

}  // namespace

namespace {

// A line whose far end has gone (the panel unplugged) fails every write; the
// failure is said once, not once per frame.
TEST(LineGone, FailedWritesAreReportedOnce) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(0, grantpt(master));
    ASSERT_EQ(0, unlockpt(master));
    vektest::ScopedEnv map("VEKSER_MAP", std::string("ttySP4=") + ptsname(master));
    vektest::SerPlugin plugin;
    ISerBase* ser = plugin.manager()->CreateSer("ttySP4:9600,n,8,1", 0);
    ASSERT_NE(nullptr, ser);
    ASSERT_NE(0, ser->Open(0));
    close(master);

    const unsigned char frame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    testing::internal::CaptureStdout();
    for (int i = 0; i < 5; ++i) EXPECT_LT(ser->Write(frame, sizeof frame), 0);
    std::string out = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    for (size_t at = out.find("[CSerLine::Write]"); at != std::string::npos;
         at = out.find("[CSerLine::Write]", at + 1))
        ++lines;
    EXPECT_EQ(1u, lines) << out;
}

}  // namespace
