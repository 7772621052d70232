// Hosts are built apart from the library: these slots are the binary contract.
#include <gtest/gtest.h>

#include "ISMBase.h"
#include "ISMManager.h"
#include "SMBase0.h"
#include "../interfaces/vtable_slot.h"

TEST(DriverInterfaceSlots, SixteenOperationsInTheirSlots) {
    // DoFunc has two overloads, and taking its address is ambiguous without a cast that names one.
    // Each overload has its own slot, 12 and 13, so swapping their declarations would send a
    // host's call to the wrong one.
    typedef int (ISMBase::*PortFunc)(ISerBase*, int, int, void*, int);
    typedef int (ISMBase::*ItemFunc)(int, void*, int);
    EXPECT_EQ(0, VtableSlot(&ISMBase::GetType));
    EXPECT_EQ(1, VtableSlot(&ISMBase::GetNote));
    EXPECT_EQ(2, VtableSlot(&ISMBase::GetMask));
    EXPECT_EQ(3, VtableSlot(&ISMBase::SetManager));
    EXPECT_EQ(4, VtableSlot(&ISMBase::RegDb));
    EXPECT_EQ(5, VtableSlot(&ISMBase::SetDb));
    EXPECT_EQ(6, VtableSlot(&ISMBase::ChkDb));
    EXPECT_EQ(7, VtableSlot(&ISMBase::DataSize));
    EXPECT_EQ(8, VtableSlot(&ISMBase::Data));
    EXPECT_EQ(9, VtableSlot(&ISMBase::DataVal));
    EXPECT_EQ(10, VtableSlot(&ISMBase::DataGet));
    EXPECT_EQ(11, VtableSlot(&ISMBase::DataUpd));
    EXPECT_EQ(12, VtableSlot(static_cast<PortFunc>(&ISMBase::DoFunc)));
    EXPECT_EQ(13, VtableSlot(static_cast<ItemFunc>(&ISMBase::DoFunc)));
    EXPECT_EQ(14, VtableSlot(&ISMBase::DoItem));
    EXPECT_EQ(15, VtableSlot(&ISMBase::VarEval));
}

TEST(DriverInterfaceSlots, BaseClassAddsDestructorThenItsOwnOperations) {
    // The destructor takes two slots (complete and deleting) right after the
    // sixteen; a driver base that adds operations puts them after these.
    EXPECT_EQ(18, VtableSlot(&CSMBase::NeedDef));
    // These follow straight on from slot 18. A virtual added to ISMBase would move all of them and
    // the destructor as well.
    EXPECT_EQ(19, VtableSlot(&CSMBase::NeedDefAlm));
    EXPECT_EQ(20, VtableSlot(&CSMBase::ChkDbDatInit));
    // A virtual destructor in the interface would take slots there and shift the table. Without
    // one, a driver must not be deleted through an ISMBase pointer, only through CSMBase or a
    // class derived from it.
    EXPECT_FALSE(std::has_virtual_destructor<ISMBase>::value);
    EXPECT_TRUE(std::has_virtual_destructor<CSMBase>::value);
}

// The return type is part of the contract too: on a 64-bit build an int here would cut a returned
// value in half. The expression inside decltype is never run, so no object is needed.
TEST(DriverInterfaceSlots, DataValIsPointerSized) {
    EXPECT_EQ(sizeof(void*), sizeof(decltype(std::declval<ISMBase&>().DataVal(1))));
}

TEST(ManagerInterfaceSlots, ThreeOperationsInTheirSlots) {
    EXPECT_EQ(0, VtableSlot(&ISMManager::GetDb));
    EXPECT_EQ(1, VtableSlot(&ISMManager::SetDb));
    EXPECT_EQ(2, VtableSlot(&ISMManager::GetSM));
}
