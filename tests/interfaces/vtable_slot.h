// Slot of a virtual member function in its class's virtual table.
//
// Under the Itanium C++ ABI (gcc and clang on Linux) a pointer to a virtual
// member function holds 1 + the byte offset of its slot.
#ifndef VEK_TEST_VTABLE_SLOT_H
#define VEK_TEST_VTABLE_SLOT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

template <typename F>
long VtableSlot(F member) {
    static_assert(sizeof(F) == 2 * sizeof(void*), "Itanium member pointer");
    std::uintptr_t word;
    std::memcpy(&word, &member, sizeof word);
    if ((word & 1) == 0) return -1;  // not virtual
    return static_cast<long>((word - 1) / sizeof(void*));
}

#endif
