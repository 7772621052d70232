// The manager serves the GSM and the CDMA message drivers.
#include <gtest/gtest.h>

#include "ISMBase.h"
#include "SMManager_qrix.h"

TEST(SmsRegistry, ManagerServesBothModems) {
    CSMManager* m = CSMManager::GetInstance();
    struct Case {
        int type;
        const char* note;
        int mask;
    } cases[] = {{0xA01, "VEK-ALM PT", 12}, {0xA09, "VEK-ALM-PTW75", 4}};
    for (const Case& c : cases) {
        ISMBase* sm = m->GetSM(c.type);
        ASSERT_NE(nullptr, sm) << c.note;
        EXPECT_EQ(c.type, sm->GetType());
        EXPECT_STREQ(c.note, sm->GetNote());
        EXPECT_EQ(c.mask, sm->GetMask());
        // For both drivers the size is 1 although Data() is null, so a caller has to check the
        // pointer and must not take a size above zero as a sign that there is something to read.
        EXPECT_EQ(1, sm->DataSize());
        EXPECT_EQ(nullptr, sm->Data());
    }
    CSMManager::FreeInstance();
}
