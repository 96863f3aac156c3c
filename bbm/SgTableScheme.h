// What the schemes writing the SG bad-block table (bbm/codes/SgBadBlockTable.h) share, as a
// scheme base that is no scheme of its own and writes no destructor line: pages of 2048 data
// words only (the marks read at spare byte 48), the whole device walked, pages 0 and 1 of
// the two top logical blocks from each socket's table, the table reset at every power-up
// and each socket's copies placed on its two highest good blocks.
#pragma once
#include <cstdint>

#include "bbm/BBMgr_Skip.h"
#include "bbm/codes/SgBadBlockTable.h"

class SgTableScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;

    uint32_t NumBlocksProgGet() override { return m_NumBlocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& info) override;
    void NewDevicesNotify() override;
    ~SgTableScheme() override = default;

protected:
    // The mark offset of the construction; a page size the table does not fit is refused
    // before the scheme takes memory.
    static uint32_t MarkOffset(const BB_SCHEME_PARAMS* p) {
        return p ? bbm::codes::SgBadBlockTable::MarkOffsetFor(p->m_pFlashAPI, p->m_DataWordsPerPage) : 0;
    }
    // Socket s's two copies: their blocks in its map (entries N - 1 and N - 2) and their
    // pages built from its bad-block list.
    void PlaceTables(int s, uint32_t* map);

    bbm::codes::SgBadBlockTable m_Table;
};
