// The real iedgate process in a scratch room: start-up against the panel
// simulator, the configuration-saved rebuild, paging keys, the single
// instance lock, the exit codes and texts.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "gateway_room.h"
#include "panel_image.h"

using vekroom::Count;
using vekroom::FreePort;
using vekroom::GatewayRoom;
using vekroom::PanelImage;
using vekroom::RoomOptions;

namespace {

// Drives the gateway as a child process and judges it from four sides: its printed text, its exit
// status, the TCP port, and the simulated panel's memory and frame log. A test prepares the panel
// in a GatewayRoom, starts the gateway, then sends keys or signals and waits for the effect. The
// panel state must be set before the start, because the gateway reads it while starting. Negative
// exit codes appear as their low eight bits, so -1, -2 and -3 are seen as 255, 254 and 253.
bool CanConnect(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    close(fd);
    return ok;
}

// A socket listening on a free port, to take that port away from the gateway.
struct PortHolder {
    int fd = -1;
    int port = -1;
    PortHolder()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        socklen_t len = sizeof sa;
        // The port field is still 0, so the kernel picks a free port at bind, and getsockname
        // tells which. If any of the three calls fails, port stays -1 and the test stops on it.
        if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && listen(fd, 1) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
            port = ntohs(sa.sin_port);
    }
    // The port stays taken for as long as the object lives.
    ~PortHolder() { close(fd); }
};

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string, which then fails the caller's
    // comparison.
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Waits until panel word addr holds value.
bool WaitWord(vekpanel::PanelEngine& panel, uint16_t addr, uint16_t value)
{
    // Looks at the memory, so it returns at once if the word already holds the value; use
    // WaitWrite where that could happen.
    return vekroom::WaitUntil([&] { return panel.Word(addr) == value; });
}

// Waits until the panel received a write of value to addr.
bool WaitWrite(vekpanel::PanelEngine& panel, uint16_t addr, uint16_t value)
{
    // Searches the log of received frames, so an old value in memory cannot satisfy it. A matching
    // earlier write can, unless ClearLog was called in between.
    return vekroom::WaitUntil([&] {
        for (const auto& f : panel.Log())
            if (f.cmd == 0x82 && f.addr == addr && f.Word(0) == value) return true;
        return false;
    });
}

// State block of log list L: lines per page x 16, record count, page.
void ListState(vekpanel::PanelEngine& panel, int L, uint16_t perPage16, uint16_t recs, uint16_t page)
{
    // The blocks are 16 words apart: list 1 has its lines per page at 0x3D15, its record count at
    // 0x3D17 and its page at 0x3D18. Fifteen lines per page are stored as 0x00F0.
    panel.SetWord(static_cast<uint16_t>(0x3D05 + 16 * L), perPage16);
    panel.SetWord(static_cast<uint16_t>(0x3D07 + 16 * L), recs);
    panel.SetWord(static_cast<uint16_t>(0x3D08 + 16 * L), page);
}

// There is no SetUp that starts the gateway, since each test first shapes its own room, panel or
// arguments.
class Gateway : public ::testing::Test {
protected:
    // Starts the gateway on a free port and waits until it serves.
    void StartServing(GatewayRoom& room)
    {
        port = vekroom::StartServing(room);
        ASSERT_GT(port, 0) << room.Output();
    }
    int port = -1;
};

}  // namespace

