// What many schemes do the same way: the skip translation written out for every socket,
// failing one socket through the host, the check of layouts that need more good blocks
// than the common limit leaves, and the mark-offset option.
#include <string>

#include "bbm/BadBlockMgr.h"
#include "lm/LM_Phapi.h"
#include "platform/ose.h"

void BadBlockMgr::SkipTranslateAll(uint32_t logical, uint32_t* physical, uint32_t firstBlock, uint8_t noBlockDuts) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        physical[s] = SkipTranslate(s, logical, firstBlock);
        if (physical[s] >= m_NumBlocks && (noBlockDuts & (1u << s))) {
            physical[s] = 0xFFFFFFFFu;
        } else if (physical[s] >= m_NumBlocks) {
            BB_RAISE(hosterror::kOutOfRange, nullptr);
            return;
        }
    }
}

bool BadBlockMgr::FailSocket(int s, const char* text, uint32_t op, uint32_t addr, uint32_t expected) {
    if (text) m_pFlashAPI->Post2EvtLog(text);
    return m_pFlashAPI->SocketFailReport(op, static_cast<uint8_t>(1u << s), addr, expected) == 0;
}

uint32_t BadBlockMgr::GoodBlocksIn(int s, uint32_t from, uint32_t to) const {
    if (to <= from) return 0;
    uint32_t bad = 0;
    for (uint32_t i = 0; m_pBBTable[s] && i < m_NumBBListed[s]; ++i) {
        const uint32_t b = m_pBBTable[s][i].m_BlockNum;
        if (b >= from && b < to) ++bad;
    }
    return to - from - bad;
}

bool BadBlockMgr::FailSocketsShortOfBlocks(uint32_t lastLogical, uint32_t firstBlock, uint32_t tableBlocks,
                                           uint8_t* failed) {
    bool endOperation = false;
    if (failed) *failed = 0;
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    const uint16_t active = theLM_Phapi.ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t last = SkipTranslate(s, lastLogical, firstBlock);
        const bool fits = last < m_NumBlocks && GoodBlocksIn(s, last + 1, m_NumBlocks) >= tableBlocks;
        if (fits) continue;
        if (failed) *failed = static_cast<uint8_t>(*failed | (1u << s));
        // A socket already left out (failed by the common checks) is not reported twice.
        if (!(active & (1u << s))) continue;
        const std::string text =
            strprintf("To many bad blocks on Skt%d, need:%d blocks", static_cast<int>(SocketNumChange(s + 1)),
                      static_cast<int>(m_NumBBListed[s] + 1));
        if (FailSocket(s, text.c_str())) endOperation = true;
    }
    return endOperation;
}

uint32_t BadBlockMgr::MarkerOffsetOption(const BB_SCHEME_PARAMS* params, uint32_t offset2048) {
    FlashProgAPI* api = params ? params->m_pFlashAPI : nullptr;
    uint32_t v = 0;
    if (!api || !api->SFValueGet("Bad Block Marker Offset", &v) || v != 1) return 0;
    // Only the 2048-word page has a known alternative mark position.
    if (params->m_DataWordsPerPage == 2048) return offset2048;
    api->ExceptionThrow(hosterror::kSetting, static_cast<uint16_t>(__LINE__), __FILE__,
                        "Invalid setting for \"BB Marker Offset\"");
    return 0;
}

void BadBlockMgr::LeaveErasedPageOutWhileProgramming(uint32_t block, uint32_t page, uint8_t** data,
                                                     const uint8_t* erasedPage) {
    constexpr uint32_t kOperationProgram = 3;  // the host's operation code while it programs
    const uint32_t* op = m_pFlashAPI->OperationGet();
    if (!op || op[0] != kOperationProgram || !data[0]) return;
    for (uint32_t i = 0; i < m_BytesPerPage; ++i)
        if (data[0][i] != (erasedPage ? erasedPage[i] : 0xFF)) return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    dbgprintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(block), static_cast<int>(page));
}
