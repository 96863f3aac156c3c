#include "bbm/BBMgr_Skip.h"

#include "platform/ose.h"

BB_SCHEME_REGISTER(BBMgr_Skip, "Skip Bad Blocks", 0x1, "BBMgr_Skip.cpp")

BBMgr_Skip::BBMgr_Skip(uint32_t numBlocks, uint32_t numImageBlocks, uint32_t pagesPerBlock, uint32_t blkBadMax,
                       uint32_t dataWords, uint32_t spareWords, FlashProgAPI* api, uint8_t busWidth,
                       uint32_t dieDevStart, uint32_t dieImageStart, uint32_t dieDevEnd, uint32_t dieImageEnd,
                       uint32_t devMaxAvailSize, uint32_t bbMarkOffset)
    : BadBlockMgr(numBlocks, numImageBlocks, pagesPerBlock, blkBadMax, dataWords, spareWords, api, busWidth,
                  dieDevStart, dieImageStart, dieDevEnd, dieImageEnd, devMaxAvailSize, bbMarkOffset) {}

BBMgr_Skip::~BBMgr_Skip() { dbgprintf("BBMgr_Skip: dtor\n"); }

void BBMgr_Skip::BlockNumTranslate(uint32_t logical, uint32_t* physical) { BlockNumTranslate(logical, physical, 0); }

void BBMgr_Skip::BlockNumTranslate(uint32_t logical, uint32_t* physical, uint32_t firstBlock) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        physical[s] = SkipTranslate(s, logical, firstBlock);
        if (physical[s] >= m_NumBlocks) { BB_RAISE(hosterror::kOutOfRange, nullptr); return; }
    }
}

// N - M blocks stay addressable with up to M listed bad blocks per socket.
uint32_t BBMgr_Skip::NumBlocksProgGet() {
    const uint32_t room = m_NumBlocks - m_BlkBadMax;
    return m_NumImageBlocks < room ? m_NumImageBlocks : room;
}

uint32_t BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }
