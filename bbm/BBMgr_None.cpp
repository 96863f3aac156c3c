#include "bbm/BBMgr_None.h"

#include "platform/ose.h"

BB_SCHEME_REGISTER(BBMgr_None, "None", 0x0, "BBMgr_None.cpp")

BBMgr_None::BBMgr_None(uint32_t numBlocks, uint32_t numImageBlocks, uint32_t pagesPerBlock, uint32_t blkBadMax,
                       uint32_t dataWords, uint32_t spareWords, FlashProgAPI* api, uint8_t busWidth,
                       uint32_t dieDevStart, uint32_t dieImageStart, uint32_t dieDevEnd, uint32_t dieImageEnd,
                       uint32_t devMaxAvailSize, uint32_t bbMarkOffset)
    : BadBlockMgr(numBlocks, numImageBlocks, pagesPerBlock, blkBadMax, dataWords, spareWords, api, busWidth,
                  dieDevStart, dieImageStart, dieDevEnd, dieImageEnd, devMaxAvailSize, bbMarkOffset) {
    uint32_t v = 0;
    if (m_pFlashAPI && m_pFlashAPI->SFValueGet("Bad Block Marker Offset", &v) && v == 1) {
        // Only the 2048-word page has a known alternative mark position.
        if (m_DataWordsPerPage == 2048) m_BBMarkOffset = 48;
        else BB_RAISE(hosterror::kSetting, "Invalid setting for \"BB Marker Offset\"");
    }
}

BBMgr_None::~BBMgr_None() { dbgprintf("BBMgr_None: dtor\n"); }

void BBMgr_None::BlockNumTranslate(uint32_t logical, uint32_t* physical) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) physical[s] = logical;
}

uint32_t BBMgr_None::NumBlocksProgGet() { return m_NumImageBlocks < m_NumBlocks ? m_NumImageBlocks : m_NumBlocks; }

// Capped at the device as well: an image larger than the device must not be read past
// its last block.
uint32_t BBMgr_None::NumBlocksReadGet() { return NumBlocksProgGet(); }
