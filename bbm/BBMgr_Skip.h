// "Skip Bad Blocks": logical block l goes to the l-th good block of each socket. Base of
// every scheme that inherits the skip translation and its block counts.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/SchemeRegistration.h"

class BBMgr_Skip : public BadBlockMgr {
public:
    BBMgr_Skip(uint32_t numBlocks, uint32_t numImageBlocks, uint32_t pagesPerBlock, uint32_t blkBadMax,
               uint32_t dataWords, uint32_t spareWords, FlashProgAPI* api, uint8_t busWidth, uint32_t dieDevStart,
               uint32_t dieImageStart, uint32_t dieDevEnd, uint32_t dieImageEnd, uint32_t devMaxAvailSize,
               uint32_t bbMarkOffset);
    BB_SCHEME_CONSTRUCT(BBMgr_Skip, 0)

    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    ~BBMgr_Skip() override;
    // Skips the listed bad blocks from firstBlock on; past the device end raises 40 on
    // every socket, active or not.
    virtual void BlockNumTranslate(uint32_t logical, uint32_t* physical, uint32_t firstBlock);
};
