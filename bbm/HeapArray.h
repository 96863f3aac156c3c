// A module-heap array a scheme keeps as a member, given back when the scheme goes; one the
// heap cannot give raises 553 "Allocation of <what> Failed." at once.
#pragma once
#include <cstddef>

#include "bbm/KeptArray.h"
#include "platform/ProgAPI.h"
#include "platform/ose.h"

namespace bbm {

struct HeapMemory {
    static void* take(FlashProgAPI*, std::size_t bytes) { return ose::heap_alloc(bytes); }
    static void give(FlashProgAPI*, void* p) { ose::heap_free(p); }
};

template <class T>
using HeapArray = KeptArray<T, HeapMemory>;

}  // namespace bbm
