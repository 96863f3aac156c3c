// Program: the first-pass steps, the choice of path, the block loops and page sequences of
// the standard and state-machine paths, free-page skipping, the per-page socket choice and
// the pipelined collection of each page's program status.
#include <cstring>

#include "lm/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/StdNand.h"
#include "nand/StdNand_HostBuf.h"
#include "nand/StdNand_Walk.h"
#include "platform/bus.h"
#include "platform/ose.h"

namespace {
constexpr uchar kCmdStatus = 0x70;
constexpr uchar kCmdProgram = 0x80;
constexpr uchar kCmdProgConfirm = 0x10;
constexpr uint32_t kReadStatusEachPage = 1u << 12;   // ReadOptions: status right after each page
constexpr uint32_t kMarkSchemeId = 0x58;              // the scheme that marks every page of a bad block

// Highest block whose free pages were worked out; module-wide, as loaded.
uint32_t s_FreePagesMark = 0;

}  // namespace

int StdNand::Program(ImagePageInfo& info) {
    if (!ReadyForOperations()) return opresult::kProgramFailed;
    SwitchToDie(0, nullptr);
    if (m_bFirstProgPass && m_GetBlocksToMarkBadResult == 0) WriteNewBadBlocks();
    if (ResetDevice()) return opresult::kProgramFailed;
    CELow();
    if (m_bFirstProgPass) {
        int r = ProgramFirstPassSteps();
        if (r) return r;
    }

    int result;
    if (StandardPathOnly())
        result = Program_Std(info);
    else if (IsSupported(AlgorithmTypes::ALG_SUPPORT_HL, nullptr) && info.src_mode == 4)
        result = PV_HL(info, AlgorithmTypes::PROGRAM);
    else
        result = Program_SM(info);

    if (result == 0 && m_pOTPInfo) result = ProgramOTP(info);
    if (result == 0 && ResetDevice()) result = opresult::kProgramFailed;
    m_bFirstProgPass = false;
    return result;
}

void StdNand::ResetModuleWideProgramState() { s_FreePagesMark = 0; }

void StdNand::ResetProgramPassState() {
    m_bFirstProgPass = true;
    // A pass completed before this power-up says nothing of these devices' marks.
    m_bProgPassCompleted = false;
    m_ProgPending = PendingProgram{};
    m_VerifyPending = PendingCompare{};
    for (auto& b : m_BlockBudget) b = 0xFFFFFFFFu;
}

int StdNand::ProgramFirstPassSteps() {
    uint32_t fill = 0;
    if (!m_FlashApi->SFValueGet("Fill bad block with zero", &fill)) fill = 0;
    if (m_bb_mgr_p->FillBadBlocksWithZeros() == 1) fill = 1;
    if (fill == 1) FillBadBlock();
    // The marking belongs to the scheme actually built, not to the option read again.
    if (m_BBSchemeID == kMarkSchemeId) MarkBadBlock();
    return PreProgVeriBlocks();
}

int StdNand::Program_Std(ImagePageInfo& info) {
    const uint32_t first = info.first_blk;
    dbgprintf("StdNand::Program() blk %d to %d\n", static_cast<int>(first),
              static_cast<int>(first + info.num_blks - 1));
    uint32_t end = first + info.num_blks;
    const uint32_t n = m_bb_mgr_p->NumBlocksProgGet();
    if (end > n) end = n;

    m_ProgPending = PendingProgram{};
    int result = ResetDevice() ? opresult::kProgramFailed : 0;
    CELow();
    m_bProgPassCompleted = false;

    if (result == 0)
        result = WalkBlocks(
            first, end, m_BlockAttrOffset, opresult::kProgramFailed,
            [&](uint32_t b) { SetChipECC(QueryExpOnChipECCState(static_cast<int>(b))); },
            [&](uint32_t b, uint32_t* dieBlocks) { return ProgramBlock_Std(info, b, dieBlocks) != 0; });
    if (result == 0) result = ProgStatusCheck();
    if (ResetDevice()) result = opresult::kProgramFailed;
    if (result == 0) m_bProgPassCompleted = true;
    return result;
}

int StdNand::Program_SM(ImagePageInfo& info) {
    const uint32_t first = info.first_blk;
    uint32_t end = first + info.num_blks;
    const uint32_t n = m_bb_mgr_p->NumBlocksProgGet();
    if (end > n) end = n;
    dbgprintf("StdNand::Program_SM() blk %d to %d\n", static_cast<int>(first), static_cast<int>(end - 1));
    if (first >= end) return 0;

    NANDHardwareAPI* hw = m_nandapi_p;
    m_ProgPending = PendingProgram{};
    int result = ResetDevice() ? opresult::kProgramFailed : 0;
    CELow();
    if (result == 0 && m_ProgApi->SysEvtChk()) result = opresult::kStopped;
    bus::read16(hw->GangData());
    hw->SM_Clear();
    hw->SM_SetInterleavedVerify(m_bVerifyAfterProg);
    bus::write16(m_GangCmpMask, m_DataWidth == 8 ? 0xFF00 : 0);

    if (result == 0)
        result = WalkBlocks(
            first, end, 0, opresult::kProgramFailed,
            [&](uint32_t b) {
                hw->SM_ResetSwitchMask();
                SetChipECC(QueryExpOnChipECCState(static_cast<int>(b)));
            },
            [&](uint32_t b, uint32_t* dieBlocks) { return ProgramBlock_SM(info, b, dieBlocks) != 0; });
    hw->SM_ResetSwitchMask();
    if (result == 0) result = ProgStatusCheck();
    if (ResetDevice()) result = opresult::kProgramFailed;
    return result;
}

uchar StdNand::CheckDutlife(BadBlockMgr::DATA_MODE_E mode, uchar** data) {
    if (mode == BadBlockMgr::DATA_MODE_COMMON) return data[0] ? 0xFF : 0;
    uchar nulls = 0;
    for (int i = 0; i < 4; ++i)
        if (!data[i]) nulls = static_cast<uchar>(nulls | (1u << i));
    if (nulls == 0xF) return 0;
    if (nulls == 0) return 0xFF;
    const uint16_t active = ::ActiveDUTMaskGet();
    const uchar m = static_cast<uchar>(active & ~nulls);
    return m == active ? 0xFF : m;
}

StdNand::SchemePage StdNand::GetSchemePage(ImagePageInfo& info, uint32_t block, uint32_t page, uchar noBlockDuts) {
    SchemePage pg;
    pg.words = m_bb_mgr_p->NumWordsProgPerPageGet(block, page);
    m_bb_mgr_p->PageDataGet(block, page, pg.mode, pg.data, info);
    pg.duts = PageDuts(pg.mode, pg.data, noBlockDuts);
    return pg;
}

bool StdNand::StandardPathOnly() {
    return (m_DevParms->AlgOptions & devflags::kAlgStdPathOnly) || !m_nandapi_p->SpeedUpInstalled();
}

uchar StdNand::PageDuts(BadBlockMgr::DATA_MODE_E mode, uchar** data, uchar noBlockDuts) {
    uchar m = static_cast<uchar>(CheckDutlife(mode, data) & 0xF);
    if (m == 0 || noBlockDuts == 0) return m;
    // A socket without a block for this logical block takes no part in it.
    const uchar active = static_cast<uchar>(::ActiveDUTMaskGet() & 0xF);
    if (m == 0xF) m = active;
    m = static_cast<uchar>(m & ~noBlockDuts);
    if (m == 0) return 0;
    return m == active ? 0xF : m;
}

void StdNand::CheckBlockFreePages(ImagePageInfo& info, uint32_t block) {
    // A block of several dies comes here once per die: work it out once.
    if (block < s_FreePagesMark) {
        ++s_FreePagesMark;
        return;
    }
    s_FreePagesMark = block;
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) return;
    if (block >= m_ImageBlocks || !m_pPageFreeStatus || !m_pBlockLastFreeSpaceBgnPage) return;

    const uint32_t bytesPerWord = m_DataWidth / 8;
    auto isFree = [&](uint32_t p) {
        uint32_t bit = block * m_PagesPerBlock + p;
        return ((m_pPageFreeStatus[bit >> 3] >> (bit & 7)) & 1) != 0;
    };
    for (uint32_t p = 0; p < m_PagesPerBlock; ++p) {
        uint32_t words = m_bb_mgr_p->NumWordsProgPerPageGet(block, p);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uchar* data[4] = {nullptr, nullptr, nullptr, nullptr};
        m_bb_mgr_p->PageDataGet(block, p, mode, data, info);
        if (mode != BadBlockMgr::DATA_MODE_COMMON || !data[0]) continue;
        const uint32_t bytes = words * bytesPerWord;
        bool erased = true;
        for (uint32_t i = 0; i < bytes && erased; ++i) erased = data[0][i] == 0xFF;
        if (!erased) continue;
        uint32_t bit = block * m_PagesPerBlock + p;
        m_pPageFreeStatus[bit >> 3] = static_cast<uchar>(m_pPageFreeStatus[bit >> 3] | (1u << (bit & 7)));
    }
    if (m_bSkipLastFreeSpace)
        for (uint32_t p = m_PagesPerBlock; p-- > 0;) {
            if (!isFree(p)) break;
            m_pBlockLastFreeSpaceBgnPage[block] = static_cast<ushort>(p);
        }
}

void StdNand::GenerateDevAddr(const uint32_t* dieBlocks, uint32_t page, uint32_t* cycles) {
    uint32_t row[4];
    for (int i = 0; i < 4; ++i)
        row[i] = IsNoBlock(dieBlocks[i]) ? 0 : dieBlocks[i] * m_PagesPerBlock + (page & 0xFFFF);
    auto rowByte = [&](int k) {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= ((row[i] >> (8 * k)) & 0xFF) << (8 * i);
        return w;
    };
    if (m_AleStyle <= 1) {
        cycles[0] = 0;
        cycles[1] = rowByte(0);
        cycles[2] = rowByte(1);
        cycles[3] = rowByte(2);
        cycles[4] = 0;
    } else {
        cycles[0] = 0;
        cycles[1] = 0;
        cycles[2] = rowByte(0);
        cycles[3] = rowByte(1);
        cycles[4] = rowByte(2);
    }
}

void StdNand::CheckPageBBMark(uint32_t words, uchar** data, BadBlockMgr::DATA_MODE_E mode, uint32_t block,
                              uint32_t page) {
    if (!m_bCheckBBMarkInDataFile || m_bProgPassCompleted) return;
    const int b = static_cast<int>(block);
    const int n = GetBBMarkPages(b);
    for (int j = 0; j < n; ++j) {
        if (static_cast<uint32_t>(GetRealBBMarkPage(b, j)) != page) continue;
        ushort* marks = nullptr;
        if (m_bb_mgr_p->HasSpecialBBmark()) marks = m_bb_mgr_p->GetSpecialBBmark();
        else if (SmallPage16()) marks = default_BBmark_16bitsmallpage;
        CheckImageBadBlkmark(words, data, mode, block, page, marks);
        return;
    }
}

void StdNand::PageDataWrite(BadBlockMgr::DATA_MODE_E mode, uchar** data, uint32_t words) {
    if (mode == BadBlockMgr::DATA_MODE_COMMON) PageProgramGang(data[0], words);
    else PageProgramSet(data, words);
}

int StdNand::ProgramBlock_Std(ImagePageInfo& info, uint32_t block, uint32_t* dieBlocks) {
    CheckBlockFreePages(info, block);
    const uchar noBlock = NoBlockDutMask(dieBlocks);
    int result = 0;
    for (uint32_t p = 0; p < m_PagesPerBlock && result == 0; ++p) {
        if (SkipPageAsFree(block, p)) continue;
        SchemePage pg = GetSchemePage(info, block, p, noBlock);
        if (pg.duts == 0) continue;
        CheckPageBBMark(pg.words, pg.data, pg.mode, block, p);

        // The page before, with the sockets it was written on.
        result = GetProgResult(block, dieBlocks, p);
        if (result) break;

        PageDutsScope<StdNand> scope(*this, pg.duts);
        if (BlkAddSet(kCmdProgram, false, block, dieBlocks, p, m_DevParms->ProgTimeout, false))
            return opresult::kSetupFailed;
        PageDataWrite(pg.mode, pg.data, pg.words);
        SendCommand(kCmdProgConfirm);
        m_ProgPending = {true, false, block, p};
        if (m_DevParms->ReadOptions & kReadStatusEachPage) result = GetProgResult(block, dieBlocks, p);
    }
    return result;
}

int StdNand::ProgramBlock_SM(ImagePageInfo& info, uint32_t block, uint32_t* dieBlocks) {
    NANDHardwareAPI* hw = m_nandapi_p;
    const uint32_t bytesPerWord = m_DataWidth / 8;
    hw->SM_SetSwitchMask(2, 1);
    CheckBlockFreePages(info, block);
    const uchar noBlock = NoBlockDutMask(dieBlocks);
    bool second = false;
    int result = 0;
    for (uint32_t p = 0; p < m_PagesPerBlock && result == 0; ++p) {
        if (SkipPageAsFree(block, p)) continue;
        SchemePage pg = GetSchemePage(info, block, p, noBlock);
        if (pg.duts == 0) continue;
        CheckPageBBMark(pg.words, pg.data, pg.mode, block, p);

        uint32_t cycles[5];
        GenerateDevAddr(dieBlocks, p, cycles);
        hw->SM_SetNandAddr(cycles, second);
        const bool common = pg.mode == BadBlockMgr::DATA_MODE_COMMON;
        // Loaded while the page before is still being programmed.
        if (common) hw->CopyData2BRAM(pg.data[0], second, pg.words * bytesPerWord);

        result = GetProgResult(block, dieBlocks, p);
        if (result) break;

        PageDutsScope<StdNand> scope(*this, pg.duts);
        if (common) {
            hw->SM_DataWriteBuff8(pg.words, second);
            m_ProgPending = {true, true, block, p};
        } else {
            hw->SM_ResetSwitchMask();
            if (BlkAddSet(kCmdProgram, false, block, dieBlocks, p, m_DevParms->ProgTimeout, false) == 0) {
                PageProgramSet(pg.data, pg.words);
                SendCommand(kCmdProgConfirm);
                BusyWait(static_cast<int>(m_DevParms->ProgTimeout), AlgorithmTypes::PROGRAM,
                         static_cast<int>(DeviceAddrCompute(block, p)), false);
                // Written through the gang port: its status is read there, now.
                m_ProgPending = {true, false, block, p};
                result = ProgStatusCompare();
            }
            hw->SM_SetSwitchMask(2, 1);
        }
        second = !second;
    }
    if (result == 0) result = GetProgResult(block, dieBlocks, m_PagesPerBlock);
    hw->SM_ResetSwitchMask();
    return result;
}

// A socket passes when its ready bit and bit 7 are set and bit 0 is clear.
void StdNand::StatusCompareSetup() {
    const ushort ready = m_ReadyBitMask;
    bus::write16(m_GangCmp, static_cast<uint16_t>(ready | 0x80));
    bus::write16(m_GangCmpMask, static_cast<uint16_t>(~(ready | 0x81)));
}

int StdNand::ProgStatusCompare() {
    StatusCompareSetup();
    if (m_uSdelayBusyPoll) Spin(m_uSdelayBusyPoll * 10);
    SendCommand(kCmdStatus);
    uint16_t flags = 0;
    const uint32_t polls = m_DevParms->ProgTimeout;
    for (uint32_t i = 0; i < polls; ++i) {
        flags = static_cast<uint16_t>(bus::read16(m_nandapi_p->GangData()) & 0xFF);
        if (flags == 0) break;
        if (m_DevParms->AlgOptions & devflags::kAlgReadIdTwice) SendCommand(kCmdStatus);
        Spin(10);
    }
    const PendingProgram pending = m_ProgPending;
    m_ProgPending = PendingProgram{};
    // Nothing pending: every page's status has been read and reported already.
    if (flags == 0 || !pending.valid) return 0;
    dbgprintf("Program fail, log_blk %d, page %d\n", static_cast<int>(pending.block), static_cast<int>(pending.page));
    int answer = MisCompare(AlgorithmTypes::PROGRAM, static_cast<uchar>(flags & 0xFF),
                            DeviceAddrCompute(pending.block, pending.page), bus::read16(m_GangCmp));
    return answer == 0 ? opresult::kProgramFailed : 0;
}

int StdNand::GetProgResult(uint32_t, uint32_t*, uint32_t) {
    if (!m_ProgPending.valid) return 0;
    if (!m_ProgPending.stateMachine) return ProgStatusCompare();
    // The state machine's result holds the failing sockets of its last page (compare register).
    const PendingProgram pending = m_ProgPending;
    m_ProgPending = PendingProgram{};
    // The same compare set-up as the standard path: a failure reports its status value.
    StatusCompareSetup();
    const uint8_t flags = m_nandapi_p->SM_ProgData_GetResult();
    if (flags == 0) return 0;
    dbgprintf("Program fail, log_blk %d, page %d\n", static_cast<int>(pending.block), static_cast<int>(pending.page));
    int answer = MisCompare(AlgorithmTypes::PROGRAM, static_cast<uchar>(flags & 0xFF),
                            DeviceAddrCompute(pending.block, pending.page), bus::read16(m_GangCmp));
    return answer == 0 ? opresult::kProgramFailed : 0;
}

int StdNand::ProgStatusCheck() {
    if (m_ProgPending.valid && m_ProgPending.stateMachine) return GetProgResult(0, nullptr, 0);
    return ProgStatusCompare();
}
