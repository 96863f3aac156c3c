// Shared by the initialisation, access and power tests: a scheme the tests configure,
// registered under an identifier of its own.
#pragma once
#include <cstdint>
#include <functional>

#include "bbm/BadBlockMgr.h"
#include "platform/ProgAPI.h"

namespace initrig {

constexpr uint32_t kRigSchemeId = 0x7E10;

// Read when the scheme is built (the mark offset) or called (the rest).
struct RigSchemeConfig {
    uint32_t markOffset = 0;
    int style = 0;
    // Physical block of a logical block on each DUT; identity when empty.
    std::function<void(uint32_t, uint32_t*)> translate;
};
RigSchemeConfig& rigConfig();

// Catches the host error a call raises; fails the test when none came.
template <typename F>
HostError expectHostError(F&& f) {
    try {
        f();
    } catch (const HostError& e) {
        return e;
    }
    return HostError(0, 0, "", "no error raised");
}

}  // namespace initrig
