// "Skip with Partition style" (0x42): up to 28 partitions, "SMP Partition n Start" and
// "End" (pages, the blocks holding them, inclusive) holding "Length" pages of image (whole
// blocks, rounded up). On each socket, logical block l of a partition lies in the
// partition's (l - Start)-th good block counted from its Start; the blocks behind a
// partition's data are its reserve for bad blocks. Only the partitions' data blocks are
// programmed; every other block is left as it was. The target finds a block's bad mark in
// spare position 0 (and 5 on pages of 512 main bytes, or the position "Bad Block Marker
// Offset" names when "Special BB Mark Valid" is set).
#include "bbm/partition/SkipPartitionScheme.h"

class BBMgr_SkipMPF : public SkipPartitionScheme {
public:
    using SkipPartitionScheme::SkipPartitionScheme;
    BB_SCHEME_CONSTRUCT(BBMgr_SkipMPF, 0)
    BB_SCHEME_DTOR(BBMgr_SkipMPF)

protected:
    bool WithMarkDescriptor() const override { return true; }
};

BB_SCHEME_REGISTER(BBMgr_SkipMPF, "Skip with Partition style", 0x42, "BBMgr_Skip_Partition.cpp")
