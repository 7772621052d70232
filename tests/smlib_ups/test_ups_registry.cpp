// The UPS classes in the device-type table and their vtable slots.
#include <gtest/gtest.h>

#include "../interfaces/vtable_slot.h"
#include "SMManager_qrix.h"
#include "SMUps.h"
#include "SMUpsBase.h"
#include "SMUpsEast.h"
#include "SMUpsIII.h"
#include "SMUpsSmart.h"

// Codes without an entry of their own fall to the family type: 0x301 and 0x3FF both report 0x300,
// while 0x303, 0x306 and 0x309 each report themselves.
TEST(UpsRegistry, CodesSelectTheirClasses) {
    CSMManager* m = CSMManager::GetInstance();
    struct Case {
        int code;
        int type;
        const char* note;
        int values;
    } cases[] = {
        {0x300, 0x300, "VEK-SANK", 35},     {0x301, 0x300, "VEK-SANK", 35},
        {0x3FF, 0x300, "VEK-SANK", 35},     {0x303, 0x303, "VEK-UPSSMART", 36},
        {0x306, 0x306, "VEKUPS-EAST", 35},  {0x309, 0x309, "UPS-III", 38},
    };
    for (const Case& c : cases) {
        ISMBase* sm = m->GetSM(c.code);
        ASSERT_NE(nullptr, sm) << c.code;
        EXPECT_EQ(c.type, sm->GetType()) << c.code;
        EXPECT_STREQ(c.note, sm->GetNote()) << c.code;
        EXPECT_EQ(c.values, sm->DataSize()) << c.code;
        EXPECT_EQ(0, sm->GetMask()) << c.code;
    }
    // Pointer equality: codes that share a class also share one object, and so its data.
    EXPECT_EQ(m->GetSM(0x301), m->GetSM(0x300));
    EXPECT_NE(nullptr, dynamic_cast<CSMUpsSmart*>(static_cast<CSMBase*>(m->GetSM(0x303))));
    // The manager is a singleton, so it is released last, after the final use of a pointer from
    // GetSM.
    CSMManager::FreeInstance();
}

TEST(UpsRegistry, ChkDefFollowsTheBaseClassSlots) {
    // Equal slot numbers mean that a ChkDef call through CSMUpsBase lands on the CSMUpsSmart
    // override.
    EXPECT_EQ(21, VtableSlot(&CSMUpsSmart::ChkDef));
    EXPECT_EQ(21, VtableSlot(&CSMUpsBase::ChkDef));
}
