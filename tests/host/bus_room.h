// A fixture of the drivers' end-to-end tests: mbsim serving images on one pty
// line, smhost polling a shipped device list on it through the real
// plug-ins into SQLite files, and queries that tolerate tables not yet made.
// The including target defines VEK_SIM_IMAGES and VEK_HOST_EXAMPLES.
#ifndef VEKTEST_BUS_ROOM_H
#define VEKTEST_BUS_ROOM_H

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "child.h"
#include "vektest.h"

class BusRoom : public ::testing::Test {
protected:
    static constexpr int kWaitMs = 60000;

    void TearDown() override {
        if (host) host->stop(SIGKILL, kWaitMs);
        if (sim) sim->stop(SIGTERM, kWaitMs);
    }

    // mbsim on the line NAME (a link in the test's folder) with the images
    // of sim/modbus/images named, and a control FIFO.
    void StartSim(const std::string& line, const std::vector<std::string>& images) {
        m_line = line;
        std::vector<std::string> args = {"--link", dir.file(line), "--control", dir.file("ctl")};
        for (const std::string& image : images) {
            args.push_back("--image");
            args.push_back(std::string(VEK_SIM_IMAGES) + "/" + image + ".img");
        }
        sim.reset(new Child("mbsim", args, dir.file("sim.out")));
        ASSERT_TRUE(WaitFor([&] { return access(dir.file(line).c_str(), F_OK) == 0; }, kWaitMs))
            << sim->output();
    }
    // smhost polling host/examples/LIST every 100 ms, the line mapped to the sim.
    void StartHost(const std::string& list) {
        host.reset(new Child("smhost",
                             {"-l", std::string(VEK_HOST_EXAMPLES) + "/" + list, "-d", db, "-H",
                              his, "-i", "100"},
                             dir.file("host.out"), {"VEKSER_MAP=" + m_line + "=" + dir.file(m_line)}));
    }
    // A line for mbsim's control FIFO.
    void Command(const std::string& line) { std::ofstream(dir.file("ctl")) << line << "\n"; }

    // -100 while the file or the table is not there yet.
    long long Int(const std::string& file, const std::string& sql) {
        if (access(file.c_str(), F_OK) != 0) return -100;
        try {
            return vektest::RawInt(file, sql);
        } catch (const std::exception&) {
            return -100;
        }
    }
    // The one row of sql, its columns joined with '|'.
    std::string Row(const std::string& file, const std::string& sql) {
        const vektest::Rows rows = vektest::RawRows(file, sql);
        if (rows.size() != 1) return "<" + std::to_string(rows.size()) + " rows>";
        std::string s;
        for (size_t i = 0; i < rows[0].size(); i++) s += (i ? "|" : "") + rows[0][i];
        return s;
    }
    std::string Row(const std::string& sql) { return Row(db, sql); }
    std::string Brief(int sid) {
        return vektest::RawStr(db, "select Brief from tbSMBrief where SID=" + std::to_string(sid));
    }

    vektest::TempDir dir;
    const std::string db = dir.file("tmp/dbDat0.db3");
    const std::string his = dir.file("tmp/dbHis0.db3");
    std::unique_ptr<Child> sim;
    std::unique_ptr<Child> host;

private:
    std::string m_line;
};

#endif
