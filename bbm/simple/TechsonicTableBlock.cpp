#include "bbm/simple/TechsonicTableBlock.h"

#include <cstring>
#include <string>

#include "lm/LM_Phapi.h"
#include "platform/byteorder.h"

const char* const TechsonicTableBlock::m_spec_func_offset = "device blocks offset";

namespace {
constexpr uint32_t kSignatureBytes = 13;
// The largest table fits the page: the fixed fields and one entry per listed bad block.
constexpr uint32_t kTableHeadBytes = 20;
}  // namespace

void TechsonicTableBlock::Initialize() {
    BadBlockMgr::Initialize();
    if (kTableHeadBytes + 2 * m_BlkBadMax > m_BytesPerPage) {
        const std::string msg = strprintf("Bad block table of %d entries exceeds the page of %d bytes",
                                          static_cast<int>(m_BlkBadMax), static_cast<int>(m_BytesPerPage));
        BB_RAISE(hosterror::kUnsupported, msg.c_str());
        return;
    }
    for (auto& page : m_pTablePage)
        if (!page) page.allocate(m_pFlashAPI, m_BytesPerPage, "bad block table page");
    m_DevBlockOffset = OptionOr(m_spec_func_offset, 0);
    // An offset of N - M or more leaves no room for the image and wraps the counts.
    if (m_DevBlockOffset >= m_NumBlocks - m_BlkBadMax) {
        const std::string msg = strprintf("Unexpected setting for %s", m_spec_func_offset);
        BB_RAISE(hosterror::kSetting, msg.c_str());
    }
}

uint32_t TechsonicTableBlock::NumBlocksReadGet() { return ImageBlocks(); }

void TechsonicTableBlock::BlockNumTranslate(uint32_t logical, uint32_t* physical) {
    if (HasTable() && logical == NumBlocksProgGet() - 1) {
        SkipTranslateAll(0, physical, 0, m_ShortDuts);
        return;
    }
    SkipTranslateAll(logical + m_DevBlockOffset + 1, physical, 0, m_ShortDuts);
}

void TechsonicTableBlock::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                                      ImagePageInfo& info) {
    const uint32_t count = NumBlocksProgGet();
    if (block >= count || page >= m_PagesPerBlock) {
        BB_RAISE(hosterror::kOutOfRange, nullptr);
        return;
    }
    if (HasTable() && block == count - 1) {
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_pTablePage[s].get();
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
}

bool TechsonicTableBlock::CheckAndBuildTables(const char* signature, uint32_t countBytes) {
    m_ShortDuts = 0;
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool endOperation = false;
    const uint32_t count = NumBlocksProgGet();
    // The highest skip position the layout uses: the last image block's (the table block
    // sits at position 0).
    if (count) endOperation = FailSocketsShortOfBlocks(HasTable() ? count - 1 : count + m_DevBlockOffset, 0, 0,
                                                       &m_ShortDuts);
    const uint32_t first = 16 + countBytes + 2;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* t = m_pTablePage[s].get();
        const uint32_t n = m_NumBBListed[s];
        std::memset(t, 0xFF, m_BytesPerPage);
        std::memcpy(t, signature, kSignatureBytes);
        t[13] = 0x00;
        if (countBytes == 1) t[16] = static_cast<uint8_t>(n + 1);
        else be::putLe16(t + 16, static_cast<uint16_t>(n + 1));
        t[16 + countBytes] = 0x00;
        t[17 + countBytes] = 0x00;
        for (uint32_t j = 0; j < n; ++j)
            be::putLe16(t + first + 2 * j, static_cast<uint16_t>(m_pBBTable[s][j].m_BlockNum));
    }
    return endOperation;
}
