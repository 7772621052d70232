// The networked door controller: its 64-byte packets and BCD record time,
// and the reachability probes, which check the address text before any
// tool sees it. Injection cases run fake ping and nmap, placed first on
// PATH, that record their argument vectors; the real tools run only against
// 127.0.0.1 with a listener of the test's own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "SMCardW.h"
#include "SMProcess.h"
#include "feeder_fixture.h"

using feeders::Item;
using vektest::Bytes;
using vektest::FakeSer;
using vektest::FromHex;
using vektest::Hex;

namespace {

// Builds a reply of n bytes, where n must be at least 12 because the index is written in any case.
// The fields differ from each other, so a mix-up shows: bytes 12 to 15 come back as values 6, 5, 8
// and 7 (12, 1, 2 and 15), and byte 27 as value 9.
Bytes Reply(size_t n, uint32_t index, const std::string& bcdTime = "20 22 01 31 23 59 58") {
    Bytes p(n, 0);
    p[0] = 0x17;
    p[1] = 0xB0;
    for (int i = 0; i < 4; i++) p[8 + i] = static_cast<uint8_t>(index >> (8 * i));
    // The fields below reach up to byte 27, so a shorter packet has no room for them.
    if (n < 28) return p;
    p[12] = 0x0C;
    p[13] = 0x01;
    p[14] = 0x02;
    p[15] = 0x0F;
    const uint32_t card = 3456789;
    for (int i = 0; i < 4; i++) p[16 + i] = static_cast<uint8_t>(card >> (8 * i));
    const Bytes t = FromHex(bcdTime);
    std::copy(t.begin(), t.end(), p.begin() + 20);
    p[27] = 0x1B;
    return p;
}

// The expected poll packet, built without the driver's help: the serial number low byte first at
// byte 4, then four FF bytes where a reply carries its index.
std::string Request(uint32_t serial) {
    Bytes p(64, 0);
    p[0] = 0x17;
    p[1] = 0xB0;
    for (int i = 0; i < 4; i++) p[4 + i] = static_cast<uint8_t>(serial >> (8 * i));
    for (int i = 8; i < 12; i++) p[i] = 0xFF;
    return Hex(p);
}

// A file that does not exist reads as an empty string, which Args relies on when a tool never ran.
std::string Slurp(const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Fake ping and nmap first on PATH: each writes its arguments, one a line,
// to <dir>/<tool>.args and prints <dir>/<tool>.out.
class FakeTools {
public:
    // The old PATH stays behind the new directory because the scripts themselves call cat.
    FakeTools() : path("PATH", dir.path() + ":" + std::string(getenv("PATH"))) {
        for (const char* tool : {"ping", "nmap"}) {
            const std::string file = dir.file(tool);
            // The temporary stream is closed at the end of this statement, so the script is
            // complete before chmod makes it executable.
            std::ofstream(file) << "#!/bin/sh\n"
                                   "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > "
                                << dir.file(std::string(tool) + ".args") << "\n"
                                << "cat " << dir.file(std::string(tool) + ".out")
                                << " 2>/dev/null\n";
            chmod(file.c_str(), 0755);
        }
    }
    void Prints(const std::string& tool, const std::string& text) {
        std::ofstream(dir.file(tool + ".out")) << text;
    }
    // The arguments after the program's name, joined with '|'; "" when the
    // tool never ran.
    std::string Args(const std::string& tool) {
        const std::string all = Slurp(dir.file(tool + ".args"));
        std::string joined;
        size_t start = all.find('\n');
        while (start != std::string::npos && start + 1 < all.size()) {
            const size_t end = all.find('\n', start + 1);
            joined += (joined.empty() ? "" : "|") + all.substr(start + 1, end - start - 1);
            start = end;
        }
        return joined;
    }
    // Removes only the recorded arguments; the prepared outputs stay. A record left from an
    // earlier case would look like a new run.
    void Forget() {
        unlink(dir.file("ping.args").c_str());
        unlink(dir.file("nmap.args").c_str());
    }

    // Members are initialised in this order and path is built from dir, so dir has to come first.
    vektest::TempDir dir;
    vektest::ScopedEnv path;
};

// Runs one DataGet in the given mode with addr as the device's address text, which is cut to the
// size of AddrStr. The probe must not write to the serial line, hence the check on the unused
// port.
int Probe(const std::string& addr, int mode) {
    CSMCardW sm;
    tagSMItem item = Item(61, 0xD03, mode);
    snprintf(item.AddrStr, sizeof item.AddrStr, "%s", addr.c_str());
    sm.DoItem(&item, 0);
    testing::internal::CaptureStdout();
    FakeSer unused;
    const int r = sm.DataGet(&unused, 1, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(unused.writes().empty());
    return r;
}

// A listener on 127.0.0.1 of the test's own; its port.
class Listener {
public:
    Listener() : fd(socket(AF_INET, SOCK_STREAM, 0)) {
        // The zeroed port lets the system pick a free one, which getsockname then reads back. If
        // any of the three calls fails, port stays -1, and the test checks for that.
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && listen(fd, 4) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
            port = ntohs(sa.sin_port);
    }
    ~Listener() { close(fd); }
    int fd;
    int port = -1;
};

}  // namespace

TEST(CardW, RequestPacket) {
    CSMCardW sm;
    EXPECT_EQ(64, sm.CmdPack(223000123, 0xB0, nullptr, 0));
    // 223000123 is 0x0D4AB63B, so it goes out as 3B B6 4A 0D.
    EXPECT_EQ("17 B0 00 00 3B B6 4A 0D FF FF FF FF " + Hex(Bytes(52, 0)), Hex(sm.m_cmd, 64));
    // This call succeeds with no port object at all.
    EXPECT_EQ(1, sm.DoFunc(nullptr, 0, 5, nullptr, 0));
}

TEST(CardW, RecordPoll) {
    struct Case {
        const char* name;
        Bytes reply;
        int result;
        const char* values;  // 1,2,5,6,7,8,9,17
        const char* time;  // the seven bytes in binary
    } cases[] = {
        {"28 bytes are decoded", Reply(28, 7), 1, "7,3456789,1,12,15,2,27,1", "14 16 01 1F 17 3B 3A"},
        {"64 bytes", Reply(64, 7), 1, "7,3456789,1,12,15,2,27,1", "14 16 01 1F 17 3B 3A"},
        {"27 bytes fail", Reply(27, 7), 0, "0,0,0,0,0,0,0,0", "00 00 00 00 00 00 00"},
        {"silence", Bytes(), 0, "0,0,0,0,0,0,0,0", "00 00 00 00 00 00 00"},
        // As written the nibbles are taken as they are: 0x3A is stored as 34.
        {"a time that is no BCD", Reply(64, 7, "20 22 01 3A 23 59 58"), 0, "0,0,0,0,0,0,0,0",
         "00 00 00 00 00 00 00"},
    };
    // The time bytes are checked in binary: 0x31 is read as the digits 3 and 1 and stored as 31,
    // or 1F. A digit above 9, as in 0x3A, fails the whole poll, and the record fields next to it
    // are not stored either.
    for (const Case& c : cases) {
        FakeClock clock;
        CSMCardW sm;
        tagSMItem item = Item(61, 0xD03);
        item.Addr = 223000123;
        sm.DoItem(&item, 0);
        FakeSer ser;
        ser.expect(Request(223000123), Hex(c.reply));
        EXPECT_EQ(c.result, sm.DataGet(&ser, item.Addr, 40)) << c.name;
        std::string v;
        for (int n : {1, 2, 5, 6, 7, 8, 9, 17}) v += (v.empty() ? "" : ",") + std::to_string(sm.DataVal(n));
        EXPECT_EQ(c.values, v) << c.name;
        EXPECT_EQ(c.time, Hex(sm.m_byTime, 7)) << c.name;
        // The wait is slept even at 40 and even when the reply is bad, unlike the reader in
        // test_card.cpp, which skips waits up to 200.
        EXPECT_EQ(std::vector<int>{40}, clock.sleeps()) << c.name;
        // These numbers have no value in this driver and give -1, not 0.
        for (int n : {3, 4, 10, 16}) EXPECT_EQ(-1, sm.DataVal(n));
    }
}

class CardWDb : public feeders::DriverDb<CSMCardW> {
protected:
    CardWDb() : DriverDb(61, 0xD03) {}
    // Polls and stores as one step and is true only if both worked. A failed poll passes null,
    // which makes the store mark the row as without data.
    int PollAndStore(const Bytes& reply) {
        FakeSer ser;
        ser.expect(Request(1), Hex(reply));
        const int got = sm.DataGet(&ser, 1, 0);
        int almBits[1] = {0};
        // DataUpd stands first on purpose: with got in front, a failed poll would skip the store
        // and State would never turn to 2.
        return sm.DataUpd(0, got ? almBits : nullptr, nullptr, -1, fx.his()) && got;
    }
};

TEST_F(CardWDb, RecordsAreLoggedWithTheirBcdTime) {
    EXPECT_EQ(feeders::GbkRows({{"3331", "3328", "CardW VEK-WEIGENG", "485接口..."}}),
              fx.dbRows("select * from tbSMType"));
    // This driver registers its type but no value definitions, so the table stays empty.
    EXPECT_EQ(0, fx.dbInt("select count(*) from tbSMDef"));
    ASSERT_TRUE(PollAndStore(Reply(64, 7)));
    EXPECT_EQ("0|7|3456789|2|1|2022-01-31 23:59:58",
              Row("State,Rec,Card,Door,St,LogDate", "tbCardLog"));
    EXPECT_EQ("61|7|2022-01-31 23:59:58", LastHis("SID,Rec,LogDate", "tbCardLog"));
    // The same index: the row keeps its record, nothing is logged.
    ASSERT_TRUE(PollAndStore(Reply(64, 7, "20 22 02 01 00 00 00")));
    // The packet brought a later time, but the index alone decides whether a record is new, so
    // even the live row keeps the old time.
    EXPECT_EQ("0|7|2022-01-31 23:59:58", Row("State,Rec,LogDate", "tbCardLog"));
    EXPECT_EQ(1, fx.hisInt("select count(*) from tbCardLog"));
    // Twenty bytes are too few for a record. The row goes to State 2 and keeps index 7, and the
    // receive buffer must hold nothing of the packet before.
    EXPECT_FALSE(PollAndStore(Bytes(20, 0)));
    EXPECT_EQ("2|7", Row("State,Rec", "tbCardLog"));
    EXPECT_EQ(Hex(Bytes(64, 0)), Hex(sm.m_byRx, 64));
    // The time that was passed over under index 7 is logged now that index 8 comes with it.
    ASSERT_TRUE(PollAndStore(Reply(64, 8, "20 22 02 01 00 00 00")));
    EXPECT_EQ("8|2022-02-01 00:00:00", LastHis("Rec,LogDate", "tbCardLog"));
}

TEST(CardWProbe, ToolsGetTheirArgumentVector) {
    FakeTools tools;
    tools.Prints("ping", "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.05 ms\n");
    tools.Prints("nmap", "PORT      STATE SERVICE\n60000/tcp open  unknown\n");
    // Mode 1 hands ping the host part only; the port and what follows it are left out.
    EXPECT_EQ(1, Probe("127.0.0.1:60000:1", 1));
    EXPECT_EQ("127.0.0.1|-c|1", tools.Args("ping"));
    EXPECT_EQ(1, Probe("127.0.0.1:60000:1", 2));
    EXPECT_EQ("127.0.0.1|-p|60000", tools.Args("nmap"));
    // Kept as written: Mode 2 takes "host:port" without a second colon.
    EXPECT_EQ(1, Probe("127.0.0.1:60000", 2));
    // A hyphen inside a name and a missing port are both fine for mode 1.
    EXPECT_EQ(1, Probe("my-door.local", 1));
    EXPECT_EQ("my-door.local|-c|1", tools.Args("ping"));
}

TEST(CardWProbe, AddressTextsThatStartNoTool) {
    // The fake outputs are made to pass: ping shows a ttl, and nmap lists the ports 1, 80 and
    // 65535 as open. A result of 0 can then come only from the check of the address text, and the
    // empty argument records confirm that no tool was started.
    FakeTools tools;
    tools.Prints("ping", "ttl=64\n");
    tools.Prints("nmap", "1/tcp open\n80/tcp open\n65535/tcp open\n");
    struct Case {
        const char* addr;
        int mode;
    } cases[] = {
        {"", 1}, {":80", 2}, {"127.0.0.1 -c 9", 1}, {"a;reboot", 1}, {"a'b", 1}, {"$(id)", 1},
        {"a|b", 1}, {"a`b`", 1}, {"a\"b", 1}, {"a\tb", 1},
        // An option, not a host: "--" would not help, nmap then takes every
        // later word as a target.
        {"-oN/tmp/x", 2}, {"-c", 1}, {"--script=x:80", 2},
        {"127.0.0.1", 2}, {"127.0.0.1:", 2}, {"127.0.0.1:0", 2}, {"127.0.0.1:65536", 2},
        {"127.0.0.1:99999999999", 2}, {"127.0.0.1:-1", 2}, {"127.0.0.1:80x", 2},
        {"127.0.0.1: 80", 2},
    };
    for (const Case& c : cases) {
        tools.Forget();
        EXPECT_EQ(0, Probe(c.addr, c.mode)) << c.addr;
        EXPECT_EQ("", tools.Args("ping")) << c.addr;
        EXPECT_EQ("", tools.Args("nmap")) << c.addr;
    }
    // The two ends of the port range are accepted, next to 0 and 65536, which are refused above.
    EXPECT_EQ(1, Probe("127.0.0.1:65535", 2));
    EXPECT_EQ(1, Probe("127.0.0.1:1", 2));
}

// As written, "open" anywhere in the output passes.
TEST(CardWProbe, APortIsOpenOnlyOnItsOwnLine) {
    FakeTools tools;
    struct Case {
        const char* out;
        int result;
    } cases[] = {
        {"PORT      STATE SERVICE\n60000/tcp open  unknown\n", 1},
        {"Nmap scan report for opendoor.local (127.0.0.1)\n60000/tcp closed unknown\n", 0},
        {"60000/tcp filtered unknown\n", 0},
        {"60000/tcp open|filtered unknown\n", 0},
        {"160000/tcp open\n6000/tcp open\n60000/udp open\n", 0},
        {"x 60000/tcp open\n", 0},
        {"", 0},
        {"60000/tcp\topen\r\n", 1},
    };
    // The cases ask for a line that begins with exactly 60000/tcp, followed by blanks or a tab and
    // the state "open". "160000/tcp", "open|filtered" and the "open" in the host's own name must
    // not count, while a carriage return at the end does no harm.
    for (const Case& c : cases) {
        tools.Prints("nmap", c.out);
        EXPECT_EQ(c.result, Probe("opendoor.local:60000", 2)) << c.out;
    }
    // Ping is judged by its text: without a "ttl=" in it the host counts as not reached.
    tools.Prints("ping", "1 packets transmitted, 0 received\n");
    EXPECT_EQ(0, Probe("127.0.0.1", 1));
}

TEST(CardWProbe, AToolThatCannotStartOrRunsTooLong) {
    vektest::TempDir empty;
    {
        // This PATH holds one empty directory, so no ping can be found. It has to be undone before
        // FakeTools is made, because that takes over the current PATH and the script below needs
        // sleep from it.
        vektest::ScopedEnv path("PATH", empty.path());
        char out[64];
        const char* const argv[] = {"ping", "127.0.0.1", nullptr};
        EXPECT_EQ(-1, SMRunTool(argv, out, sizeof out));
        EXPECT_EQ(0, Probe("127.0.0.1", 1));
    }
    FakeTools tools;
    const std::string pidFile = tools.dir.file("pid");
    // Overwriting the file keeps its executable bit. The exec matters: sleep takes over the
    // shell's process, so the number written by $$ is that of the process still running when the
    // probe gives up.
    std::ofstream(tools.dir.file("ping")) << "#!/bin/sh\necho $$ > " << pidFile
                                          << "\necho ttl=\nexec sleep 60\n";
    EXPECT_EQ(1, Probe("127.0.0.1", 1)) << "the output before the end counts";
    const int pid = atoi(Slurp(pidFile).c_str());
    ASSERT_GT(pid, 0);
    // Signal 0 only asks whether the process exists. One that has ended but was not waited for
    // still does, so a failing kill shows that it was reaped too.
    EXPECT_NE(0, kill(pid, 0)) << "the tool was ended and reaped";
}

TEST(CardWProbe, RealToolsAgainstALoopbackListener) {
    // Needs a real nmap and ping on the machine, as PATH is left alone here.
    Listener open;
    ASSERT_GT(open.port, 0);
    const std::string addr = "127.0.0.1:" + std::to_string(open.port) + ":1";
    EXPECT_EQ(1, Probe(addr, 2));
    EXPECT_EQ(1, Probe(addr, 1));
    int closedPort;
    {
        // Takes a port from the system and closes it again at the end of the block, which gives a
        // number where nothing should be listening.
        Listener gone;
        closedPort = gone.port;
    }
    EXPECT_EQ(0, Probe("127.0.0.1:" + std::to_string(closedPort), 2));
}