TEST_F(Gateway, StartsReadsThePanelAndServes)
{
    GatewayRoom room;
    PanelImage img;
    img.Device(0x00, "机房温湿度", 0x07).Device(0x13, "人体3", 0x01).Device(0x53, "变压器", 0x00);
    img.Group(1, 2, 0, 1, 3);
    room.panel().SetBytes(0x2000, img.b);
    ListState(room.panel(), 1, 15 << 4, 40, 0);
    StartServing(room);
    EXPECT_TRUE(CanConnect(port));

    // The panel takes the frames in as the line brings them.
    ASSERT_TRUE(WaitWrite(room.panel(), 0x00FF, 0));
    std::vector<vekpanel::Frame> log = room.panel().Log();
    // One opening write, one list state read, forty image reads and the closing write to 0x00FF
    // make 43. Other writes may come in between the last two, hence "at least".
    ASSERT_GE(log.size(), 43u);
    EXPECT_EQ(0x82, log[0].cmd);
    EXPECT_EQ(0x00F2, log[0].addr);
    EXPECT_EQ(1, log[0].Word(0));
    EXPECT_EQ(0x83, log[1].cmd);
    EXPECT_EQ(0x3D00, log[1].addr);
    // The three list blocks of 16 words are fetched in one read.
    EXPECT_EQ(48, log[1].data[0]);
    // The image is read in order, 32 words at a time, from 0x2000 up to the last read at 0x24E0:
    // 1280 words in all.
    for (int i = 0; i < 40; i++) {
        const vekpanel::Frame& f = log[2 + i];
        EXPECT_EQ(0x83, f.cmd) << i;
        EXPECT_EQ(0x2000 + 32 * i, f.addr) << i;
        EXPECT_EQ(32, f.data[0]) << i;
    }
    // The 40 image reads plus the one list read.
    int reads = 0;
    for (const auto& f : log) reads += f.cmd == 0x83;
    EXPECT_EQ(41, reads) << "the model build reads nothing once the list state is known";

    // Device slot s is checked at 0x6000 + s and 0x5008 + 16 * s: slot 0x13 gives 0x6013 and
    // 0x5138. Shown means 0 and 14, hidden means 0xFF and 0. From 0x0D10 on, lights, fans and
    // dehumidifiers take turns in steps of three, so two lights give 0 at 0x0D10 and 0x0D13, and
    // 16 at 0x0D16.
    const struct {
        uint16_t addr, value;
    } words[] = {
        {0x6000, 0}, {0x5008, 14}, {0x4000, 0x400E}, {0x4010, 0x401E},       // slot 0 shown
        {0x6013, 0}, {0x5138, 14},                                           // presence 3 shown
        {0x6010, 0xFF}, {0x5108, 0},                                         // presence 0 hidden
        {0x6053, 0xFF}, {0x5538, 0}, {0x4890, 0xFF00}, {0x48B0, 0xFF20},     // transformer 3 hidden
        {0x0D10, 0}, {0x0D13, 0}, {0x0D16, 16}, {0x0D11, 16}, {0x0D14, 16},  // 2 lights, no fan
        {0x0D12, 0}, {0x0D15, 16},                                           // 1 dehumidifier
        {0x6074, 0}, {0x6075, 0}, {0x6076, 0}, {0x6077, 0xFF}, {0x4480, 0x448E},  // 3 air conditioners
        {0x0D00, 16}, {0x6070, 0xFF},                                        // group 0 empty
        {0x00FF, 0},
    };
    for (const auto& w : words) EXPECT_EQ(w.value, room.panel().Word(w.addr)) << std::hex << w.addr;

    std::string out = room.Output();
    // 0xa00 is 2560 bytes, the 40 reads of 32 two-byte words. The "2 0 1 3" are the counts given
    // to group 1 above.
    const char* inOrder[] = {"aSer = ", "LstInit: read=60\n", "CfgRead: 0xa00\n", "0x920+C: 2 0 1 3\n",
                             "aAirc = ", "aDio = ", "IedInit report...\n", "IedInit ok!\n", "IedStart ok!\n"};
    size_t at = 0;
    for (const char* text : inOrder) {
        // Each search starts where the previous text was found, which proves the order. A missing
        // text leaves the start in place, so the ones after it are still checked.
        size_t pos = out.find(text, at);
        EXPECT_NE(std::string::npos, pos) << text << "\n" << out;
        if (pos != std::string::npos) at = pos;
    }
    EXPECT_EQ(std::string::npos, out.find("pDb err")) << out;
}

TEST_F(Gateway, SaveKeyReloadsLogsAndRestartsOnTheSamePort)
{
    GatewayRoom room;
    ListState(room.panel(), 1, 15 << 4, 40, 0);
    StartServing(room);
    // Without this wait the closing write of the start-up could land in the log after ClearLog and
    // pass for that of the reload.
    ASSERT_TRUE(WaitWrite(room.panel(), 0x00FF, 0)) << "the start-up load is through";
    room.panel().ClearLog();
    room.Key(0x00FF, 0x0001);
    ASSERT_TRUE(room.WaitFor("IedStart ok!\n", 2)) << room.Output();
    EXPECT_TRUE(CanConnect(port));

    ASSERT_TRUE(WaitWrite(room.panel(), 0x00FF, 0));
    // The 40 records set above plus the one line logged for the save.
    EXPECT_EQ(41, room.panel().Word(0x3D17));
    std::vector<uint8_t> line = room.panel().Bytes(0x3500, 32);
    std::string text = vektest::Gbk("配置保存应用");
    // A line is 32 bytes with the text in the last 20, padded with zeros: these six characters
    // take 12 bytes in GBK, so 8 zeros follow.
    EXPECT_EQ(vektest::Hex(text + std::string(20 - text.size(), '\0')),
              vektest::Hex(std::string(line.begin() + 12, line.end())));
    // The time in front of the text differs from run to run, so two of its separators stand in for
    // it.
    EXPECT_EQ('-', line[2]);
    EXPECT_EQ(':', line[8]);
    EXPECT_EQ(0, room.panel().Word(0x00FF));

    // Flag up, the forty image reads, flag down, among the loop's own writes.
    std::vector<vekpanel::Frame> log = room.panel().Log();
    auto is = [](const vekpanel::Frame& f, uint8_t cmd, uint16_t addr) { return f.cmd == cmd && f.addr == addr; };
    size_t up = 0, reads = 0, down = 0;
    while (up < log.size() && !(is(log[up], 0x82, 0x00FF) && log[up].Word(0) == 1)) up++;
    // The expected address moves on only after a match, so reads reaches 40 only if the whole
    // image was read in order between the two flag writes. If no flag-down is found, down stays 0
    // and the check below fails.
    for (size_t i = up; i < log.size(); i++) {
        if (is(log[i], 0x83, static_cast<uint16_t>(0x2000 + 32 * reads))) reads++;
        if (is(log[i], 0x82, 0x00FF) && log[i].Word(0) == 0) {
            down = i;
            break;
        }
    }
    ASSERT_LT(up, log.size());
    EXPECT_EQ(40u, reads);
    EXPECT_GT(down, up);
    std::string out = room.Output();
    EXPECT_EQ(2, Count(out, "CfgRead: 0xa00\n")) << out;
    EXPECT_EQ(2, Count(out, "IedInit ok!\n")) << out;
}

TEST_F(Gateway, PagingKeysMoveTheListPages)
{
    GatewayRoom room;
    ListState(room.panel(), 0, 15 << 4, 40, 0);
    ListState(room.panel(), 1, 10 << 4, 5, 1);
    ListState(room.panel(), 2, 15 << 4, 14, 0);
    StartServing(room);
    const struct {
        // With 40 records at 15 per page the last page number is 40 / 15 + 1 = 3, so forward goes
        // 1, 2, 3, 0, and back from 0 gives 3. Lists 1 and 2 hold less than a page of records and
        // switch between 0 and 1.
        uint16_t key, value, pageAddr, page;
    } steps[] = {
        {0x00E0, 1, 0x3D08, 1}, {0x00E0, 1, 0x3D08, 2}, {0x00E0, 1, 0x3D08, 3}, {0x00E0, 1, 0x3D08, 0},
        {0x00E0, 0, 0x3D08, 3}, {0x00E1, 1, 0x3D18, 0}, {0x00E1, 0, 0x3D18, 1}, {0x00E2, 0x0100, 0x3D28, 1},
        {0x00E2, 1, 0x3D28, 0},
    };
    for (const auto& s : steps) {
        // The filler also makes sure that WaitWord sees a fresh write, not the page left from the
        // step before.
        room.panel().SetWord(s.pageAddr, 0xEEEE);  // the gateway keeps the page itself
        room.Key(s.key, s.value);
        EXPECT_TRUE(WaitWord(room.panel(), s.pageAddr, s.page)) << std::hex << s.key << " " << s.value;
    }
}

TEST_F(Gateway, SecondCopyIsRefusedAndTheFirstKeepsItsLock)
{
    GatewayRoom first;
    StartServing(first);
    std::string lockFile = first.dir() + "/iedgate.pid";
    std::string pid = std::to_string(first.pid());
    EXPECT_EQ(pid, ReadFile(lockFile));
    struct stat st {};
    ASSERT_EQ(0, stat(lockFile.c_str(), &st));
    EXPECT_EQ(0, static_cast<int>(st.st_mode & 0022)) << "nobody else may write the lock file";

    RoomOptions opt;
    // Both rooms share one lock directory, which is what makes the second gateway meet the first
    // one's lock.
    opt.lockDir = first.dir();
    GatewayRoom second(opt);
    second.Start({std::to_string(FreePort())});
    EXPECT_EQ(253, second.WaitExit());
    std::string out = second.Output();
    EXPECT_NE(std::string::npos, out.find(lockFile + " already locked, error: ")) << out;
    EXPECT_NE(std::string::npos, out.find("exit -3 !is already running\n")) << out;
    EXPECT_TRUE(second.panel().Log().empty()) << "the second copy opened nothing";
    // The refused copy must not have emptied or rewritten the file on its way out.
    EXPECT_EQ(pid, ReadFile(lockFile));
    EXPECT_TRUE(CanConnect(port));
}

