// A host buffer a scheme keeps as a member: taken with the host's BufAlloc, given back with
// BufFree when the scheme goes (or when taken again), so the host's buffer balance is zero
// after every job. A buffer the host cannot give raises 553 at once, before anything is
// written, so no scheme ever works on a null buffer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bbm/KeptArray.h"
#include "platform/ProgAPI.h"

namespace bbm {

struct HostMemory {
    static void* take(FlashProgAPI* api, std::size_t bytes) {
        return api ? api->BufAlloc(static_cast<uint32_t>(bytes)) : nullptr;
    }
    static void give(FlashProgAPI* api, void* p) {
        if (api) api->BufFree(p);
    }
};

template <class T = uint8_t>
using HostBuffer = KeptArray<T, HostMemory>;

}  // namespace bbm
