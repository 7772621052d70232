// The plug-ins are built apart from their callers; these slots are the binary
// contract between them.
#include <gtest/gtest.h>

#include "IDbBase.h"
#include "ISerBase.h"
#include "vtable_slot.h"

// The expected numbers are byte offsets divided by the pointer size: with 8-byte pointers slot 3
// lies at byte 24, the member pointer holds 25, and (25 - 1) / 8 gives 3. Inserting or reordering
// a virtual function above a listed one shifts it, and a plug-in built earlier would then be
// called through the wrong entry.
TEST(DbInterfaceSlots, EveryNamedOperationSitsInItsSlot) {
    EXPECT_EQ(0, VtableSlot(&IDbManager::CreateDb));
    EXPECT_EQ(3, VtableSlot(&IDbBase::Connect));
    EXPECT_EQ(6, VtableSlot(&IDbBase::TableExists));
    EXPECT_EQ(7, VtableSlot(&IDbBase::Exec));
    EXPECT_EQ(8, VtableSlot(&IDbBase::QueryInt));
    EXPECT_EQ(9, VtableSlot(&IDbBase::QueryStr));
    EXPECT_EQ(16, VtableSlot(&IDbBase::Query));
    EXPECT_EQ(17, VtableSlot(&IDbBase::IsEOF));
    EXPECT_EQ(18, VtableSlot(&IDbBase::MoveNext));
    EXPECT_EQ(19, VtableSlot(&IDbBase::Close));
    EXPECT_EQ(26, VtableSlot(&IDbBase::GetInt));
    EXPECT_EQ(30, VtableSlot(&IDbBase::GetStr));
}

// No expectation covers slots 9 to 11, so a change there shows only as a shift of SetTimeout at
// 12.
TEST(SerInterfaceSlots, EveryNamedOperationSitsInItsSlot) {
    EXPECT_EQ(0, VtableSlot(&ISerManager::CreateSer));
    EXPECT_EQ(3, VtableSlot(&ISerBase::GetType));
    EXPECT_EQ(4, VtableSlot(&ISerBase::GetDef));
    EXPECT_EQ(5, VtableSlot(&ISerBase::Open));
    EXPECT_EQ(6, VtableSlot(&ISerBase::Close));
    EXPECT_EQ(7, VtableSlot(&ISerBase::IsOpen));
    EXPECT_EQ(8, VtableSlot(&ISerBase::GetFd));
    EXPECT_EQ(12, VtableSlot(&ISerBase::SetTimeout));
    EXPECT_EQ(13, VtableSlot(&ISerBase::Purge));
    EXPECT_EQ(14, VtableSlot(&ISerBase::Read));
    EXPECT_EQ(15, VtableSlot(&ISerBase::Write));
    EXPECT_EQ(16, VtableSlot(&ISerBase::WriteStr));
}
