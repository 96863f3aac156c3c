// The skip layout without a class line of its own: logical block l goes to the l-th good
// block of each socket (the skip translation from block 0 on), N - M blocks addressable.
// "Skip Bad Blocks" is this layout; schemes that lay the image out the same way but are not
// "Skip Bad Blocks" by class (their destructor writes their own line and the base's alone)
// derive from it and change only what they hand over differently.
#pragma once
#include "bbm/BadBlockMgr.h"

class SkipLayout : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override { BlockNumTranslate(logical, physical, 0); }
    // N - M blocks stay addressable with up to M listed bad blocks per socket.
    uint32_t NumBlocksProgGet() override {
        const uint32_t room = m_NumBlocks - m_BlkBadMax;
        return m_NumImageBlocks < room ? m_NumImageBlocks : room;
    }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // Skips the listed bad blocks from firstBlock on; past the device end raises 40 on
    // every socket, active or not.
    virtual void BlockNumTranslate(uint32_t logical, uint32_t* physical, uint32_t firstBlock) {
        SkipTranslateAll(logical, physical, firstBlock);
    }
};
