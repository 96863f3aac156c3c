// The device as zones of 1024 blocks, each holding a run of about 1000 logical blocks:
// a bad block is skipped only inside its zone, whose spare blocks absorb it.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"

class ZoneSkip1000 : public BadBlockMgr {
public:
    static constexpr uint32_t kZoneBlocks = 1024;

    ZoneSkip1000(uint32_t numBlocks, uint32_t numImageBlocks, uint32_t pagesPerBlock, uint32_t blkBadMax,
                 uint32_t dataWords, uint32_t spareWords, FlashProgAPI* api, uint8_t busWidth, uint32_t dieDevStart,
                 uint32_t dieImageStart, uint32_t dieDevEnd, uint32_t dieImageEnd, uint32_t devMaxAvailSize,
                 uint32_t bbMarkOffset);

    // A device without a whole zone is refused before the common Initialize.
    void Initialize() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

protected:
    // physical[s] = `first`, skipped over DUT s's bad blocks from the first block of `zone`
    // on. Past the device end raises 40, but on a DUT the zone check failed (no block).
    void ZoneTranslate(uint32_t zone, uint32_t first, uint32_t* physical);
    // The common checks; when they pass, each DUT with more than `limit` bad blocks in one
    // zone posts "Too many bad blocks in DUT%d (Zone %d: %d blks)" (index + 1, the first such
    // zone) and is failed with (6, 1 << s, 0, 1). True when the host answered 0.
    bool CheckZones(uint32_t limit);
    // min(image blocks, N - reserve).
    uint32_t BlocksBelow(uint32_t reserve) const;

    uint16_t m_NumZones;
    uint8_t m_ZoneFailed = 0;  // DUTs the zone check failed at the last power-up
};
