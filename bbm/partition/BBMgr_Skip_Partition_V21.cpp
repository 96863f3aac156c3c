// "Skip with Partition V21 style" (0xD7): the partitions of "Skip with Partition style"
// (up to 28, in pages, each written over its own good blocks from its Start, only their
// data blocks programmed, the same bad-mark positions). A partition lying inside the
// special range, blocks "SWP: Special Range Start Block" (509) to "SWP: Special Range End
// Block" (3708), is written in pairs: its logical blocks go two by two onto pairs of blocks
// both good, the pairs counted from the partition's Start; a bad block costs its whole
// pair. The target reads such a partition pair by pair.
#include "bbm/partition/SkipPartitionScheme.h"

class BBMgr_SkipMPF_V21 : public SkipPartitionScheme {
public:
    using SkipPartitionScheme::SkipPartitionScheme;
    BB_SCHEME_CONSTRUCT(BBMgr_SkipMPF_V21, 0)
    BB_SCHEME_DTOR(BBMgr_SkipMPF_V21)

protected:
    bool WithMarkDescriptor() const override { return true; }
    void ReadSpecialOptions() override {
        m_SpecialRangeStart = OptionOr("SWP: Special Range Start Block", 509);
        m_SpecialRangeEnd = OptionOr("SWP: Special Range End Block", 3708);
        if ((m_SpecialRangeEnd - m_SpecialRangeStart + 1) % 2)
            BB_RAISE(hosterror::kSetting, "The special Range must have even number of blocks!");
    }
    bool Paired(const bbm::partition::Partition& p) const override {
        return m_SpecialRangeStart <= p.start && p.end <= m_SpecialRangeEnd;
    }

private:
    uint32_t m_SpecialRangeStart = 509;
    uint32_t m_SpecialRangeEnd = 3708;
};

BB_SCHEME_REGISTER(BBMgr_SkipMPF_V21, "Skip with Partition V21 style", 0xD7, "BBMgr_Skip_Partition_V21.cpp")
