// The driver manager: device-type table, one object per class, the printed
// lines of codes without a class, and destruction last-created first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SMBase0.h"
#include "SMManager_qrix.h"

namespace {

// The manager is one object for the whole process. Freeing it on both sides of a test keeps
// drivers made elsewhere from changing the object counts and the order of creation checked here.
class Manager : public ::testing::Test {
protected:
    void SetUp() override { CSMManager::FreeInstance(); }
    void TearDown() override { CSMManager::FreeInstance(); }

    // GetSM(type) and what it printed.
    ISMBase* GetSM(int type, std::string* printed) {
        // The capture also covers GetInstance, so anything printed while the manager is being
        // created would show up in the text.
        testing::internal::CaptureStdout();
        ISMBase* sm = CSMManager::GetInstance()->GetSM(type);
        *printed = testing::internal::GetCapturedStdout();
        return sm;
    }
};

// Filled by the CCounted destructor and shared by the tests, so a test that reads it must clear it
// first.
std::vector<int> g_deleted;

// A stand-alone driver that notes its type when destroyed. That makes visible both who deletes a
// registered object and in which order.
class CCounted : public CSMBase {
public:
    explicit CCounted(int type) : CSMBase(type) {}
    ~CCounted() override { g_deleted.push_back(m_type); }
};

}  // namespace

TEST_F(Manager, OneEnvironmentObjectServesEveryCodeOfItsGroup) {
    // Both orders are tried because the first request creates the object and the second has to
    // find it, whether it was asked for by the group code or by a member code.
    for (bool groupFirst : {true, false}) {
        CSMManager::FreeInstance();
        std::string out;
        ISMBase* a = GetSM(groupFirst ? 0x500 : 0x501, &out);
        ISMBase* b = GetSM(groupFirst ? 0x501 : 0x500, &out);
        ASSERT_NE(nullptr, a);
        EXPECT_EQ(a, b);
        EXPECT_EQ(a, GetSM(0x5FF, &out));
        EXPECT_EQ("", out);
        EXPECT_EQ(0x500, a->GetType());
        EXPECT_STREQ("VEK-TH485", a->GetNote());
        EXPECT_EQ(1u, CSMManager::GetInstance()->m_vecSM.size());
    }
}

// 0x704 and 0x506 have classes of their own beside the group class. An object already made for the
// group must not be handed out for the exact code, nor the other way round. A code without its own
// class, such as 0x700 + 0x11 = 0x711, goes to the group object.
TEST_F(Manager, ExactCodeClassAndGroupClassAreDistinctWhicheverComesFirst) {
    const std::pair<int, int> pairs[] = {{0x704, 0x700}, {0x506, 0x500}};
    for (const auto& p : pairs) {
        for (bool exactFirst : {true, false}) {
            CSMManager::FreeInstance();
            std::string out;
            ISMBase* first = GetSM(exactFirst ? p.first : p.second, &out);
            ISMBase* second = GetSM(exactFirst ? p.second : p.first, &out);
            ISMBase* exact = exactFirst ? first : second;
            ISMBase* group = exactFirst ? second : first;
            ASSERT_TRUE(exact && group) << out;
            EXPECT_NE(exact, group);
            EXPECT_EQ(p.first, exact->GetType());
            EXPECT_EQ(p.second, group->GetType());
            EXPECT_EQ(group, GetSM(p.second + 0x11, &out));
        }
    }
}

// 0x10502 shifted right by 8 and masked to one byte is 5, so the bit above the group byte is
// dropped and the 0x500 driver answers.
TEST_F(Manager, OnlyBitsEightToFifteenSelectTheGroup) {
    std::string out;
    ISMBase* sm = GetSM(0x10502, &out);
    ASSERT_NE(nullptr, sm);
    EXPECT_EQ(0x500, sm->GetType());
}

