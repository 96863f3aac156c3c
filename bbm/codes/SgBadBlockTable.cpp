#include "bbm/codes/SgBadBlockTable.h"

#include <cstring>

#include "bbm/codes/Checksums.h"
#include "bbm/codes/TwoBitTable.h"
#include "include/ResultCodes.h"
#include "lm/LM_Phapi.h"
#include "platform/byteorder.h"

namespace bbm::codes {

namespace {

constexpr uint8_t kSignature[4] = {0x42, 0x42, 0x54, 0x00};
constexpr uint32_t kVersion = 0x200;
constexpr uint32_t kZeroedHeaderBytes = 31;

void RaiseThrough(FlashProgAPI* api, uint32_t code, uint16_t line, const char* text) {
    if (api) api->ExceptionThrow(code, line, __FILE__, text);
    else LM_Phapi::ExceptionThrow(code, line, __FILE__, text);
}

}  // namespace

uint32_t SgBadBlockTable::MarkOffsetFor(FlashProgAPI* api, uint32_t dataWords) {
    if (dataWords != kDataWords) RaiseThrough(api, hosterror::kSetting, __LINE__, "Not supported NAND GEOMETRY ");
    return kMarkOffset;
}

void SgBadBlockTable::Raise(uint32_t code, uint16_t line, const char* text) const {
    RaiseThrough(m_pApi, code, line, text);
}

void SgBadBlockTable::Setup(FlashProgAPI* api, uint32_t numBlocks, uint32_t dataBytes, uint32_t pageBytes) {
    m_pApi = api;
    m_NumBlocks = numBlocks;
    m_DataBytes = dataBytes;
    m_PageBytes = pageBytes;
    if (numBlocks > kMaxBlocks) {
        const std::string text = strprintf("The SG bad block table describes at most %u blocks", kMaxBlocks);
        Raise(hosterror::kUnsupported, __LINE__, text.c_str());
    }
}

void SgBadBlockTable::DeclareTableBlocks() const {
    m_pApi->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, MainBlock(), 1);
    m_pApi->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, MirrorBlock(), 1);
}

void SgBadBlockTable::TakeWorkSpace() {
    uint8_t* ws = nullptr;
    const uint32_t size = m_pApi->WorkSpaceGet(ws);
    if (!ws || static_cast<uint64_t>(size) < static_cast<uint64_t>(kWorkSpacePages) * m_PageBytes) {
        Raise(hosterror::kWorkSpace, __LINE__, "Work Space not large enough, check Database !!!");
        return;
    }
    m_pWorkSpace = ws;
    std::memset(m_ErasedPage.allocate(m_pApi, m_PageBytes, "SG BBT erased page"), 0xFF, m_PageBytes);
}

uint8_t* SgBadBlockTable::Page(int s, uint32_t copy, uint32_t page) const {
    return m_pWorkSpace + (static_cast<std::size_t>(s) * kCopies * kPagesPerCopy + copy * kPagesPerCopy + page) *
                              m_PageBytes;
}

void SgBadBlockTable::Reset() {
    if (!m_pWorkSpace) return;
    for (int s = 0; s < 4; ++s)
        for (uint32_t c = 0; c < kCopies; ++c) {
            uint8_t* copy = Page(s, c, 0);
            std::memset(copy, 0x00, kZeroedHeaderBytes);
            std::memset(copy + kZeroedHeaderBytes, 0xFF, kPagesPerCopy * m_PageBytes - kZeroedHeaderBytes);
        }
}

uint32_t SgBadBlockTable::Placement(uint32_t copy, const uint32_t* bad, uint32_t count) const {
    uint32_t goodAbove = 0;
    for (uint32_t b = m_NumBlocks; b-- > 0;) {
        bool listed = false;
        for (uint32_t i = 0; i < count && !listed; ++i) listed = bad[i] == b;
        if (listed) continue;
        if (goodAbove == copy) return b;
        ++goodAbove;
    }
    return 0xFFFFFFFFu;
}

void SgBadBlockTable::Build(int s, const uint32_t* bad, uint32_t count) {
    if (!m_pWorkSpace) return;
    for (uint32_t c = 0; c < kCopies; ++c) {
        uint8_t* header = Page(s, c, 0);
        std::memcpy(header, kSignature, sizeof kSignature);
        be::putLe32(header + 4, 0);
        be::putLe32(header + 8, c);
        be::putLe32(header + 12, kVersion);
        be::putLe32(header + 16, count);
    }
    uint8_t* mainBlocks = Page(s, 0, 1);
    uint8_t* mirrorBlocks = Page(s, 1, 1);
    for (uint32_t i = 0; i < count; ++i) {
        if (!BbtMarkBad(mainBlocks, m_DataBytes, bad[i])) continue;
        const uint32_t at = BbtByteOffset(bad[i]);
        mirrorBlocks[at] = mainBlocks[at];
    }
    for (uint32_t c = 0; c < kCopies; ++c)
        for (uint32_t p = 0; p < kPagesPerCopy; ++p) {
            uint8_t* page = Page(s, c, p);
            for (uint32_t m = 0; m < kChunks; ++m)
                be::putLe16(page + m_DataBytes + 2 * m, Ecc1ChunkWord(page + m * m_DataBytes / kChunks));
        }
}

bool SgBadBlockTable::PageData(uint32_t block, uint32_t page, uint8_t* windowPage, bool& perSocket,
                               uint8_t** out) const {
    if (!IsTableBlock(block)) return false;
    perSocket = page < kPagesPerCopy;
    if (perSocket) {
        const uint32_t copy = block == MainBlock() ? 0 : 1;
        for (int s = 0; s < 4; ++s) out[s] = Page(s, copy, page);
        return true;
    }
    uint8_t* p = windowPage ? windowPage : m_ErasedPage.get();
    for (int s = 0; s < 4; ++s) out[s] = p;
    return true;
}

}  // namespace bbm::codes
