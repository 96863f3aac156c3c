// The skip layout of "Skip Bad Blocks" for schemes built on the base directly, whose
// destructor chain runs from their own line straight to the base's: on each socket image
// block l lies in the l-th good block from block 0 on, min(image, N - M) blocks programmed
// and read.
#pragma once
#include "bbm/BadBlockMgr.h"

namespace bbm {

class SkipLayout : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override { BlockNumTranslate(logical, physical, 0); }
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // Skips the listed bad blocks from firstBlock on; past the device end raises 40 on
    // every socket, active or not.
    virtual void BlockNumTranslate(uint32_t logical, uint32_t* physical, uint32_t firstBlock) {
        SkipTranslateAll(logical, physical, firstBlock);
    }

protected:
    // 553 "Only Large page devices supportted by this BBM now" unless pages carry 64 spare words.
    void RequireLargePage();
    // 553 "device data width specified niether 16 nor 8!?" for a bus of any other width.
    void RequireByteOrWordBus();
};

}  // namespace bbm
