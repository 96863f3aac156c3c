// "None": the image goes block for block onto the device; bad blocks are ignored.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/SchemeRegistration.h"

class BBMgr_None : public BadBlockMgr {
public:
    BBMgr_None(uint32_t numBlocks, uint32_t numImageBlocks, uint32_t pagesPerBlock, uint32_t blkBadMax,
               uint32_t dataWords, uint32_t spareWords, FlashProgAPI* api, uint8_t busWidth, uint32_t dieDevStart,
               uint32_t dieImageStart, uint32_t dieDevEnd, uint32_t dieImageEnd, uint32_t devMaxAvailSize,
               uint32_t bbMarkOffset);
    BB_SCHEME_CONSTRUCT(BBMgr_None, 0)

    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    bool BadBlocksReadNotify() override { return false; }
    ~BBMgr_None() override;
};