// The printed number is the whole code in decimal, for example 0xE05 = 3589. Groups 0xE and 0xF
// print a line of their own before the common one.
TEST_F(Manager, CodesWithoutAClassGiveNullAndTheirLines) {
    struct Case {
        int type;
        std::string printed;
    } cases[] = {
        {0xA03, "CSMManager::GetSM NULL: type=2563\r\n"},
        {0xB00, "CSMManager::GetSM NULL: type=2816\r\n"},
        {0xE05, "CSMManager::GetSM SMKIND_X 3589\r\nCSMManager::GetSM NULL: type=3589\r\n"},
        {0xF01, "CSMManager::GetSM SMKIND_F 3841\r\nCSMManager::GetSM NULL: type=3841\r\n"},
        {0x400, "CSMManager::GetSM NULL: type=1024\r\n"},
        {0x800, "CSMManager::GetSM NULL: type=2048\r\n"},
        {0, "CSMManager::GetSM NULL: type=0\r\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(nullptr, GetSM(c.type, &out)) << c.type;
        EXPECT_EQ(c.printed, out) << c.type;
    }
    // A failed lookup leaves no entry behind, so a null driver never gets into the list.
    EXPECT_TRUE(CSMManager::GetInstance()->m_vecSM.empty());
}

// The result is the position in the list, or -1 for null. The manager owns what it is given: for a
// type already present it deletes the newcomer and returns the position of the first, so the
// caller must not use its pointer after registering.
TEST_F(Manager, RegisterNewKeepsTheFirstObjectOfAType) {
    g_deleted.clear();
    CSMManager* m = CSMManager::GetInstance();
    EXPECT_EQ(-1, m->RegisterNew(nullptr));
    CCounted* first = new CCounted(0x7701);
    EXPECT_EQ(0, m->RegisterNew(first));
    EXPECT_EQ(m, first->m_pManager);
    EXPECT_EQ(1, m->RegisterNew(new CCounted(0x7702)));
    EXPECT_EQ(0, m->RegisterNew(new CCounted(0x7701)));
    EXPECT_EQ(std::vector<int>{0x7701}, g_deleted);  // the newcomer went
    EXPECT_EQ(first, m->GetSM(0x7701));
    EXPECT_EQ(2u, m->m_vecSM.size());
}

// Types are registered as 1, 2, 3 and destroyed as 3, 2, 1. The instance pointer is null
// afterwards, which is why the second call finds nothing to delete and the count stays at 3.
TEST_F(Manager, FreeDeletesLastCreatedFirstAndIsHarmlessTwice) {
    g_deleted.clear();
    CSMManager* m = CSMManager::GetInstance();
    for (int type : {0x7701, 0x7702, 0x7703}) m->RegisterNew(new CCounted(type));
    CSMManager::FreeInstance();
    EXPECT_EQ((std::vector<int>{0x7703, 0x7702, 0x7701}), g_deleted);
    EXPECT_EQ(nullptr, CSMManager::m_pInstance);
    CSMManager::FreeInstance();
    EXPECT_EQ(3u, g_deleted.size());

    // The next GetInstance builds a new manager with no drivers and no database, so a host has to
    // call SetDb again after freeing.
    CSMManager* again = CSMManager::GetInstance();
    EXPECT_TRUE(again->m_vecSM.empty());
    EXPECT_EQ(nullptr, again->GetDb(0));
    std::string out;
    ISMBase* sm = GetSM(0x500, &out);
    ASSERT_NE(nullptr, sm);
    EXPECT_EQ(1u, again->m_vecSM.size());
}

TEST_F(Manager, DatabaseSlotIgnoresTheIndex) {
    CSMManager* m = CSMManager::GetInstance();
    EXPECT_EQ(m, CSMManager::GetInstance());
    // A made-up address that is only compared. There is one slot for all indexes: what is set
    // under 5 is read back under 0 and 9.
    IDbBase* db = reinterpret_cast<IDbBase*>(0x40);
    m->SetDb(db, 5);
    EXPECT_EQ(db, m->GetDb(0));
    EXPECT_EQ(db, m->GetDb(9));
}
