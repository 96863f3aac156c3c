// Declarations of the blocks without image data.
#include "bbm/partition/PartitionDeclarations.h"

namespace bbm::partition {

void DeclareNotProgrammedDown(FlashProgAPI* api, uint32_t high, uint32_t low) {
    if (high < low) return;
    for (uint32_t b = high;; --b) {
        api->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, 0);
        if (b == low) break;
    }
}

void DeclareGapsTopDown(FlashProgAPI* api, const Partition* parts, uint32_t count, uint32_t numBlocks,
                        uint32_t* gapBlocks, TopDownStyle style) {
    // The data end of partition n: its first block after the image data.
    auto dataEnd = [&](uint32_t n) { return parts[n].start + parts[n].length; };
    for (uint32_t n = count; n-- > 0;) {
        const Partition& p = parts[n];
        gapBlocks[n] = 0;
        if (!p.used()) {
            if (n > 0 && parts[n - 1].used()) {
                gapBlocks[n] = numBlocks - dataEnd(n - 1);
                DeclareNotProgrammedDown(api, numBlocks - 1, dataEnd(n - 1));
            }
        } else {
            if (n == count - 1 && style.lastPartitionTail && dataEnd(n) != numBlocks)
                DeclareNotProgrammedDown(api, numBlocks - 1, dataEnd(n));
            const uint32_t below = n > 0 ? dataEnd(n - 1) : 0;
            gapBlocks[n] = p.start - below;
            if (p.start > 0) DeclareNotProgrammedDown(api, p.start - 1, below);
        }
        if (style.commitEach) api->BlockAttrCommit();
    }
}

void DeclareNoBlockProgrammed(FlashProgAPI* api, uint32_t numBlocks) {
    for (uint32_t b = 0; b < numBlocks; ++b) api->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, 0);
}

void DeclarePartitionData(FlashProgAPI* api, const Partition* parts, uint32_t count) {
    for (uint32_t n = 0; n < count; ++n) {
        if (!parts[n].used()) continue;
        for (uint32_t b = parts[n].start; b < parts[n].start + parts[n].length; ++b)
            api->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, 1);
    }
}

void DeclareOnlyPartitionData(FlashProgAPI* api, const Partition* parts, uint32_t count, uint32_t numBlocks) {
    DeclareNoBlockProgrammed(api, numBlocks);
    DeclarePartitionData(api, parts, count);
}

}  // namespace bbm::partition
