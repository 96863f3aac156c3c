#include "bbm/simple/ZoneSkip1000.h"

#include <string>

#include "lm/LM_Phapi.h"

ZoneSkip1000::ZoneSkip1000(uint32_t numBlocks, uint32_t numImageBlocks, uint32_t pagesPerBlock, uint32_t blkBadMax,
                           uint32_t dataWords, uint32_t spareWords, FlashProgAPI* api, uint8_t busWidth,
                           uint32_t dieDevStart, uint32_t dieImageStart, uint32_t dieDevEnd, uint32_t dieImageEnd,
                           uint32_t devMaxAvailSize, uint32_t bbMarkOffset)
    : BadBlockMgr(numBlocks, numImageBlocks, pagesPerBlock, blkBadMax, dataWords, spareWords, api, busWidth,
                  dieDevStart, dieImageStart, dieDevEnd, dieImageEnd, devMaxAvailSize, bbMarkOffset),
      m_NumZones(static_cast<uint16_t>(numBlocks / kZoneBlocks)) {}

void ZoneSkip1000::Initialize() {
    if (m_NumZones == 0) {
        BB_RAISE(hosterror::kSetting, "Device does not contain the correct number of blocks for this method");
        return;
    }
    BadBlockMgr::Initialize();
}

uint32_t ZoneSkip1000::BlocksBelow(uint32_t reserve) const {
    const uint32_t room = m_NumBlocks - reserve;
    return m_NumImageBlocks < room ? m_NumImageBlocks : room;
}

void ZoneSkip1000::ZoneTranslate(uint32_t zone, uint32_t first, uint32_t* physical) {
    SkipTranslateAll(first, physical, zone * kZoneBlocks, m_ZoneFailed);
}

bool ZoneSkip1000::CheckZones(uint32_t limit) {
    m_ZoneFailed = 0;
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool endOperation = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        for (uint32_t z = 0; z < m_NumZones; ++z) {
            const uint32_t from = z * kZoneBlocks;
            const uint32_t bad = kZoneBlocks - GoodBlocksIn(s, from, from + kZoneBlocks);
            if (bad <= limit) continue;
            const std::string text = strprintf("Too many bad blocks in DUT%d (Zone %d: %d blks)", s + 1,
                                               static_cast<int>(z), static_cast<int>(bad));
            m_ZoneFailed = static_cast<uint8_t>(m_ZoneFailed | (1u << s));
            if (FailSocket(s, text.c_str())) endOperation = true;
            break;
        }
    }
    return endOperation;
}
