// Telling the host which logical blocks of a partitioned image carry no data. Each
// declaration is BlockAttrSet(BLOCK_ATTR_PROGRAM, block, value) by logical block; the
// partitions have passed CheckPartitions first, so no count runs negative and no block
// named lies outside the device.
#pragma once
#include <cstdint>

#include "bbm/partition/PartitionOptions.h"
#include "platform/ProgAPI.h"

namespace bbm::partition {

// Blocks `high` down to `low` (inclusive, highest first) declared not to be programmed;
// nothing when high < low.
void DeclareNotProgrammedDown(FlashProgAPI* api, uint32_t high, uint32_t low);

struct TopDownStyle {
    bool commitEach = true;     // one BlockAttrCommit after each partition, declared or not
    bool lastPartitionTail = true;  // a used last partition also declares its data end to the device end
};

// From the last partition down to the first, each used one declares the blocks between the
// previous partition's data end (Start + Length) and its own Start (counted in gapBlocks[n]),
// the first one the blocks below its Start; the first unused one after a used one declares
// from that one's data end to the device end. So with the used partitions first and
// ascending, every block outside the partitions' data is declared not to be programmed and
// every other block keeps the host's flag.
void DeclareGapsTopDown(FlashProgAPI* api, const Partition* parts, uint32_t count, uint32_t numBlocks,
                        uint32_t* gapBlocks, TopDownStyle style);

// Every device block declared not to be programmed, ascending; then the data blocks of each
// used partition (Start .. Start + Length - 1) declared to be programmed, ascending. No commit.
void DeclareOnlyPartitionData(FlashProgAPI* api, const Partition* parts, uint32_t count, uint32_t numBlocks);
// Its two steps, for schemes that program a block of their own between them.
void DeclareNoBlockProgrammed(FlashProgAPI* api, uint32_t numBlocks);
void DeclarePartitionData(FlashProgAPI* api, const Partition* parts, uint32_t count);

}  // namespace bbm::partition
