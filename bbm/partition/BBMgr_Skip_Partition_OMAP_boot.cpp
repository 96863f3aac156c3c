// "Skip with Partition style" (0x78): up to 16 partitions in pages as "Skip with Partition
// style" 0x42 gives them, each written over its own good blocks from its Start. Partition 1
// is the boot partition: every one of its good blocks but its last holds a copy of image
// block 0 (data and spare), so the target's boot loader finds block 0 in the first good
// block; one bad block per socket is tolerated there. The reserves of partitions 2 and up
// are left unprogrammed; blocks outside the partitions hold nothing whatever the host
// flags. The target finds the factory bad marks; the scheme adds no mark of its own.
#include <cstring>

#include "bbm/partition/SkipPartitionScheme.h"

class BBMgr_SkipMPF_OMAP : public SkipPartitionScheme {
public:
    using SkipPartitionScheme::SkipPartitionScheme;
    BB_SCHEME_CONSTRUCT(BBMgr_SkipMPF_OMAP, 0)

    // The boot partition's pages come from image block 0, held in the host's work space.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                     ImagePageInfo& info) override {
        if (!m_pBootBlockImage || block > m_Part[0].end) {
            BadBlockMgr::PageDataGet(block, page, mode, data, info);
            return;
        }
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_pBootBlockImage + page * m_BytesPerPage;
    }
    BB_SCHEME_DTOR(BBMgr_SkipMPF_OMAP)

protected:
    uint32_t MaxPartitions() const override { return 16; }
    uint32_t MinPartitions() const override { return 1; }
    void AdjustPartitions() override { m_Part[0].length = m_Part[0].size - 1; }
    void DeclareBlocks() override {
        const bbm::partition::Partition& boot = m_Part[0];
        for (uint32_t b = boot.start; b < boot.end; ++b)
            m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, 1);
        m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, boot.end, 0);
        DeclareReserves(1);
    }
    // Image block 0 into the work space, which the host keeps; it must hold the whole block.
    void FinishInitialize() override {
        uint8_t* ws = nullptr;
        const uint32_t size = m_pFlashAPI->WorkSpaceGet(ws);
        const uint32_t blockBytes = m_BytesPerPage * m_PagesPerBlock;
        if (!ws || size < blockBytes) {
            BB_RAISE(hosterror::kWorkSpace, "Work Space not large enough, check Database !!!");
            return;
        }
        uint8_t* got = ws;
        if (m_pFlashAPI->ImageBufGet(0, &got, blockBytes) < blockBytes || !got) {
            BB_RAISE(hosterror::kUnsupported, "ImageBufGet Failed");
            return;
        }
        if (got != ws) std::memmove(ws, got, blockBytes);
        m_pBootBlockImage = ws;
    }

private:
    uint8_t* m_pBootBlockImage = nullptr;
};

BB_SCHEME_REGISTER(BBMgr_SkipMPF_OMAP, "Skip with Partition style", 0x78, "BBMgr_Skip_Partition_OMAP_boot.cpp")