TEST_F(Gateway, LockFileOfADeadProcessIsTakenOver)
{
    GatewayRoom room;
    std::string lockFile = room.dir() + "/iedgate.pid";
    // The number is above 4194304, the highest pid limit of Linux, so no running process can own
    // it. The trailing text shows whether the file is cut before the new pid is written.
    std::ofstream(lockFile) << "4194999 left over";
    StartServing(room);
    EXPECT_EQ(std::to_string(room.pid()), ReadFile(lockFile));
}

TEST_F(Gateway, SigintEndsTheLoopCleanly)
{
    GatewayRoom room;
    StartServing(room);
    ASSERT_TRUE(room.WaitCatches(SIGINT)) << "SIGINT ends a gateway at once until the loop runs";
    room.Signal(SIGINT);
    EXPECT_EQ(0, room.WaitExit());
    std::string out = room.Output();
    // "exit 0\n" has seven characters, so it must be the very last output.
    EXPECT_EQ(out.size() - 7, out.rfind("exit 0\n")) << out;
    EXPECT_FALSE(CanConnect(port));
}

TEST_F(Gateway, MissingAirConditionerChannelEndsWithMinusOne)
{
    RoomOptions opt;
    opt.airc = false;
    GatewayRoom room(opt);
    room.Start({std::to_string(FreePort())});
    EXPECT_EQ(255, room.WaitExit());
    std::string out = room.Output();
    EXPECT_NE(std::string::npos, out.find("CfgRead: 0xa00\n")) << "the panel was read first\n" << out;
    EXPECT_NE(std::string::npos, out.find("aSer or aAirc or aDio err\r\nexit -1 !IsOk\n")) << out;
    // The channels are checked after the panel is read and before the server is built.
    EXPECT_EQ(std::string::npos, out.find("IedInit")) << out;
}

TEST_F(Gateway, MissingDatabasePluginIsNotFatal)
{
    RoomOptions opt;
    opt.dbPlugin = false;
    GatewayRoom room(opt);
    StartServing(room);
    std::string out = room.Output();
    EXPECT_NE(std::string::npos, out.find("dlopen ./libvekdb.so error:")) << out;
    EXPECT_TRUE(CanConnect(port));
}

TEST_F(Gateway, ServerThatCannotStartEndsWithMinusTwo)
{
    // Lives through the whole loop, so the first case meets a valid port that is already in use.
    // The other arguments are no number or lie outside the range of ports.
    PortHolder taken;
    ASSERT_GT(taken.port, 0);
    const struct {
        std::string arg;
    } cases[] = {{std::to_string(taken.port)}, {"abc"}, {"0"}, {"70000"}, {"-5"}};
    for (const auto& c : cases) {
        GatewayRoom room;
        room.Start({c.arg});
        EXPECT_EQ(254, room.WaitExit()) << c.arg;
        std::string out = room.Output();
        EXPECT_NE(std::string::npos, out.find("Starting server failed! Exit.\nexit -2 !IedIsOk\n")) << out;
    }
}

// A free port with something around it: the number alone would serve.
TEST_F(Gateway, PortTextThatIsNotWhollyANumberIsRefused)
{
    // A conversion that stops at the first odd character or skips blanks would accept several of
    // these and start on the free port, so exit status 254 proves that the whole text is checked.
    const std::string free = std::to_string(FreePort());
    const std::string cases[] = {free + "x", " " + free, free + " ", "+" + free,
                                 free + ".0", "",          "0x50",     "99999999999999999999"};
    for (const std::string& arg : cases) {
        GatewayRoom room;
        room.Start({arg});
        EXPECT_EQ(254, room.WaitExit()) << "'" << arg << "'";
        std::string out = room.Output();
        EXPECT_NE(std::string::npos, out.find("Starting server failed! Exit.\nexit -2 !IedIsOk\n")) << out;
    }
}

TEST_F(Gateway, WithoutAnArgumentTheServerListensOn102)
{
    {
        // A trial bind finds out whether this user may take port 102 at all, as ports below 1024
        // usually need privileges. The socket is closed before the gateway starts, so that the
        // port is free again.
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(102);
        // Lets the trial succeed while old connections on the port are still in TIME_WAIT.
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        bool free102 = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        close(fd);
        if (!free102) GTEST_SKIP() << "port 102 is in use on this machine";
    }
    GatewayRoom room;
    room.Start({});
    // Ends on either outcome, so a gateway that exits early does not use up the whole wait.
    ASSERT_TRUE(vekroom::WaitUntil([&] { return Count(room.Output(), "IedStart ok!\n") || room.WaitExit(0) >= 0; }));
    if (room.WaitExit(0) == 254) GTEST_SKIP() << "port 102 was taken meanwhile";
    ASSERT_EQ(1, Count(room.Output(), "IedStart ok!\n")) << room.Output();
    EXPECT_TRUE(CanConnect(102));
}
