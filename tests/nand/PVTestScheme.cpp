/*
 * Extends the plain scheme with answers taken from one shared Knobs object, which tests fill
 * before the algorithm asks and reset() returns to its defaults.
 */
#include "PVTestScheme.h"

#include "platform/ose.h"

using pvtest::PVTestScheme;
BB_SCHEME_REGISTER(PVTestScheme, "PV test scheme", pvtest::kSchemeId, "PVTestScheme.cpp")

namespace pvtest {

Knobs& knobs() {
    static Knobs k;
    return k;
}

void reset() { knobs() = Knobs{}; }

void PVTestScheme::BlockNumTranslate(uint32_t logical, uint32_t* physical) {
    BBMgr_None::BlockNumTranslate(logical, physical);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // Sockets with no entry keep the base translation.
        auto it = knobs().translate.find({s, logical});
        if (it != knobs().translate.end()) physical[s] = it->second;
    }
}

uint32_t PVTestScheme::NumBlocksProgGet() {
    // A negative knob falls back to the base; 0 is a real count.
    return knobs().progBlocks < 0 ? BBMgr_None::NumBlocksProgGet() : static_cast<uint32_t>(knobs().progBlocks);
}

uint32_t PVTestScheme::NumBlocksReadGet() {
    return knobs().readBlocks < 0 ? BBMgr_None::NumBlocksReadGet() : static_cast<uint32_t>(knobs().readBlocks);
}

void PVTestScheme::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& info) {
    // The base lookup fills data, so the clearing has to follow it. A mask of 0x5 clears sockets 0
    // and 2 and leaves the others as looked up.
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    auto it = knobs().perSocketNulls.find({block, page});
    if (it == knobs().perSocketNulls.end()) return;
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (it->second & (1u << s)) data[s] = nullptr;
}

PVTestScheme::~PVTestScheme() { dbgprintf("PVTestScheme: dtor\n"); }

}  // namespace pvtest
