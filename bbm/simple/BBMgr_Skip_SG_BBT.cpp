// "Skip_SG_BBT": on each socket image block l (l < N - M) lies in the l-th good block of the
// device; logical blocks N - M to N - 3 have no block. The socket's SG bad-block table sits in
// pages 0 and 1 of its highest good block (main copy, logical N - 1) and of the next good
// block below (mirror, logical N - 2); their later pages hold what the image gives for those
// logical blocks, erased where it gives nothing:
//   page 0: 42 42 54 00, u32 0, u32 copy (0 main, 1 mirror), u32 0x200, u32 bad-block count
//     (all low byte first), bytes 20..30 0x00, then 0xFF;
//   page 1: two bits per block (block b in byte b / 4 at bits 2 * (b % 4) and up; 11 good,
//     00 bad), the rest 0xFF;
//   spare of both: at bytes 0..15 the 16-bit chunk words of the first 256 bytes of each
//     eighth of the data area, low byte first; the rest 0xFF. Factory marks are read at
//     spare byte 48.
// Pages of 2048 data words and devices of up to 8192 blocks only.
#include <cstring>

#include "bbm/HostBuffer.h"
#include "bbm/SgTableScheme.h"

class BBMgr_SG_BBT : public SgTableScheme {
public:
    using SgTableScheme::SgTableScheme;
    BB_SCHEME_CONSTRUCT(BBMgr_SG_BBT, MarkOffset(params))

    void Initialize() override;
    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override;
    bool BadBlocksReadNotify() override;
    BB_SCHEME_DTOR(BBMgr_SG_BBT)

private:
    void MapBlocks();

    bbm::HostBuffer<uint32_t> m_pBlockMap[MAX_SOCKET_NUM];
};

BB_SCHEME_REGISTER(BBMgr_SG_BBT, "Skip_SG_BBT", 0xE3, "BBMgr_Skip_SG_BBT.cpp")

void BBMgr_SG_BBT::Initialize() {
    m_Table.Setup(m_pFlashAPI, m_NumBlocks, m_DataBytesPerPage, m_BytesPerPage);
    BadBlockMgr::Initialize();
    for (auto& map : m_pBlockMap) {
        if (map) continue;
        std::memset(map.allocate(m_pFlashAPI, m_NumBlocks, "block map"), 0xFF, m_NumBlocks * sizeof(uint32_t));
    }
    m_Table.DeclareTableBlocks();
    m_pFlashAPI->BlockAttrCommit();
    m_Table.TakeWorkSpace();
}

void BBMgr_SG_BBT::BlockNumTranslate(uint32_t logical, uint32_t* physical) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        physical[s] = logical < m_NumBlocks && m_pBlockMap[s] ? m_pBlockMap[s][logical] : 0xFFFFFFFFu;
}

bool BBMgr_SG_BBT::BadBlocksReadNotify() {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    // The table copies need two good blocks above the data's N - M.
    if (FailSocketsShortOfBlocks(m_NumBlocks - m_BlkBadMax - 1, 0, bbm::codes::SgBadBlockTable::kCopies))
        return true;
    MapBlocks();
    return false;
}

void BBMgr_SG_BBT::MapBlocks() {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t* map = m_pBlockMap[s].get();
        std::memset(map, 0xFF, m_NumBlocks * sizeof(uint32_t));
        const uint32_t dataBlocks = m_BlkBadMax < m_NumBlocks ? m_NumBlocks - m_BlkBadMax : 0;
        for (uint32_t l = 0; l < dataBlocks; ++l) {
            const uint32_t b = SkipTranslate(s, l, 0);
            if (b < m_NumBlocks) map[l] = b;
        }
        PlaceTables(s, map);
    }
}
