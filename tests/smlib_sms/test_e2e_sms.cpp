// End to end with real processes, waiting for real: sersim plays the GSM
// modem and the CDMA module on ptys, smhost runs the shipped device list
// through the real plug-ins and takes the alarm message on its control
// FIFO; the PDU the modem took is read back by gammu, the CDMA message by
// tshark.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "child.h"
#include "decoders.h"
#include "vektest.h"

namespace {

const int kWaitMs = 60000;

class SmsRoom : public ::testing::Test {
protected:
    // The modems on ttyS4 and ttyS5; without the CDMA module its line has
    // no device behind it.
    void Start(bool withCdma) {
        std::ofstream(dir.file("gsm.set")) << "capture " << dir.file("gsm.pdus") << "\nvariant 1\n";
        std::ofstream(dir.file("cdma.set")) << "capture " << dir.file("cdma.msgs") << "\n";
        std::vector<std::string> names = {"gsm"};
        if (withCdma) names.push_back("cdma");
        for (const std::string& name : names) {
            const std::string link = name == "gsm" ? "ttyS4" : "ttyS5";
            sims.emplace_back(new Child("sersim",
                                        {"--personality", name, "--link", dir.file(link), "--load",
                                         dir.file(name + ".set"), "--log", dir.file(link + ".log"),
                                         "--control", dir.file(name + ".ctl")},
                                        dir.file(link + ".out")));
            ASSERT_TRUE(WaitFor([&] { return access(dir.file(link).c_str(), F_OK) == 0; }, kWaitMs))
                << sims.back()->output();
        }
        host.reset(new Child("smhost",
                             {"-l", std::string(VEK_HOST_EXAMPLES) + "/sms.lst", "-d", dir.file("dbDat0.db3"),
                              "-H", dir.file("dbHis0.db3"), "-i", "100", "-c", dir.file("host.ctl")},
                             dir.file("host.out"),
                             {"VEKSER_MAP=ttyS4=" + dir.file("ttyS4") + ";ttyS5=" + dir.file("ttyS5")}));
        struct stat st;
        ASSERT_TRUE(WaitFor([&] {
            return stat(dir.file("host.ctl").c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
        }, kWaitMs));
    }
    void TearDown() override {
        if (host) host->stop(SIGKILL, kWaitMs);
        for (auto& s : sims) s->stop(SIGTERM, kWaitMs);
    }
    // Runs a control line and waits for smhost's answer to it.
    void Do(const std::string& line, const std::string& answer) {
        std::ofstream(dir.file("host.ctl")) << line << "\n";
        ASSERT_TRUE(WaitFor([&] { return host->output().find(answer) != std::string::npos; }, kWaitMs))
            << line << "\n" << host->output();
    }
    // The device's tbAlarm row once a poll has written it.
    std::string Status(int sid) {
        const std::string sql = "select State,Signal,iSignal from tbAlarm where SID=" + std::to_string(sid);
        std::string row;
        WaitFor([&] {
            const vektest::Rows rows = vektest::RawRows(dir.file("dbDat0.db3"), sql);
            row = rows.size() == 1 ? rows[0][0] + "|" + rows[0][1] + "|" + rows[0][2] : "";
            return !row.empty() && row[0] != '-';
        }, kWaitMs);
        return row;
    }

    vektest::TempDir dir;
    std::vector<std::unique_ptr<Child>> sims;
    std::unique_ptr<Child> host;
};

}  // namespace

TEST_F(SmsRoom, AlarmMessagesReachTheModems) {
    Start(true);
    const std::string text = vektest::Gbk("机房水浸告警");
    Do("do 61 31 t:13800138000", "do sid=61 cmd=31: 13");
    Do("do 61 35 t:" + text, "do sid=61 cmd=35: 1");
    const std::vector<std::string> lines = smstest::Lines(dir.file("gsm.pdus"));
    ASSERT_EQ(1u, lines.size());
    const smstest::tagGammu g = smstest::Gammu(lines[0].substr(lines[0].find(' ') + 1));
    EXPECT_EQ("", g.error);
    EXPECT_EQ("+8613800138000", g.number);
    EXPECT_EQ("+8613800250500", g.smsc);
    EXPECT_EQ("机房水浸告警", g.text);

    Do("do 62 31 t:13307550010", "do sid=62 cmd=31: 11");
    Do("do 62 35 t:fire", "do sid=62 cmd=35: 1");
    const std::string out = smstest::Tshark("ansi_637_trans", smstest::Lines(dir.file("cdma.msgs")));
    EXPECT_NE(std::string::npos, out.find("Number: 13307550010\n")) << out;
    EXPECT_NE(std::string::npos, out.find("Encoded user data: \\uFEFFfire\n")) << out;
    const std::string row = Status(61);
    EXPECT_EQ("|20|", row.substr(1, 4)) << "the signal of the initialisation: " << row;
    EXPECT_NE('2', row[0]) << row;
}

// A silent modem fails the message. The poll does not talk to the modem, so
// its row keeps State 0; a line with no device at all gives State 2.
TEST_F(SmsRoom, SilentModemAndMissingLine) {
    Start(false);
    std::ofstream(dir.file("gsm.ctl")) << "fault silent\n";
    Do("do 61 31 t:13800138000", "do sid=61 cmd=31: 13");
    Do("do 61 35 t:fire", "do sid=61 cmd=35: 0");
    EXPECT_FALSE(access(dir.file("gsm.pdus").c_str(), F_OK) == 0) << "no PDU";
    EXPECT_NE(std::string::npos, host->output().find("GsmTest try Error: 5")) << host->output();
    EXPECT_EQ('0', Status(61)[0]);
    Do("do 62 35 t:fire", "do sid=62 cmd=35: 0");
    EXPECT_EQ("2|0|2", Status(62));
}
