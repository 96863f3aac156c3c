// Scheme base: construction, placement, the default page lookup, the skip translation and
// the table copy routines.
#include "bbm/BadBlockMgr.h"

#include <cstring>

#include "lm/LM_Phapi.h"
#include "platform/ose.h"

// Derives a scheme's page and block geometry, finds page bytes in the host's window and steps
// logical blocks past the listed bad ones. Byte sizes come from the word counts and the bus width,
// and the lookup and the copy defaults build on them. The skip translation reads the per-socket
// lists, so Initialize must have allocated them and the power-up reports filled them first; with
// an empty list a logical block translates to itself. The object and its lists have different
// owners: the aligned pool holds the object, the module heap the lists.
BadBlockMgr::BadBlockMgr(uint32_t numBlocks, uint32_t numImageBlocks, uint32_t pagesPerBlock, uint32_t blkBadMax,
                         uint32_t dataWords, uint32_t spareWords, FlashProgAPI* api, uint8_t busWidth,
                         uint32_t dieDevStart, uint32_t dieImageStart, uint32_t dieDevEnd, uint32_t dieImageEnd,
                         uint32_t devMaxAvailSize, uint32_t bbMarkOffset)
    : m_NumBlocks(numBlocks), m_NumImageBlocks(numImageBlocks), m_DieDevStart(dieDevStart),
      m_DieImageStart(dieImageStart), m_DevMaxAvailSize(devMaxAvailSize), m_DieDevEnd(dieDevEnd),
      m_DieImageEnd(dieImageEnd), m_PagesPerBlock(pagesPerBlock), m_DataWordsPerPage(dataWords),
      m_DataWordsPerPage2(dataWords), m_SpareWordsPerPage(spareWords), m_WordsPerPage(dataWords + spareWords),
      m_DataBytesPerPage(dataWords * busWidth / 8), m_SpareBytesPerPage(spareWords * busWidth / 8),
      m_BytesPerPage(busWidth / 8 * (dataWords + spareWords)), m_BytesPerPage2(m_BytesPerPage),
      m_BytesPerWord(busWidth / 8), m_BusWidth(busWidth), m_BlkBadMax(blkBadMax), m_pFlashAPI(api),
      m_BBMarkOffset(bbMarkOffset) {}

void* BadBlockMgr::operator new(std::size_t size, ALIGNED_BUF_E) {
    return LM_Phapi::AlignedBufGet(static_cast<uint32_t>(size));
}

// Runs only when a constructor throws after the tagged operator new; a normal release goes through
// DeleteObj.
void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E) {
    if (p) LM_Phapi::AlignedBufFree(p);
}

// The destructor is called by hand because the plain operator delete does nothing: a delete
// expression would destroy the scheme but keep its pool buffer. The virtual call runs the derived
// destructor first.
void BadBlockMgr::DeleteObj(BadBlockMgr* mgr) {
    if (!mgr) return;
    mgr->~BadBlockMgr();
    LM_Phapi::AlignedBufFree(mgr);
}

BadBlockMgr::~BadBlockMgr() {
    dbgprintf("BadBlockMgr: dtor\n");
    for (auto& t : m_pBBTable) {
        if (t) ose::heap_free(t);
        t = nullptr;
    }
    if (m_pBBTableOut) ose::heap_free(m_pBBTableOut);
    m_pBBTableOut = nullptr;
    // The host services must not keep a pointer to a scheme that is gone.
    if (LM_Phapi::m_BBMgr_p == this) LM_Phapi::m_BBMgr_p = nullptr;
}

void BadBlockMgr::BBThrow(uint32_t code, uint16_t line, const char* file, const char* msg) const {
    if (m_pFlashAPI) m_pFlashAPI->ExceptionThrow(code, line, file, msg);
    else LM_Phapi::ExceptionThrow(code, line, file, msg);
}

// A missing host and an unknown option both give the default; a known option set to 0 gives 0.
uint32_t BadBlockMgr::OptionOr(const char* name, uint32_t dflt) const {
    uint32_t v = 0;
    if (m_pFlashAPI && m_pFlashAPI->SFValueGet(name, &v)) return v;
    return dflt;
}

// --- words and page data ---

uint32_t BadBlockMgr::NumWordsProgPerPageGet(uint32_t, uint32_t) {
    return m_DataWordsPerPage + (m_ProgSpare ? m_SpareWordsPerPage : 0);
}

// Goes through the virtual program count, so a scheme that overrides only that one reads the same
// words it programs.
uint32_t BadBlockMgr::NumWordsReadPerPageGet(uint32_t block, uint32_t page) {
    return NumWordsProgPerPageGet(block, page);
}

void BadBlockMgr::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data,
                              ImagePageInfo& info) {
    mode = DATA_MODE_COMMON;
    uint8_t* p = WindowPage(block, page, info);
    // data[] is left untouched here, so a caller that may get control back must preset its
    // pointers.
    if (!p) { BB_RAISE(hosterror::kOutOfRange, nullptr); return; }
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = p;
}

