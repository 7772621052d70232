// The kit's own behaviour, on which the other parts' tests stand.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "vektest.h"

namespace {

using vektest::Bytes;
using vektest::FromHex;
using vektest::Hex;

TEST(KitBytes, HexBothWays) {
    // Either letter case and optional spaces are accepted, so "01 ab FF00" and "01abff00" give the
    // same four bytes; Hex has one output form, upper case with single spaces.
    EXPECT_EQ((Bytes{0x01, 0xAB, 0xFF, 0x00}), FromHex("01 ab FF00"));
    EXPECT_EQ("01 AB FF 00", Hex(FromHex("01abff00")));
    EXPECT_EQ("", Hex(Bytes()));
    // An odd digit count and a character that is no hex digit both throw, so a typing error in an
    // expected frame cannot shorten it unnoticed.
    EXPECT_THROW(FromHex("0"), std::invalid_argument);
    EXPECT_THROW(FromHex("0G"), std::invalid_argument);
}

TEST(KitBytes, ModbusCrcMatchesTheStandardCheckValues) {
    EXPECT_EQ("01 03 00 00 00 02 C4 0B", Hex(vektest::WithModbusCrc("01 03 00 00 00 02")));
    const std::string check = "123456789";
    Bytes withCrc = vektest::WithModbusCrc(Bytes(check.begin(), check.end()));
    // Just the two appended bytes are compared.
    EXPECT_EQ("37 4B", Hex(Bytes(withCrc.end() - 2, withCrc.end())));  // 0x4B37, low byte first
}

TEST(KitBytes, GbkOfUtf8Text) {
    // Two characters become two GBK bytes each, while the ASCII text below keeps one byte per
    // character. The literal counts on this source being read as UTF-8.
    EXPECT_EQ("CE C2 B6 C8", Hex(vektest::Gbk("温度")));
    EXPECT_EQ("41 31", Hex(vektest::GbkBytes("A1")));
    EXPECT_THROW(vektest::Gbk("\xF0\x9F\x98\x80"), std::runtime_error);  // no GBK form
}

TEST(KitTempDir, RemovesEverythingButWhatLinksPointAt) {
    // Lives in the outer scope so that it is still there after dir is gone; a removal that
    // followed the link would delete "keep".
    vektest::TempDir outside;
    std::string target = outside.file("keep");
    std::ofstream(target) << "x";
    std::string path;
    {
        vektest::TempDir dir;
        // Copied, because path() returns a reference into an object that ends with the block.
        path = dir.path();
        ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0755));
        // The temporary stream closes at the end of the statement, so the subdirectory is not
        // empty when the removal runs.
        std::ofstream(dir.file("sub/f")) << "data";
        ASSERT_EQ(0, symlink(target.c_str(), dir.file("link").c_str()));
    }
    EXPECT_NE(0, access(path.c_str(), F_OK));
    EXPECT_EQ(0, access(target.c_str(), F_OK));
}

TEST(KitScopedEnv, RestoresWhatWasThere) {
    setenv("VEKTEST_PROBE", "before", 1);
    {
        vektest::ScopedEnv e("VEKTEST_PROBE", "during");
        EXPECT_STREQ("during", getenv("VEKTEST_PROBE"));
        // The two objects end in reverse order: gone puts back "during", then e puts back
        // "before". The other order would leave "during" behind.
        vektest::ScopedEnv gone("VEKTEST_PROBE");
        EXPECT_EQ(nullptr, getenv("VEKTEST_PROBE"));
    }
    EXPECT_STREQ("before", getenv("VEKTEST_PROBE"));
    // With no value to begin with, restoring must remove the variable, not set it to empty text;
    // getenv tells the two apart.
    unsetenv("VEKTEST_PROBE");
    { vektest::ScopedEnv e("VEKTEST_PROBE", "x"); }
    EXPECT_EQ(nullptr, getenv("VEKTEST_PROBE"));
}

TEST(KitScopedCwd, ChangesThereAndBack) {
    char before[4096];
    ASSERT_NE(nullptr, getcwd(before, sizeof before));
    vektest::TempDir dir;
    {
        // Declared after dir, and ended first, so the process has left the directory before it is
        // deleted.
        vektest::ScopedCwd cwd(dir.path());
        std::ofstream("here") << "x";
    }
    EXPECT_EQ(0, access(dir.file("here").c_str(), F_OK));
    char after[4096];
    ASSERT_NE(nullptr, getcwd(after, sizeof after));
    EXPECT_STREQ(before, after);
    EXPECT_THROW(vektest::ScopedCwd(dir.file("missing")), std::runtime_error);
}

TEST(KitPty, BytesCrossInBothDirections) {
    vektest::Pty pty;
    // O_NOCTTY keeps the slave from becoming the test process's controlling terminal.
    int fd = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // A terminal in its usual line mode would act on these: 0D becomes 0A, 03 raises an interrupt
    // and 11 is taken as flow control.
    const Bytes down = FromHex("0D 0A 03 11 FF");
    ASSERT_TRUE(pty.write(down));
    Bytes got(8);
    ASSERT_EQ(5, read(fd, got.data(), got.size()));  // raw: nothing changed
    got.resize(5);
    EXPECT_EQ(Hex(down), Hex(got));
    // Output processing would turn the line feed into 0D 0A, so this checks the raw setting the
    // other way.
    ASSERT_EQ(2, write(fd, "\n\r", 2));
    EXPECT_EQ("0A 0D", Hex(pty.read(2, 1000)));
    close(fd);

    auto t0 = std::chrono::steady_clock::now();
    // An empty line makes read wait out its 200 ms and return no bytes; the bound of 190 leaves
    // room for timer rounding.
    EXPECT_EQ(0u, pty.read(1, 200).size());
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(190));
}

