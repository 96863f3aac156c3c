// "Skip Bad Blocks": on each socket, image block l lies in the l-th good block of the
// device (the blocks listed bad at power-up are passed over), data and spare as the image
// gives them; the device's last M blocks stay in reserve for the bad ones.
#include "bbm/BBMgr_Skip.h"

BB_SCHEME_REGISTER(BBMgr_Skip, "Skip Bad Blocks", 0x1, "BBMgr_Skip.cpp")

void BBMgr_Skip::BlockNumTranslate(uint32_t logical, uint32_t* physical) { BlockNumTranslate(logical, physical, 0); }

void BBMgr_Skip::BlockNumTranslate(uint32_t logical, uint32_t* physical, uint32_t firstBlock) {
    SkipTranslateAll(logical, physical, firstBlock);
}

// N - M blocks stay addressable with up to M listed bad blocks per socket.
uint32_t BBMgr_Skip::NumBlocksProgGet() {
    const uint32_t room = m_NumBlocks - m_BlkBadMax;
    return m_NumImageBlocks < room ? m_NumImageBlocks : room;
}

uint32_t BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }
