// Blocks a scheme wants programmed and verified first, at physical blocks of its own choosing.
#include "nand/StdNand.h"

#include <cstring>

#include "lm/LM_Phapi.h"
#include "nand/StdNand_HostBuf.h"
#include "platform/ose.h"

void StdNand::ImageSectorWords(uint32_t sector, uint32_t* first, uint32_t* count) {
    // Sectors are uniform: the table gives the first and the last one only.
    uint64_t start = 0, size = 0, last = 0;
    uint32_t sectors = GetNumSectors();
    if (m_DevSectors) {
        const DEVSECTORS& t = *m_DevSectors;
        if (t.FirstBlockEnd >= t.FirstBlockStart) size = uint64_t{t.FirstBlockEnd} - t.FirstBlockStart + 1;
        start = t.FirstBlockStart;
        last = t.LastBlockEnd;
    } else if (const DEVSECTORGROUPS* g = GetDevSectorGroups()) {
        // The group holding the sector, past the sectors of the groups before it.
        uint64_t before = 0;
        for (; g->Count != 0 && g->Size != 0; ++g) {
            if (sector < before + g->Count) {
                start = uint64_t{g->Start} + (sector - before) * uint64_t{g->Size};
                size = g->Size;
                break;
            }
            before += g->Count;
        }
        if (size == 0 || start + size - 1 > 0xFFFFFFFFull)
            ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__,
                        strprintf("Sector #%u lies outside the device sector groups", static_cast<unsigned>(sector)).c_str());
        *first = static_cast<uint32_t>(start);
        *count = static_cast<uint32_t>(size);
        return;
    } else {
        size = uint64_t{m_PagesPerBlock} * m_WordsPerPage;
        if (sectors == 0) sectors = m_DevBlocks;
        last = sectors ? uint64_t{sectors} * size - 1 : 0;
    }
    uint64_t lo = start + uint64_t{sector} * size;
    uint64_t hi = lo + size - 1;
    if (size == 0 || sector >= sectors || hi > last || hi > 0xFFFFFFFFull)
        ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__,
                    strprintf("Sector #%u lies outside the device sector table", static_cast<unsigned>(sector)).c_str());
    *first = static_cast<uint32_t>(lo);
    *count = static_cast<uint32_t>(size);
}

int StdNand::PreProgVeriBlocks() {
    const int count = m_bb_mgr_p->GetNumBlocksPreProg();
    if (count <= 0) return 0;
    dbgprintf("STDNAND::PreProgVeriBlocks()\n");
    SwitchToDie(0, nullptr);
    CELow();
    const uint32_t blockBytes = m_PagesPerBlock * m_BytesPerPage;
    HostBuf buf(m_FlashApi, blockBytes);
    // Without the flags a block taken from the normal pass could never be given back.
    if (!buf || !m_pPreProgBuf || static_cast<uint32_t>(count) > m_PreProgFlagCount)
        ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "No Enough Memory!");

    int result = 0;
    for (uint32_t i = 0; i < static_cast<uint32_t>(count) && result == 0; ++i) {
        uint32_t phys[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        uint32_t j = static_cast<uint32_t>(m_bb_mgr_p->GetPreProgBlock(i, phys));
        if (j < m_ImageBlocks) {
            // A flag taken by an earlier attempt that failed still stands for the host's.
            if (!m_pPreProgBuf[i] && m_FlashApi->BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, j) == 0) continue;
            uint32_t first = 0, words = 0;
            ImageSectorWords(j, &first, &words);
            uint64_t byteAddr;
            if (m_DataWidth % 8 != 0) {
                dbgprintf("STDNAND::PreProgVeriBlocks() (m_DataWidth %% 0x08) != 0x00, maybe cause problem\n");
                byteAddr = uint64_t{first} * m_DataWidth / 8;
            } else {
                byteAddr = uint64_t{first} * (m_DataWidth / 8);
            }
            if (byteAddr > 0xFFFFFFFFull)
                ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__,
                            strprintf("Sector #%u lies outside the device sector table", static_cast<unsigned>(j)).c_str());
            uint8_t* dst = buf.get();
            uint32_t got = m_FlashApi->ImageBufGet(static_cast<uint32_t>(byteAddr), &dst, blockBytes);
            if (got < blockBytes) ExcErrorMsg(hosterror::kUnsupported, __LINE__, __FILE__, "ImageBufGet Failed");
            if (dst && dst != buf.get()) std::memcpy(buf.get(), dst, blockBytes);
            m_FlashApi->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, j, 0);
            m_pPreProgBuf[i] = 1;
        } else {
            j = m_DevBlocks - 1;
            std::memset(buf.get(), 0xFF, blockBytes);
        }
        if (m_ProgApi->SysEvtChk()) {
            result = opresult::kStopped;
            break;
        }
        ImagePageInfo window;
        window.beg_data_p = buf.get();
        window.end_data_p = buf.get() + blockBytes - 1;
        window.beg_addr = j * blockBytes;
        window.beg_addr_hi = 0;
        window.beg_addr64 = ~0ull;
        window.first_blk = j;
        window.num_blks = 1;
        // No logical block: the scheme's physical blocks stay, only the dies are worked out.
        uint32_t dieBlocks[4], dies[4];
        BlockNumTranslate(0xFFFFFFFFu, phys, dieBlocks, dies);
        DutsLeftOut<StdNand> noBlock(*this, LeaveOutNoBlockSockets(phys));
        SetChipECC(QueryExpOnChipECCState(static_cast<int>(j)));
        for (uint32_t d = 0; d < NumDies() && result == 0; ++d) {
            if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
            if (ProgramBlock_Std(window, j, dieBlocks))
                result = opresult::kProgramFailed;
            else if (VerifyBlock_Std(window, j, dieBlocks))
                result = opresult::kVerifyFailed;
        }
    }
    buf.reset();
    if (result) return result;
    if (int r = ProgStatusCheck()) return r;
    SwitchToDie(0, nullptr);
    if (ResetDevice()) return opresult::kProgramFailed;
    CELow();
    return 0;
}

int StdNand::PreProgVeriBlocksFlagRestore() {
    if (!m_bb_mgr_p || !m_pPreProgBuf) return 0;
    const int count = m_bb_mgr_p->GetNumBlocksPreProg();
    for (uint32_t i = 0; count > 0 && i < static_cast<uint32_t>(count) && i < m_PreProgFlagCount; ++i) {
        uint32_t phys[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        uint32_t j = static_cast<uint32_t>(m_bb_mgr_p->GetPreProgBlock(i, phys));
        if (j < m_ImageBlocks && m_pPreProgBuf[i]) {
            m_FlashApi->BlockAttrSet(FlashProgAPI::BLOCK_ATTR_PROGRAM, j, 1);
            m_pPreProgBuf[i] = 0;
        }
    }
    return 0;
}