uint8_t* BadBlockMgr::WindowPage(uint32_t block, uint32_t page, const ImagePageInfo& info) {
    // Widened before multiplying, so large devices do not wrap. With 64 pages of 2112 bytes, block
    // 1 page 2 starts at 66 * 2112 = 139392; in a window beginning at 135168 that is offset 4224.
    const uint64_t off = (static_cast<uint64_t>(block) * m_PagesPerBlock + page) * m_BytesPerPage;
    const uint64_t size = static_cast<uint64_t>(m_NumImageBlocks) * m_PagesPerBlock * m_BytesPerPage;
    if (off >= size) return nullptr;
    // The two counts are virtual and may differ, and this lookup serves both directions, so being
    // below either one is enough.
    if (!(block < NumBlocksProgGet() || block < NumBlocksReadGet())) return nullptr;
    // Without this bound, page 64 of block 0 would pass as page 0 of block 1 on a device with 64
    // pages per block.
    if (page >= m_PagesPerBlock) return nullptr;
    if (!info.beg_data_p || !info.end_data_p || info.end_data_p < info.beg_data_p) return nullptr;
    // Offset of the page inside the window. A page before the window's first byte wraps
    // to a huge offset here, so the one bound below catches both ends.
    const uint32_t rel = static_cast<uint32_t>(off) - info.beg_addr;
    // end_data_p points at the last valid byte, not past it, hence the + 1.
    const uint64_t windowBytes = static_cast<uint64_t>(info.end_data_p - info.beg_data_p) + 1;
    if (static_cast<uint64_t>(rel) + m_BytesPerPage > windowBytes) return nullptr;
    return info.beg_data_p + rel;
}

void BadBlockMgr::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& info) {
    DATA_MODE_E mode;
    uint8_t* ptrs[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    // The qualified call bypasses a scheme's PageDataGet override. The null presets make data null
    // when the lookup fails.
    BadBlockMgr::PageDataGet(block, page, mode, ptrs, info);
    data = ptrs[0];
}

// --- skip translation ---

bool BadBlockMgr::IsListedBad(int s, uint32_t block) const {
    if (s < 0 || s >= MAX_SOCKET_NUM || !m_pBBTable[s]) return false;
    for (uint32_t i = 0; i < m_NumBBListed[s]; ++i)
        if (m_pBBTable[s][i].m_BlockNum == block) return true;
    return false;
}

// Each pass counts the listed blocks in the newly covered range and moves the result on by that
// count, until a pass finds none. With blocks 2 and 3 bad, logical 2 goes to 3, then to 4, where
// it stays. The list need not be sorted, but a block listed twice would be skipped twice.
uint32_t BadBlockMgr::SkipTranslate(int s, uint32_t logical, uint32_t firstBlock) const {
    // 64-bit so that a translation near the top of the range cannot wrap back to block 0.
    uint64_t x = logical;
    uint64_t lo = firstBlock;
    const BadBlkTable* list = (s >= 0 && s < MAX_SOCKET_NUM) ? m_pBBTable[s] : nullptr;
    const uint32_t n = list ? m_NumBBListed[s] : 0;
    for (;;) {
        uint32_t count = 0;
        for (uint32_t i = 0; i < n; ++i) {
            uint64_t b = list[i].m_BlockNum;
            if (b >= lo && b <= x) ++count;
        }
        if (count == 0) break;
        // Starting past the old result keeps a block from being counted again in a later pass,
        // which also guarantees that the loop ends.
        lo = x + 1;
        x += count;
    }
    return x > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(x);
}

void BadBlockMgr::BlockNumTranslate_Skip(uint32_t logical, uint32_t* physical, uint32_t firstBlock) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t x = SkipTranslate(s, logical, firstBlock);
        physical[s] = x;
        // The entry is stored before the test, so an inactive DUT may keep a block past the device
        // end without raising.
        if (x >= m_NumBlocks && (ActiveDUTMaskGet() & (1u << s))) { BB_RAISE(hosterror::kOutOfRange, nullptr); return; }
    }
}

// --- copy routines ---

void BadBlockMgr::BBMgr_SwapEndian(uint8_t* src, uint32_t length, uint8_t* dst, uint8_t bits) {
    // A null dst means swapping in place; the loops below read a whole word before writing it, so
    // that works.
    if (!dst) dst = src;
    if (!src) { BB_RAISE(hosterror::kSetting, "wrong parameters 1\n"); return; }
    if (bits == 0) bits = static_cast<uint8_t>(m_BytesPerWord * 8);
    // Zero stands for a full page, spare included, just as zero bits stands for the bus width.
    if (length == 0) length = m_BytesPerPage;
    switch (bits) {
    case 8:
        if (dst != src) std::memmove(dst, src, length);
        return;
    case 16:
        if (length % 2) { BB_RAISE(hosterror::kSetting, "wrong parameters A\n"); return; }
        for (uint32_t i = 0; i < length; i += 2) {
            uint8_t a = src[i], b = src[i + 1];
            dst[i] = b;
            dst[i + 1] = a;
        }
        return;
    case 32:
        if (length % 4) { BB_RAISE(hosterror::kSetting, "wrong parameters A\n"); return; }
        // Bytes 01 02 03 04 become 04 03 02 01.
        for (uint32_t i = 0; i < length; i += 4) {
            uint8_t a = src[i], b = src[i + 1], c = src[i + 2], d = src[i + 3];
            dst[i] = d;
            dst[i + 1] = c;
            dst[i + 2] = b;
            dst[i + 3] = a;
        }
        return;
    default:
        BB_RAISE(hosterror::kSetting, "wrong parameters 2\n");
    }
}

// count is in words, and src holds two bytes per word at either width.
void BadBlockMgr::BBTable_Flexmemcpy(uint8_t* dst, uint8_t* src, uint32_t count, uint8_t bits) {
    if (bits == 0) bits = static_cast<uint8_t>(m_BytesPerWord * 8);
    if (count == 0) count = m_DataWordsPerPage + m_SpareWordsPerPage;
    if (bits == 16) {
        std::memmove(dst, src, static_cast<std::size_t>(count) * 2);
    } else if (bits == 8) {
        // Keeps the second byte of each pair: 12 34 56 78 becomes 34 78. The write index stays
        // behind the read index, so dst may equal src.
        for (uint32_t i = 0; i < count; ++i) dst[i] = src[2 * i + 1];
    } else {
        BB_RAISE(hosterror::kSetting, "BBTable_Flexmemcpy Error\n");
    }
}
