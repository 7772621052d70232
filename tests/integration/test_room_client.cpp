// The command-line client against the running room: what it prints, and
// what it puts on the wire as tshark decodes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "room_fixture.h"
#include "tshark_capture.h"
#include "vektest.h"

using vekroom::Room;
using vekroom::WaitUntil;

namespace {

std::string Mmscli(const Room& room, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {vektest::BinDir() + "/mmscli", "-p", std::to_string(room.port())};
    argv.insert(argv.end(), args.begin(), args.end());
    return vektest::runCapture(argv);
}

bool Contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// True when the lines hold the texts in this order.
bool InOrder(const std::string& text, const std::vector<std::string>& parts)
{
    size_t at = 0;
    for (const std::string& p : parts) {
        at = text.find(p, at);
        if (at == std::string::npos) return false;
        at += p.size();
    }
    return true;
}

}  // namespace

TEST(RoomClient, ListsTheNodesAndReadsTheSensor)
{
    Room room;
    const std::string ls = Mmscli(room, {"ls"});
    for (const char* node : {"ANIEDMONT", "  LLN0", "  SENV_1_1", "  SIMG_1_1", "  SPTR_1_1", "  SPDC_1_1",
                             "  pumpGGIO_1_1", "  lightGGIO_1_1", "  airGGIO_1_1", "  doorGGIO_1_1"})
        EXPECT_TRUE(Contains(ls, std::string(node) + "\n")) << node << " missing in\n" << ls;
    EXPECT_FALSE(Contains(ls, "$")) << "ls lists nodes only:\n" << ls;

    std::string read;
    EXPECT_TRUE(WaitUntil([&] {
        read = Mmscli(room, {"read", "ANIEDMONT/SENV_1_1.MX.EnvTmp.mag.f", "ANIEDMONT/SIMG_1_1.MX.O2.mag.f"});
        return Contains(read, "ANIEDMONT/SENV_1_1$MX$EnvTmp$mag$f = 32\n");
    }, 20000)) << read;
    EXPECT_TRUE(Contains(read, "ANIEDMONT/SIMG_1_1$MX$O2$mag$f = 20.9\n")) << read;
    EXPECT_TRUE(Contains(Mmscli(room, {"read", "ANIEDMONT/NOSUCH_1_1.MX.X"}), "object-non-existent"));
}

// The report command enables the block, prints what arrives by member name
// and ends after the count asked for.
TEST(RoomClient, ReportCommandPrintsArrivingReports)
{
    Room room;
    const std::string out = Mmscli(room, {"report", "ANIEDMONT/LLN0.RP.urcbMeasure02", "-n", "2", "-t", "20"});
    EXPECT_TRUE(Contains(out, "ANIEDMONT/LLN0$RP$urcbMeasure02 enabled, ")) << out;
    EXPECT_TRUE(InOrder(out, {"report urcbMeasure02 ", "dataset=ANIEDMONT/LLN0$dsMeasure\n",
                              "  ANIEDMONT/SENV_1_1$MX$EnvTmp = {{", "report urcbMeasure02 "}))
        << out;
}

// The operate goes out as a write of Oper with ctlVal, origin (remote
// control, the client's name), ctlNum, T, Test and Check, whatever the server
// answers.
TEST(RoomClient, OperateWritesTheOperStructure)
{
    Room room;
    vektest::TempDir dir;
    vektest::TsharkCapture capture(room.port(), dir.file("operate.pcapng"));
    ASSERT_TRUE(capture.started());
    const std::string out = Mmscli(room, {"operate", "ANIEDMONT/lightGGIO_1_1.SPCSO", "true"});
    EXPECT_TRUE(Contains(out, "ANIEDMONT/lightGGIO_1_1$CO$SPCSO$Oper true: ok\n")) << out;
    capture.stop();

    const std::string write = capture.decode({"-Y", "mms.confirmedServiceRequest == 5", "-V"});
    EXPECT_FALSE(Contains(write, "Malformed")) << write;
    EXPECT_TRUE(InOrder(write, {"itemId: lightGGIO_1_1$CO$SPCSO$Oper", "structure: 6 items", "boolean: True",
                                "structure: 2 items", "integer: 3", "octet-string: 6d6d73636c69",
                                "unsigned: 1", "utc-time: ", "boolean: False", "Padding: 6", "bit-string: 00"}))
        << write;
}
