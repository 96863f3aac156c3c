#include "bbm/simple/PanBootArea.h"

#include <cstdint>
#include <string>

#include "lm/LM_Phapi.h"

namespace {

struct BootArea {
    uint32_t dataWords, pagesPerBlock, blocks, reserve;
};
// The geometries the targets know, first match wins.
const BootArea findNumBootBlocks[] = {{512, 32, 1024, 32}, {2048, 64, 512, 32}, {4096, 64, 256, 16}};

}  // namespace

PanBootArea::PanBootArea(uint32_t numBlocks, uint32_t numImageBlocks, uint32_t pagesPerBlock, uint32_t blkBadMax,
                         uint32_t dataWords, uint32_t spareWords, FlashProgAPI* api, uint8_t busWidth,
                         uint32_t dieDevStart, uint32_t dieImageStart, uint32_t dieDevEnd, uint32_t dieImageEnd,
                         uint32_t devMaxAvailSize, uint32_t bbMarkOffset)
    : BadBlockMgr(numBlocks, numImageBlocks, pagesPerBlock, blkBadMax, dataWords, spareWords, api, busWidth,
                  dieDevStart, dieImageStart, dieDevEnd, dieImageEnd, devMaxAvailSize, bbMarkOffset) {
    for (const BootArea& row : findNumBootBlocks) {
        if (row.dataWords != dataWords || row.pagesPerBlock != pagesPerBlock) continue;
        // A device smaller than the boot area would be mapped past its end.
        if (numBlocks < row.blocks) break;
        m_BootAreaBlocks = row.blocks;
        m_BootReserveBlocks = row.reserve;
        break;
    }
    if (m_BootAreaBlocks == 0) {
        BB_RAISE(hosterror::kOutOfRange, "Device with these parameters is not found in table");
        return;
    }
    for (auto& map : m_pBootMap) {
        map.allocate(m_pFlashAPI, m_BootAreaBlocks, "boot map");
        for (uint32_t j = 0; j < m_BootAreaBlocks; ++j) map[j] = j;
    }
}

void PanBootArea::Initialize() {
    BadBlockMgr::Initialize();
    DeclareBootArea();
}

void PanBootArea::DeclareBootArea() {
    for (uint32_t b = DataBlocks(); b < m_NumBlocks; ++b)
        m_pFlashAPI->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, 0);
}

uint32_t PanBootArea::NumBlocksProgGet() {
    const uint32_t d = DataBlocks();
    return m_NumImageBlocks < d ? m_NumImageBlocks : d;
}

void PanBootArea::BlockNumTranslate(uint32_t logical, uint32_t* physical) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        physical[s] = logical < m_BootAreaBlocks ? m_pBootMap[s][logical] : 0xFFFFFFFFu;
}

bool PanBootArea::CheckAndMap(bool bootAreaOnly, uint32_t allowed, const char* format) {
    bool answer = BadBlockMgr::BadBlocksReadNotify();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t count = bootAreaOnly ? m_BootAreaBlocks - GoodBlocksIn(s, 0, m_BootAreaBlocks) : m_NumBBListed[s];
        if (count > allowed) {
            const std::string text =
                strprintf(format, static_cast<int>(SocketNumChange(static_cast<uint32_t>(s) + 1)), static_cast<int>(count));
            if (FailSocket(s, text.c_str())) answer = true;
            // Its reserve may not hold its bad blocks: it gets no block rather than ending
            // the job of the others with 40 while mapping.
            for (uint32_t j = 0; j < m_BootAreaBlocks; ++j) m_pBootMap[s][j] = 0xFFFFFFFFu;
            continue;
        }
        Map(s);
    }
    return answer;
}

void PanBootArea::Map(int s) {
    uint32_t* map = m_pBootMap[s].get();
    const BadBlkTable* list = m_pBBTable[s];
    const uint32_t n = m_NumBBListed[s];
    const uint32_t d = DataBlocks();
    for (uint32_t j = 0; j < m_BootAreaBlocks; ++j) map[j] = j;
    // The k-th listed bad block of the data part takes the (k + 1)-th good block from the
    // top of the boot area: counted down, passing the bad reserve blocks.
    for (uint32_t k = 0; k < n && list[k].m_BlockNum < d; ++k) {
        // Signed: a walk that runs below block 0 must not wrap into a block number.
        int64_t c = static_cast<int64_t>(m_BootAreaBlocks) - 1 - k;
        for (uint32_t i = n; i-- > 0;) {
            const uint32_t b = list[i].m_BlockNum;
            if (b < m_BootAreaBlocks && b >= c) --c;
        }
        if (c < static_cast<int64_t>(d)) {
            BB_RAISE(hosterror::kOutOfRange, "Too many bad blocks in Device");
            return;
        }
        map[list[k].m_BlockNum] = static_cast<uint32_t>(c);
    }
}
