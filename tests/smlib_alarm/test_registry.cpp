// The manager serves the alarm module and the dialer.
#include <gtest/gtest.h>

#include "ISMBase.h"
#include "SMManager_qrix.h"

// Asks the singleton manager for drivers by type number, 0xA00 and 0xA08, tells them apart by
// their notes, and frees the instance at the end.
TEST(AlarmRegistry, ManagerServesTheModuleAndTheDialer) {
    CSMManager* m = CSMManager::GetInstance();
    ISMBase* sm = m->GetSM(0xA00);
    ASSERT_NE(nullptr, sm);
    EXPECT_EQ(0xA00, sm->GetType());
    EXPECT_STREQ("VEK3000", sm->GetNote());
    ISMBase* dialer = m->GetSM(0xA08);
    ASSERT_NE(nullptr, dialer);
    EXPECT_STREQ("VEK-ALM SMT-120", dialer->GetNote());
    CSMManager::FreeInstance();
}
