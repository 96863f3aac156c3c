// "None": every socket holds the image block for block, block l of the image in device
// block l, data and spare as the image gives them, factory-bad blocks included.
#include "bbm/BBMgr_None.h"

BB_SCHEME_REGISTER(BBMgr_None, "None", 0x0, "BBMgr_None.cpp")

void BBMgr_None::BlockNumTranslate(uint32_t logical, uint32_t* physical) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) physical[s] = logical;
}

uint32_t BBMgr_None::NumBlocksProgGet() { return m_NumImageBlocks < m_NumBlocks ? m_NumImageBlocks : m_NumBlocks; }

// Capped at the device as well: an image larger than the device must not be read past
// its last block.
uint32_t BBMgr_None::NumBlocksReadGet() { return NumBlocksProgGet(); }
