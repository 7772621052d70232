// The host's alarm rule: check kinds, per-device limits over the defaults,
// values beyond the driver or unknown to it.
#include <gtest/gtest.h>

#include <map>

#include "HostAlarm.h"
#include "SMBase0.h"
#include "host_db.h"

namespace {

class CValues : public CSMBase {
public:
    // With 34 values, field 33 falls into the second 32-bit word of alarm bits and field 35 lies
    // past the end.
    CValues() : CSMBase(0x7700) { m_nData = 34; }
    intptr_t DataVal(int fld) override {
        auto it = values.find(fld);
        return it == values.end() ? -1 : it->second;
    }
    std::map<int, intptr_t> values;
};

class Alarm : public HostDb {
protected:
    void Def(int sid, int fld, int kind, int low, int high) {
        // 30464 is 0x7700, the type CValues passes to its base, so these rows apply to sm.
        vektest::RawExec(fx.dbPath(), "insert into tbSMDef(Type,SID,Fld,ChkKind,MinVal,MaxVal) "
                                      "values(30464," + std::to_string(sid) + "," +
                                          std::to_string(fld) + "," + std::to_string(kind) + "," +
                                          std::to_string(low) + "," + std::to_string(high) + ")");
    }
    CValues sm;
};

}  // namespace

// Every case is judged against the limits 300 and 380. For kind 6 both ends are normal: 300 and
// 380 pass, 299 and 381 alarm.
TEST(AlarmRule, CheckKinds) {
    struct Case {
        int kind;
        intptr_t value;
        bool alarm;
    } cases[] = {
        {0, 0, false}, {0, 1, true},   {1, 0, false},  {1, 2, true},  {6, 300, false},
        {6, 299, true}, {6, 380, false}, {6, 381, true}, {7, 99, true}, {10, 801, true},
        {10, 300, false}, {4, 9999, false}, {3, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.alarm, HostValueInAlarm(c.kind, c.value, 300, 380)) << c.kind << " " << c.value;
}

TEST_F(Alarm, BitsFromTheDefinitionRows) {
    Def(0, 1, 6, 300, 380);
    Def(0, 2, 6, 350, 780);
    Def(0, 33, 0, 0, 0);
    Def(0, 35, 0, 0, 0);  // beyond the driver's values
    Def(0, 3, 6, 0, 10);  // a value the driver does not know
    sm.values = {{1, 250}, {2, 550}, {33, 1}, {35, 1}};
    // The -1 start values show that both words are overwritten, not merely added to.
    int bits[2] = {-1, -1};
    // Field 1 (250, below 300) sets bit 0 of the first word and field 33 sets bit 0 of the second,
    // which makes the count 2. Field 2 (550) is within 350 to 780. Field 3 reads -1, outside 0 to
    // 10, yet must not count.
    EXPECT_EQ(2, HostAlarmBits(fx.db(), &sm, 5, bits, 2));
    EXPECT_EQ(1, bits[0]);
    EXPECT_EQ(1, bits[1]);
}

TEST_F(Alarm, DeviceRowsReplaceTheDefaults) {
    Def(0, 1, 6, 300, 380);
    Def(5, 1, 6, 0, 380);     // this device may be colder
    Def(9, 2, 6, 600, 700);   // another device's row
    Def(0, 2, 6, 350, 780);
    sm.values = {{1, 250}, {2, 550}};
    int bits[1] = {0};
    // Device 5's own row allows 0 to 380, so 250 is normal. The 600 to 700 row of device 9 must
    // not turn 550 into an alarm.
    EXPECT_EQ(0, HostAlarmBits(fx.db(), &sm, 5, bits, 1));
    EXPECT_EQ(0, bits[0]);
    // Device 6 has no rows of its own, so the SID 0 default of 300 applies and 250 alarms.
    EXPECT_EQ(1, HostAlarmBits(fx.db(), &sm, 6, bits, 1));
    EXPECT_EQ(1, bits[0]);
}

TEST_F(Alarm, NoRowsOrNoDatabaseNoAlarm) {
    sm.values = {{1, 250}};
    // The 7 is a leftover that must be cleared even when nothing is checked.
    int bits[1] = {7};
    EXPECT_EQ(0, HostAlarmBits(fx.db(), &sm, 5, bits, 1));
    EXPECT_EQ(0, bits[0]);
    bits[0] = 7;
    EXPECT_EQ(0, HostAlarmBits(nullptr, &sm, 5, bits, 1));
    EXPECT_EQ(0, bits[0]);
}
