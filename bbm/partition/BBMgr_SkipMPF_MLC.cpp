// "Multiple Parition Skip for MLC": the layout of "Harman Multiple Partition style" (16
// partitions by block number, each written over its own good blocks from its Start, blocks
// outside the partitions' data not programmed, a 64-entry bad-mark descriptor); while the
// host programs, pages whose data and spare are all 0xFF are left unprogrammed, so an MLC
// page is never programmed with erased data. Verify and read take every page.
#include "bbm/partition/QmpPartitionScheme.h"

class BBMgr_SkipMPF_MLC : public QmpPartitionScheme {
public:
    using QmpPartitionScheme::QmpPartitionScheme;
    BB_SCHEME_CONSTRUCT(BBMgr_SkipMPF_MLC, 0)

    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                     ImagePageInfo& info) override {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        mode = DATA_MODE_COMMON;
        LeaveErasedPageOutWhileProgramming(block, page, data);
    }
    BB_SCHEME_DTOR(BBMgr_SkipMPF_MLC)

protected:
    uint32_t SpecialBBMarkEntries() const override { return 64; }
};

BB_SCHEME_REGISTER(BBMgr_SkipMPF_MLC, "Multiple Parition Skip for MLC", 0x99, "BBMgr_SkipMPF_MLC.cpp")
