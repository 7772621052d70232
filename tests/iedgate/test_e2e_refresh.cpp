// The table-to-panel refresh end to end: panelsim runs as its own process on
// a pty, the refresh writes to it through the real channel plug-in from a
// SQLite file through the real database plug-in, and panelsim's memory
// dump shows the records.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "SerHelper.h"
#include "child.h"
#include "vektest.h"

namespace {

// Each test gets its own panelsim child and a temporary directory with the serial link, the
// control socket and the captured output. Rows travel through CSerHelper::SerUpdBy onto the line
// and come back as hex text through Ask. The two sides are separate processes, so a test polls
// with WaitFor before it compares.
const int kWaitMs = 20000;

class PanelProcess : public ::testing::Test {
protected:
    void SetUp() override {
        panel.reset(new Child("panelsim",
                              {"--link", dir.file("ttySP4"), "--ctl", dir.file("panel.sock")},
                              dir.file("panel.out")));
        // The socket file is the sign of readiness; an Ask before it exists would have nothing to
        // connect to.
        ASSERT_TRUE(
            WaitFor([&] { return access(dir.file("panel.sock").c_str(), F_OK) == 0; }, kWaitMs))
            << panel->output();
    }
    void TearDown() override {
        // Runs after a failed SetUp too, so a child that never showed its socket is still stopped.
        if (panel) panel->stop(SIGTERM, kWaitMs);
    }
    // panelsim's answer to one control line, up to its "ok".
    std::string Ask(const std::string& command) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un sa = {};
        sa.sun_family = AF_UNIX;
        snprintf(sa.sun_path, sizeof sa.sun_path, "%s", dir.file("panel.sock").c_str());
        std::string answer;
        if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
            write(fd, (command + "\n").data(), command.size() + 1) > 0) {
            char buf[512];
            // The stream may split the answer, so the search covers all text gathered so far; end
            // of file or a read error also ends the loop.
            for (ssize_t n;
                 answer.find("ok\n") == std::string::npos && (n = read(fd, buf, sizeof buf)) > 0;)
                answer.append(buf, static_cast<size_t>(n));
        }
        close(fd);
        return answer;
    }

    vektest::TempDir dir;
    std::unique_ptr<Child> panel;
};

}  // namespace

TEST_F(PanelProcess, RefreshedRowsShowInThePanelsMemory) {
    vektest::SqliteFixture fx;
    ASSERT_EQ(
        0, fx.db()->Exec("create table tbEnvir(SID INTEGER,Type INTEGER,State INTEGER,Tem INTEGER,"
                         "Hum INTEGER)"));
    ASSERT_EQ(0, fx.db()->Exec("insert into tbEnvir values(1,1280,0,251,603),(2,1280,1,262,550),"
                               "(3,1796,0,240,480)"));
    vektest::ScopedEnv map("VEKSER_MAP", "ttySP4=" + dir.file("ttySP4"));
    vektest::SerPlugin ser;
    ISerBase* line = ser.open("ttySP4:9600,n,8,1");
    ASSERT_NE(nullptr, line);
    CSerHelper::SerUpdBy(line, fx.db(), "tbEnvir", -1796);
    CSerHelper::SerUpdBy(line, fx.db(), "tbEnvir", 1796);
    CSerHelper::SerUpdBy(line, fx.db(), "tbTransf", 0);
    // Type 1280 is 0x500, the address dumped. Row 1 gives 0, 251 (00FB), 603 (025B), row 2 gives
    // 1, 262 (0106), 550 (0226); no third row has this type, so three zero words follow.
    const std::string want = "0000 00FB 025B 0001 0106 0226 0000 0000 0000";
    ASSERT_TRUE(WaitFor([&] { return Ask("dump 500 9").find(want) != std::string::npos; }, kWaitMs))
        << Ask("dump 500 9");
    // The row of type 1796: state 0, then 240 (00F0) and 480 (01E0).
    EXPECT_NE(std::string::npos, Ask("dump 700 3").find("0000 00F0 01E0")) << Ask("dump 700 3");
    EXPECT_NE(std::string::npos, Ask("dump 100 4").find("0002 0000 0000 0000"))
        << Ask("dump 100 4");
}
