// An IEC 61850 client operating the outputs of the running gateway: a test
// command is refused and switches nothing, a command without Test switches.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "gateway_room.h"
#include "mms_client.h"
#include "panel_image.h"
#include "report_client.h"
#include "vektest.h"

using vekroom::Count;
using vekroom::GatewayRoom;
using vektest::MmsTestClient;

namespace {

const char DOMAIN[] = "ANIEDMONT";
const int ACCESS_DENIED = 3;             // DataAccessError object-access-denied
const int OPERATOR_TEST_NOT_OK = 3;      // LastApplError Error
const int OR_CAT_REMOTE_CONTROL = 3;
const uint16_t OPERATION_LINE = 0x3500;  // new line of log list 1
const uint16_t OUTPUT_ICONS = 0x0D00;    // + output: the panel's mirror

// Oper {ctlVal, origin {orCat, orIdent}, ctlNum, T, Test, Check}
MmsValuePtr Oper(bool ctlVal, bool test)
{
    MmsValuePtr origin = MmsValue::newStructure();
    origin->append(MmsValue::newInteger(OR_CAT_REMOTE_CONTROL));
    const uint8_t ident[] = {'s', 'c', 'a', 'd', 'a'};
    origin->append(MmsValue::newOctetString(ident, sizeof ident));
    MmsValuePtr v = MmsValue::newStructure();
    v->append(MmsValue::newBoolean(ctlVal));
    v->append(std::move(origin));
    v->append(MmsValue::newUnsigned(1));
    v->append(MmsValue::newUtcTime(static_cast<uint64_t>(time(nullptr)) * 1000));
    v->append(MmsValue::newBoolean(test));
    v->append(MmsValue::newBitString(2));
    return v;
}

// The panel's operation lines, GBK, in order.
std::vector<std::string> OperationLines(const vekpanel::PanelEngine& panel)
{
    std::vector<std::string> out;
    for (const vekpanel::Frame& f : panel.Log()) {
        if (f.cmd != 0x82 || f.addr != OPERATION_LINE || f.data.size() != 32) continue;
        const char* text = reinterpret_cast<const char*>(f.data.data() + 12);
        out.push_back(std::string(text, strnlen(text, 20)));
    }
    return out;
}

// Writes to the output icons: "0D01=0001 ...".
std::string MirrorWrites(const vekpanel::PanelEngine& panel)
{
    std::string out;
    for (const vekpanel::Frame& f : panel.Log()) {
        if (f.cmd != 0x82 || f.addr < OUTPUT_ICONS || f.addr > OUTPUT_ICONS + 2) continue;
        char s[16];
        snprintf(s, sizeof s, "%04X=%04X ", f.addr, f.Word(0));
        out += s;
    }
    return out;
}

class GatewayOperate : public ::testing::Test {
protected:
    // One light, fan and dehumidifier in group 0; every output off.
    void SetUp() override
    {
        vekroom::PanelImage img;
        img.Group(0, 1, 1, 1, 0);
        room.panel().SetBytes(0x2000, img.b);
        port = vekroom::StartServing(room);
        ASSERT_GT(port, 0) << room.Output();
        room.panel().ClearLog();  // the start-up load is through
        ASSERT_TRUE(client.connect("127.0.0.1", port)) << client.lastError();
        ASSERT_TRUE(client.associate()) << client.lastError();
    }
    std::string Dio()
    {
        std::ifstream in(room.dir() + "/dio", std::ios::binary);
        char b[2] = {};
        in.read(b, 2);
        return vektest::Hex(b, 2);
    }
    bool StVal(const std::string& ln)
    {
        vektest::MmsReadResult r = client.read(DOMAIN, ln + "$ST$SPCSO$stVal");
        EXPECT_TRUE(r.value) << ln << " failure " << r.failure;
        return r.value && r.value->getBoolean();
    }

    GatewayRoom room;
    MmsTestClient client;
    int port = -1;
};

}  // namespace

TEST_F(GatewayOperate, TestCommandIsRefusedAndSwitchesNothing)
{
    const char* const objects[] = {"lightGGIO_1_1", "fanGGIO_1_1", "humGGIO_1_1"};
    int sent[2] = {0, 0};  // test commands with ctlVal false, true
    for (const char* ln : objects) {
        for (bool on : {true, false}) {
            std::string oper = std::string(ln) + "$CO$SPCSO$Oper";
            EXPECT_EQ(ACCESS_DENIED, client.write(DOMAIN, oper, *Oper(on, true))) << oper;
            std::vector<uint8_t> pdu;
            vektest::ReceivedReport error;
            ASSERT_TRUE(client.receiveUnconfirmed(pdu)) << "no LastApplError for " << oper;
            ASSERT_TRUE(vektest::decodeInformationReport(pdu, error));
            ASSERT_EQ("LastApplError", error.listName);
            ASSERT_EQ(1u, error.results.size());
            ASSERT_EQ(5u, error.results[0]->size());
            EXPECT_EQ(std::string(DOMAIN) + "/" + oper, error.results[0]->element(0)->text());
            EXPECT_EQ(OPERATOR_TEST_NOT_OK, error.results[0]->element(1)->getInteger());
            // The handler still tells that it was called.
            std::string line = std::string("xxx control handler called! v=") + (on ? "1" : "0") + " t=1\n";
            EXPECT_TRUE(room.WaitFor(line, ++sent[on])) << room.Output();
        }
    }
    // A command without Test afterwards: once its line is on the panel,
    // whatever the test commands had sent would be there too.
    ASSERT_EQ(-1, client.write(DOMAIN, "fanGGIO_1_1$CO$SPCSO$Oper", *Oper(true, false)));
    std::string fanOn = vektest::Gbk(u8"远程风机控制 开");
    ASSERT_TRUE(vekroom::WaitUntil([&] { return !OperationLines(room.panel()).empty(); }, 10000));
    std::vector<std::string> lines = OperationLines(room.panel());
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(vektest::Hex(fanOn), vektest::Hex(lines[0]));
    EXPECT_EQ("0D01=0001 ", MirrorWrites(room.panel()));
    EXPECT_EQ("FF FD", Dio()) << "only output 1 (the fan) is on";
    EXPECT_TRUE(vekroom::WaitUntil([&] { return StVal("fanGGIO_1_1"); }, 10000));
    EXPECT_FALSE(StVal("lightGGIO_1_1"));
    EXPECT_FALSE(StVal("humGGIO_1_1"));
    EXPECT_EQ(6, Count(room.Output(), " t=1\n"));
    EXPECT_TRUE(client.release());
}
