// The drivers by type code, and the two drivers that share tbEnvir: the
// sensors' rows and the air-conditioner rows of type 1796 side by side.
#include <gtest/gtest.h>

#include "SMAircKtc.h"
#include "SMEnvir.h"
#include "SMManager_qrix.h"
#include "feeder_fixture.h"

using feeders::Crc;
using feeders::Item;
using feeders::Poll;

// Asks the manager for drivers by type code, then runs the sensor driver and the air-conditioner
// driver against one pair of databases. The fixture hands both drivers the current and history
// databases, registers them, adds the device rows and then lets ChkDb see each device. After that
// a DoItem call picks the record, Poll fills the values and DataUpd stores them. The stored rows
// are read back by Type, which keeps the two drivers apart in the table they share.
TEST(FeederRegistry, GetSmReturnsTheClassOfEachCodeWithItsIdentity) {
    struct Case {
        int type;
        // Codes of one family share a driver that reports the family's code: 0x701 and 0x7FF both
        // answer 0x700, and 0x501 answers 0x500.
        int driverType;
        const char* note;
        // Not always equal to the last value number: VEK-AIRC has a size of 26 but answers up to
        // value 27, and VEK-TH485 has 4 but stops at 2.
        int nData;
        int lastVal;  // the last value number DataVal answers
    } cases[] = {
        {0x506, 0x506, "QX-SF6A", 4, 4},       {0x50B, 0x50B, "VEK-O3", 1, 1},
        {0x50C, 0x50C, "VEK-BWDK3208E", 8, 8}, {0x602, 0x602, "QX-LEAKPV", 5, 5},
        {0x704, 0x704, "QX-AIRCKTC", 2, 2},    {0x700, 0x700, "VEK-AIRC", 26, 27},
        {0x701, 0x700, "VEK-AIRC", 26, 27},    {0x7FF, 0x700, "VEK-AIRC", 26, 27},
        {0x501, 0x500, "VEK-TH485", 4, 2},
    };
    // The 0x700 object serves 0x704's neighbours but never 0x704 itself,
    // whichever is asked first.
    for (bool aircFirst : {true, false}) {
        testing::internal::CaptureStdout();
        CSMManager* manager = CSMManager::GetInstance();
        // In the second pass the case list itself asks for 0x704 before 0x700, so both orders are
        // covered.
        if (aircFirst) {
            ASSERT_NE(nullptr, manager->GetSM(0x700));
        }
        for (const auto& c : cases) {
            ISMBase* sm = manager->GetSM(c.type);
            ASSERT_NE(nullptr, sm) << std::hex << c.type;
            EXPECT_EQ(c.driverType, sm->GetType()) << std::hex << c.type;
            EXPECT_STREQ(c.note, sm->GetNote()) << std::hex << c.type;
            EXPECT_EQ(c.nData, sm->DataSize()) << std::hex << c.type;
            EXPECT_EQ(0, sm->GetMask()) << std::hex << c.type;
            EXPECT_NE(-1, sm->DataVal(c.lastVal)) << std::hex << c.type;
            EXPECT_EQ(-1, sm->DataVal(c.lastVal + 1)) << std::hex << c.type;
            EXPECT_EQ(-1, sm->DataVal(0)) << std::hex << c.type;
            EXPECT_EQ(sm, manager->GetSM(c.type)) << "one object per class";
        }
        EXPECT_NE(manager->GetSM(0x704), manager->GetSM(0x700));
        // Ends this pass's manager, so that the next pass looks up its drivers afresh in the other
        // order.
        CSMManager::FreeInstance();
        testing::internal::GetCapturedStdout();
    }
}

class SharedEnvirTable : public HostDb {
protected:
    void SetUp() override {
        HostDb::SetUp();
        // The casts give both pointers one type, which the braced list needs for its element type
        // to be deduced.
        for (CSMBase* sm : {static_cast<CSMBase*>(&envir), static_cast<CSMBase*>(&ktc)}) {
            sm->SetDb(fx.db(), 0);
            sm->SetDb(fx.his(), 1);
            sm->RegDb(fx.db(), 0);
            ASSERT_EQ(1, sm->ChkDb(nullptr));
        }
        ASSERT_EQ(0, HostDeviceRow(fx.db(), 1, 0x501));
        ASSERT_EQ(0, HostDeviceRow(fx.db(), 2, 0x704));
        ASSERT_EQ(0, HostDeviceRow(fx.db(), 3, 0x502));
        ASSERT_EQ(1, envir.ChkDb(&sensor));
        ASSERT_EQ(1, ktc.ChkDb(&airc));
        ASSERT_EQ(1, envir.ChkDb(&sensor2));
    }

    FakeClock clock;
    CSMEnvir envir;
    CSMAircKtc ktc;
    tagSMItem sensor = Item(1, 0x501);
    tagSMItem airc = Item(2, 0x704);
    tagSMItem sensor2 = Item(3, 0x502);
};

TEST_F(SharedEnvirTable, RowsOfBothDriversAreToldApartByType) {
    int bits[1] = {0};
    testing::internal::CaptureStdout();
    envir.DoItem(&sensor, 0);
    // Humidity comes first in the reply: 02 26 is 550 and 00 FA is 250, stored below as Hum 550
    // and Tem 250.
    ASSERT_EQ(1, Poll(envir, {{Crc("01 03 00 00 00 02"), Crc("01 03 04 02 26 00 FA")}}));
    ASSERT_EQ(1, envir.DataUpd(0, bits, nullptr, 1, fx.his()));
    ktc.DoItem(&airc, 0);
    ASSERT_EQ(1, Poll(ktc, {{Crc("01 03 00 00 00 02"), Crc("01 03 04 01 F4 00 C8")}}));
    ASSERT_EQ(1, ktc.DataUpd(0, bits, nullptr, 2, fx.his()));
    envir.DoItem(&sensor2, 0);
    // Null bits mean no data, so this row gets State 2 and zero readings without a poll.
    ASSERT_EQ(1, envir.DataUpd(0, nullptr, nullptr, 3, fx.his()));
    testing::internal::GetCapturedStdout();

    // What the gateway runs for its sensors and for its air conditioners.
    EXPECT_EQ(vektest::Rows({{"1", "1281", "0", "250", "550", "0", "0"},
                             {"3", "1282", "2", "0", "0", "2", "2"}}),
              fx.dbRows("select SID,Type,State,Tem,Hum,iTem,iHum from tbEnvir where Type<>1796"));
    // 1796 is 0x704. This driver leaves iTem and iHum empty, where the sensor rows hold numbers.
    EXPECT_EQ(vektest::Rows({{"2", "1796", "0", "200", "500", "", ""}}),
              fx.dbRows("select SID,Type,State,Tem,Hum,iTem,iHum from tbEnvir where Type=1796"));
    EXPECT_EQ(3, fx.hisInt("select count(*) from tbEnvir"));
    // One table in each database, created once.
    EXPECT_EQ(1, fx.dbInt("select count(*) from sqlite_master where name='tbEnvir'"));
}
