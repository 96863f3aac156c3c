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
        const uint32_t* op = m_pFlashAPI->OperationGet();
        if (!op || op[0] != kProgram || !data[0]) return;
        for (uint32_t i = 0; i < m_BytesPerPage; ++i)
            if (data[0][i] != 0xFF) return;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
        dbgprintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(block), static_cast<int>(page));
    }
    BB_SCHEME_DTOR(BBMgr_SkipMPF_MLC)

protected:
    static constexpr uint32_t kProgram = 3;  // the host's current operation while it programs
    uint32_t SpecialBBMarkEntries() const override { return 64; }
};

BB_SCHEME_REGISTER(BBMgr_SkipMPF_MLC, "Multiple Parition Skip for MLC", 0x99, "BBMgr_SkipMPF_MLC.cpp")
