// "Mixed style Multiple Partition" (0xCB): a boot area of blocks 0..7 and a file system
// after it. On each socket image blocks 0..3 lie in the first four good blocks of 0..7, and
// image block 4 on in the good blocks from block 8 upwards; the file system holds
// "Phoenix FileSystem Partition Length" image blocks (the device's blocks less the bad-block
// maximum and the boot area, when not given), and only image blocks 0 .. length + 3 are
// programmed. The blocks behind the file system are its reserve.
#include "bbm/BBMgr_Skip.h"
#include "bbm/partition/PartitionMaps.h"
#include "bbm/partition/PartitionOptions.h"

class BBMgr_PhoenixSkipType : public BBMgr_Skip {
public:
    template <class... Args>
    explicit BBMgr_PhoenixSkipType(Args... args) : BBMgr_Skip(args...) {
        dbgprintf("BBMgr_PhoenixSkipType: construct\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_PhoenixSkipType, 0)

    void Initialize() override;
    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override { m_BlockMap.translate(logical, physical); }
    uint32_t NumBlocksProgGet() override { return m_NumImageBlocks < m_NumBlocks ? m_NumImageBlocks : m_NumBlocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;
    BB_SCHEME_DTOR(BBMgr_PhoenixSkipType)

private:
    static constexpr uint32_t kBootBlocks = 8;     // the boot area, blocks 0..7
    static constexpr uint32_t kBootImageBlocks = 4;  // the image blocks it holds
    static constexpr const char* kLengthOption = "Phoenix FileSystem Partition Length";

    void MapBlocks();

    // Index 0 the boot area, 1 the file system.
    bbm::partition::Partition m_Part[2];
    uint32_t m_PartMaxBad[2] = {kBootBlocks - kBootImageBlocks, 0};
    uint32_t m_PartBadCount[MAX_SOCKET_NUM][2] = {};
    bbm::partition::PartitionMaps m_BlockMap;
};

BB_SCHEME_REGISTER(BBMgr_PhoenixSkipType, "Mixed style Multiple Partition", 0xCB, "BBMgr_PhoenixSkipType.cpp")

void BBMgr_PhoenixSkipType::Initialize() {
    dbgprintf("*******StdNand was built at %s*******************\n", "17:02:49");
    BadBlockMgr::Initialize();
    const uint32_t length = OptionOr(kLengthOption, m_NumBlocks - m_BlkBadMax - kBootBlocks);
    if (length > m_NumBlocks - kBootBlocks) {
        bbm::partition::RefuseOption(m_pFlashAPI, kLengthOption);
        return;
    }
    m_Part[0] = {0, kBootBlocks - 1, kBootImageBlocks, kBootBlocks};
    m_Part[1] = {kBootBlocks, m_NumBlocks - 1, length, m_NumBlocks - kBootBlocks};
    // The file system's data must stay on the device: it takes no more bad blocks than its reserve.
    const uint32_t reserve = m_NumBlocks - kBootBlocks - length;
    m_PartMaxBad[1] = reserve < m_BlkBadMax ? reserve : m_BlkBadMax;
    const uint32_t programmed = kBootImageBlocks + length;
    for (uint32_t b = 0; b < programmed; ++b) m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, 1);
    for (uint32_t b = programmed; b < m_NumBlocks; ++b)
        m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, 0);
    m_pFlashAPI->BlockAttrCommit();
    m_BlockMap.allocate(m_pFlashAPI, m_NumBlocks, nullptr);  // no text of its own: the buffer named
    if (m_BytesPerWord == 2)
        m_pFlashAPI->Post2EvtLog("Warning: Mixed style for 16bit device has not been implemented yet. Only support "
                                 "remapping function under 16bit mode.\n");
}

bool BBMgr_PhoenixSkipType::BadBlocksReadNotify() {
    const bool endPowerUp = BadBlockMgr::BadBlocksReadNotify();
    if (!endPowerUp) MapBlocks();
    return endPowerUp;
}

void BBMgr_PhoenixSkipType::MapBlocks() {
    using bbm::partition::PartitionMaps;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const BadBlkTable* list = m_pBBTable[s];
        const uint32_t listed = list ? m_NumBBListed[s] : 0;
        m_BlockMap.clear(s);
        for (uint32_t j = 0; j < 2; ++j) {
            const bbm::partition::Partition& p = m_Part[j];
            m_PartBadCount[s][j] = p.size - GoodBlocksIn(s, p.start, p.end + 1);
            if (m_PartBadCount[s][j] > m_PartMaxBad[j])
                bbm::partition::PostShortage(m_pFlashAPI, s, j, "Not enough blocks in partition %d on skt %d \n");
        }
        // The file system's walk starts at image block 4 and overwrites the boot area's 4..7.
        m_BlockMap.mapRange(s, list, listed, 0, kBootBlocks - 1, 0);
        m_BlockMap.mapRange(s, list, listed, kBootImageBlocks, m_NumBlocks - 1, kBootBlocks);
    }
}
