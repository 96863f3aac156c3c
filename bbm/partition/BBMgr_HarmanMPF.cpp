// "Harman Multiple Partition style": the layout of the QMP scheme 0x1A (16 partitions by
// block number, each written over its own good blocks from its Start, blocks outside the
// partitions' data not programmed), with a bad-mark descriptor of 64 entries on every page
// size; the marked positions are those of 0x1A.
#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_HarmanMPF : public QmpPartitionScheme {
public:
    using QmpPartitionScheme::QmpPartitionScheme;
    BB_SCHEME_CONSTRUCT(BBMgr_HarmanMPF, 0)
    BB_SCHEME_DTOR(BBMgr_HarmanMPF)

protected:
    uint32_t SpecialBBMarkEntries() const override { return 64; }
};

BB_SCHEME_REGISTER(BBMgr_HarmanMPF, "Harman Multiple Partition style", 0xBE, "BBMgr_HarmanMPF.cpp")
