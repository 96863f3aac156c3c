// The Techsonic table-block layouts: the first good block of each socket carries, on every
// page, a signature and the socket's bad-block list; the image follows one block up (plus
// "device blocks offset"), skipped around bad blocks. With a nonzero offset no table is
// written.
#pragma once
#include <cstdint>

#include "bbm/BBMgr_Skip.h"
#include "bbm/HeapArray.h"

class TechsonicTableBlock : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;

    static const char* const m_spec_func_offset;  // "device blocks offset"

    // The common Initialize, the four table pages, then the offset (N - M or more refused).
    void Initialize() override;
    // The table block (the last logical block, when there is a table) goes to each socket's
    // first good block; image block l to the skip translation of l + offset + 1.
    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override;
    uint32_t NumBlocksReadGet() override;
    // The table block's pages are each socket's table page; the others the image's.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& info) override;

protected:
    // D: the image blocks the layout has room for, N - offset - M.
    uint32_t Room() const { return m_NumBlocks - m_DevBlockOffset - m_BlkBadMax; }
    // The image blocks laid out: min(image, D).
    uint32_t ImageBlocks() const { return m_NumImageBlocks < Room() ? m_NumImageBlocks : Room(); }
    bool HasTable() const { return m_DevBlockOffset == 0; }
    // The common checks; then each socket whose layout needs more good blocks than it has is
    // failed (and has no block past the device end); then each socket's table page: the
    // signature, 00 FF FF, the count n + 1 in `countBytes` bytes low first, 00 00, the n
    // listed blocks as 16 bits low first, 0xFF to the page end.
    bool CheckAndBuildTables(const char* signature, uint32_t countBytes);

    uint32_t m_DevBlockOffset = 0;

private:
    bbm::HeapArray<uint8_t> m_pTablePage[MAX_SOCKET_NUM];
    uint8_t m_ShortDuts = 0;  // sockets failed at the last power-up for want of blocks
};
