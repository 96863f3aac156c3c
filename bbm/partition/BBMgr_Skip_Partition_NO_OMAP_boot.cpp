// "Skip with Partition style" (0x95): up to 16 partitions in pages as "Skip with Partition
// style" 0x42 gives them, each written over its own good blocks from its Start. Only the
// reserves of partitions 2 and up are left unprogrammed: partition 1 takes every image
// block the host flags, up to its End (the blocks its bad blocks push past End are not
// written), and blocks outside the partitions hold nothing whatever the host flags. The
// target finds the factory bad marks; the scheme adds no mark of its own.
#include "bbm/partition/SkipPartitionScheme.h"

class BBMgr_SkipMPF_No_OMAP : public SkipPartitionScheme {
public:
    using SkipPartitionScheme::SkipPartitionScheme;
    BB_SCHEME_CONSTRUCT(BBMgr_SkipMPF_No_OMAP, 0)
    BB_SCHEME_DTOR(BBMgr_SkipMPF_No_OMAP)

protected:
    uint32_t MaxPartitions() const override { return 16; }
    void DeclareBlocks() override { DeclareReserves(1); }
};

BB_SCHEME_REGISTER(BBMgr_SkipMPF_No_OMAP, "Skip with Partition style", 0x95, "BBMgr_Skip_Partition_NO_OMAP_boot.cpp")