TEST(KitPty, PublishesALinkForTheChannelMap) {
    vektest::TempDir dir;
    vektest::Pty pty;
    EXPECT_EQ("ttySP4=" + pty.slavePath(), pty.mapEntry("ttySP4"));
    std::string link = pty.publish(dir.path(), "ttySP4");
    EXPECT_EQ(dir.file("ttySP4"), link);
    // publish changes what mapEntry returns: the slave path before, the link after. Build the map
    // entry after publishing if the link is wanted.
    EXPECT_EQ("ttySP4=" + link, pty.mapEntry("ttySP4"));
    // readlink adds no terminator; the zeroed array and the size less one supply it.
    char target[256] = {0};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(pty.slavePath(), target);
}

TEST(KitFakeSer, ScriptedExchange) {
    vektest::FakeSer ser;
    // One request with two replies, which stay separate: the nine bytes are read as 4 and 5, and
    // AA 55 waits for the following read although the 16-byte buffer had room.
    ser.expect("01 03 00 00 00 02 C4 0B", "01 03 04 00 64 00 C8 FA 0D").andReply("AA 55");
    ser.expect("01 06 00 B9 00 01 99 EF", "");
    const Bytes req = FromHex("01 03 00 00 00 02 C4 0B");
    unsigned char buf[16];
    EXPECT_EQ(0, ser.Read(buf, sizeof buf, 0));  // nothing before the request
    ASSERT_EQ(8, ser.Write(req.data(), 8));
    EXPECT_EQ(4, ser.Read(buf, 4, 100));  // the rest stays queued
    EXPECT_EQ("01 03 04 00", Hex(buf, 4));
    EXPECT_EQ(5, ser.Read(buf, sizeof buf, -1));
    EXPECT_EQ("64 00 C8 FA 0D", Hex(buf, 5));
    EXPECT_EQ(2, ser.Read(buf, sizeof buf, 0));
    EXPECT_EQ(1u, ser.pending());
    const Bytes cmd = FromHex("01 06 00 B9 00 01 99 EF");
    EXPECT_EQ(8, ser.Write(cmd.data(), 8));
    EXPECT_EQ(0, ser.Read(buf, sizeof buf, 0));
    EXPECT_EQ(0u, ser.pending());
    // Empty reads are logged too, so five calls give five entries.
    EXPECT_EQ((std::vector<int>{0, 100, -1, 0, 0}), ser.waits());
    EXPECT_EQ((std::vector<int>{16, 4, 16, 16, 16}), ser.readMaxes());
    EXPECT_EQ(2u, ser.writes().size());
    EXPECT_EQ(16u, ser.written().size());
}

TEST(KitFakeSer, UnexpectedWriteFailsTheTest) {
    vektest::FakeSer ser;
    ser.expect("01 02", "03");
    const unsigned char wrong[2] = {0x01, 0x09};
    // The mismatch is reported as a non-fatal failure, which this macro catches and searches for
    // the text; Write itself returns normally.
    EXPECT_NONFATAL_FAILURE(ser.Write(wrong, 2), "expected: 01 02");
    unsigned char buf[4];
    EXPECT_EQ(0, ser.Read(buf, 4, 0));  // no reply to a wrong request
}

TEST(KitFakeSer, PurgeFailingWritesAndAClosedChannel) {
    vektest::FakeSer ser("VEKI1:", SER_TYPE_DIO);
    EXPECT_EQ(SER_TYPE_DIO, ser.GetType());
    EXPECT_STREQ("VEKI1:", ser.GetDef());
    EXPECT_EQ(-1, ser.GetFd());
    ser.reply("A5 5A 06 83 00 10 01 00 01");
    // Counts replies, not bytes: the nine bytes are one entry.
    EXPECT_EQ(1u, ser.queued());
    ser.Purge();
    EXPECT_EQ(0u, ser.queued());
    EXPECT_EQ(1, ser.purges());

    // The second argument is what Write returns: -1 for an error, 1 for a short write. Both
    // attempts still enter writes().
    ser.failWrite("01 02", -1).failWrite("03 04", 1);
    const unsigned char a[2] = {1, 2}, b[2] = {3, 4};
    EXPECT_EQ(-1, ser.Write(a, 2));
    EXPECT_EQ(1, ser.Write(b, 2));
    EXPECT_EQ(2u, ser.writes().size());

    // setOpen(false) also makes later Open calls fail, unlike Close, after which Open works again.
    ser.setOpen(false).setFd(7);
    EXPECT_EQ(0, ser.IsOpen());
    EXPECT_EQ(0, ser.Open(0));
    EXPECT_EQ(7, ser.GetFd());
    EXPECT_EQ(-1, ser.Write(a, 2));
    EXPECT_EQ(-1, ser.WriteStr("x"));
    unsigned char buf[2];
    EXPECT_EQ(-1, ser.Read(buf, 2, 0));
    EXPECT_EQ(2u, ser.writes().size());  // nothing went out while closed
    EXPECT_EQ(-1, ser.WriteStr(nullptr));
}

TEST(KitFakeSer, CloseUntilTheNextOpen) {
    vektest::FakeSer ser;
    EXPECT_NE(0, ser.IsOpen());
    ser.Close();
    EXPECT_EQ(0, ser.IsOpen());
    EXPECT_EQ(1, ser.closes());
    const unsigned char a[1] = {1};
    EXPECT_EQ(-1, ser.Write(a, 1));
    EXPECT_EQ(1, ser.Open(0));
    EXPECT_EQ(1, ser.Write(a, 1));
}

}  // namespace
