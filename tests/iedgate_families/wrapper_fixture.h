// A gateway wrapper wired to test channels: the in-process panel simulator,
// scripted air-conditioner and digital-I/O channels, a configuration image
// written field by field, and a model built without a running server.
#ifndef VEK_TEST_WRAPPER_FIXTURE_H
#define VEK_TEST_WRAPPER_FIXTURE_H

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "SvrWrapper.h"
#include "panel_engine.h"
#include "panel_ser.h"
#include "vektest.h"

namespace vekfam {

// Limits of an alarm record in whole units, as the panel stores them.
struct AlarmRecord {
    BYTE almLow = 0, almHigh = 0, linkLow = 0, linkHigh = 0;      // first value
    BYTE almLow2 = 0, almHigh2 = 0, linkLow2 = 0, linkHigh2 = 0;  // second value
    WORD level = 0;  // kinds 1 and 2, replaces the first value's limits
    WORD delay = 0;
    WORD outA = 0, outB = 0;  // words 5 and 6: output selection
};

// The panel clock of the alarm engine, moved by hand.
extern time_t g_now;
time_t TestClock();

class WrapperTest : public ::testing::Test {
protected:
    WrapperTest();
    ~WrapperTest() override;

    // Writes the alarm record of kind and group into the image.
    void SetAlarm(int kind, int group, const AlarmRecord& r);
    // Device record of slot s: GBK name (at most 14 bytes) and flags.
    void SetDevice(int slot, const std::string& utf8Name, BYTE flags);
    // Nothing present, no group members.
    void ClearConfig();

    // Model with LLN0 and the two data sets, then the twelve builders.
    void BuildModel();
    void FreeModel();
    // Number of logical nodes of "MONT" and their names in order.
    std::vector<std::string> NodeNames() const;
    static std::vector<std::string> Members(const DataSet* ds);

    // Texts (GBK) of the lines added to log list L, in order.
    std::vector<std::string> LogTexts(int list) const;
    // Last value written to a panel word (the panel's memory).
    WORD PanelWord(WORD addr) const { return panel.Word(addr); }

    vekpanel::PanelEngine panel;
    vekpanel::PanelSer panelSer{panel};
    vektest::FakeSer dio{"VEKI1:", 0x800000};
    vektest::FakeSer airc{"ttyUSB2:4800,n,8,1"};
    CSvrWrapper w;
};

// Float, integer, boolean and time of a model attribute.
float FloatOf(const DataAttribute* da);
long long IntOf(const DataAttribute* da);
bool BoolOf(const DataAttribute* da);
uint64_t TimeOf(const DataAttribute* da);
// Quality of the data object whose attribute "t" is given, as a number of
// IedServer_updateQuality; 0xFFFF when there is none.
uint16_t QualityOf(const DataAttribute* t);
DataAttribute* Attr(ModelNode* parent, const char* path);

}  // namespace vekfam

#endif
