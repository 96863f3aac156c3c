// Shared by the initialisation, access and power tests: a scheme the tests configure,
// registered under an identifier of its own.
#pragma once
#include <cstdint>
#include <functional>

#include "bbm/BadBlockMgr.h"
#include "nand/StdNand.h"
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

// An algorithm object of its own device tables, on the programmer's host: the tests give it
// small geometries (the board's devices must be set to match).
class RigNand {
public:
    struct Shape {
        uint32_t blocks = 16;
        uint32_t pagesPerBlock = 4;
        uint32_t dataWords = 2048;
        uint32_t spareWords = 64;
        uint8_t width = 8;
        uint32_t aleStyle = 3;
        uint32_t blkBadMax = 4;
        uint32_t readOptions = 1;
        uint32_t cmdOptions = 0;
        uint32_t algOptions = 0;
    };
    RigNand(ProgAPI* host, const Shape& s);
    ~RigNand();
    RigNand(const RigNand&) = delete;
    RigNand& operator=(const RigNand&) = delete;
    StdNand* operator->() const { return alg_; }
    StdNand* get() const { return alg_; }
    DEVPARMS& parms() { return parms_; }

private:
    DEVPARMS parms_{};
    DEVPIN pins_[96]{};
    DEVSECTORS sects_{};
    StdNandParamsPins params_{};
    StdNand* alg_ = nullptr;
};

}  // namespace initrig
