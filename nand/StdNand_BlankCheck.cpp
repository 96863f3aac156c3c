// Blank check of the blocks about to be programmed, on the standard path or the state machine.
#include "nand/StdNand.h"

#include <optional>

#include "lm/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/StdNand_HostBuf.h"
#include "platform/bus.h"
#include "platform/ose.h"

namespace {

// The pseudo window over the disturb buffer: two pages, only page 0 of a block is ever asked for.
struct DisturbWindow {
    HostBuf buf;
    ImagePageInfo info;
    DisturbWindow(FlashProgAPI* host, uint32_t bytesPerPage) : buf(host, 2 * bytesPerPage) {
        if (!buf) ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "No Enough Memory!");
        info.beg_data_p = buf.get();
        info.end_data_p = buf.get() + 2 * bytesPerPage - 1;
    }
};

}  // namespace

uchar StdNand::DisturbSockets(ImagePageInfo& window, uint32_t block) {
    window.beg_addr = block * m_PagesPerBlock * m_BytesPerPage;
    window.beg_addr_hi = 0;
    window.beg_addr64 = ~0ull;
    window.first_blk = block;
    window.num_blks = 1;
    window.host_flags[0] = window.host_flags[1] = 0;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    uchar* data[4] = {nullptr, nullptr, nullptr, nullptr};
    m_bb_mgr_p->PageDataGet(block, 0, mode, data, window);
    uchar m = static_cast<uchar>(CheckDutlife(mode, data) & 0xF);
    if (m == 0 || m == 0xF) return m;
    if (!SetDutsState(m)) {
        SetDutsState(0xFF);
        return 0;
    }
    return m;
}

int StdNand::BlankCheck() {
    if (!ReadyForOperations()) return opresult::kBlankCheckFailed;
    SwitchToDie(0, nullptr);
    int result = StandardPathOnly() ? BlankCheck_Std() : BlankCheck_SM();
    if (result == 0 && m_pOTPInfo) result = BlankCheckOTP();
    if (result == 0 && ResetDevice()) result = opresult::kBlankCheckFailed;
    return result;
}

int StdNand::BlankCheck_Std() {
    dbgprintf("StdNand::BlankCheck_Std()\n");
    std::optional<DisturbWindow> disturb;
    if (m_bb_mgr_p->BBMDisturbBlankCheck()) disturb.emplace(m_FlashApi, m_BytesPerPage);

    const uint32_t n = m_bb_mgr_p->NumBlocksProgGet();
    SwitchToDie(0, nullptr);
    CELow();
    const uint32_t gang = m_nandapi_p->GangData();
    int result = 0;
    for (uint32_t b = 0; b < n && result == 0; ++b) {
        if (m_FlashApi->BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b + m_BlockAttrOffset) == 0) continue;
        if (m_ProgApi->SysEvtChk()) {
            result = opresult::kStopped;
            break;
        }
        uchar chosen = 0xF;
        if (disturb && (chosen = DisturbSockets(disturb->info, b)) == 0) continue;
        uint32_t phys[4], dieBlocks[4], dies[4];
        BlockNumTranslate(b, phys, dieBlocks, dies);
        DutsLeftOut<StdNand> noBlock(*this, LeaveOutNoBlockSockets(phys));
        for (uint32_t d = 0; d < m_NumDies && result == 0; ++d) {
            if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
            for (uint32_t p = 0; p < m_PagesPerBlock && result == 0; ++p) {
                if (PageReadSetup(b, dieBlocks, p, false, true)) {
                    result = opresult::kBlankCheckFailed;
                    break;
                }
                bus::write16(m_GangCmpMask, DataCompareMask());
                bus::write16(m_GangCmp, 0xFFFF);
                const uint32_t addr = DeviceAddrCompute(b, p);
                for (uint32_t w = 0; w < m_WordsPerPage; ++w) {
                    uint16_t flags = bus::read16(gang);
                    if (flags && MisCompare(AlgorithmTypes::BLANK_CHECK, static_cast<uchar>(flags & 0xFF), addr + w,
                                            0xFFFF) == 0) {
                        result = opresult::kBlankCheckFailed;
                        break;
                    }
                }
            }
        }
        noBlock.giveBack();
        if (chosen != 0xF) SetDutsState(0xFF);
    }
    if (ResetDevice()) result = opresult::kBlankCheckFailed;
    return result;
}

int StdNand::BlankCheck_SM() {
    dbgprintf("StdNand::BlankCheck_SM()\n");
    const uint32_t n = m_bb_mgr_p->NumBlocksProgGet();
    std::optional<DisturbWindow> disturb;
    if (m_bb_mgr_p->BBMDisturbBlankCheck()) disturb.emplace(m_FlashApi, m_BytesPerPage);

    const uint32_t pages = VerifyLevelPages();
    if (pages < m_PagesPerBlock)
        dbgprintf("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n", static_cast<int>(pages));

    int result = ResetDevice() ? opresult::kBlankCheckFailed : 0;
    if (m_ProgApi->SysEvtChk()) result = opresult::kStopped;
    if (result) return result;

    NANDHardwareAPI& api = *m_nandapi_p;
    const uint32_t gang = m_nandapi_p->GangData();
    auto prepare = [&] {
        bus::read16(gang);
        CELow();
        api.SM_Clear();
        api.SM_SetSwitchMask(2, 1);
        bus::write16(m_GangCmpMask, DataCompareMask());
    };
    prepare();
    const uint32_t bytesPerWord = m_DataWidth == 8 ? 1 : 2;
    {
        HostBuf ones(m_FlashApi, m_WordsPerPage * bytesPerWord + 10);
        if (!ones) ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "No Enough Memory!");
        for (uint32_t k = 0; k < m_WordsPerPage * bytesPerWord + 10; ++k) ones.get()[k] = 0xFF;
        api.CopyData2BRAM(ones.get(), false, m_WordsPerPage * bytesPerWord);
    }
    prepare();

    for (uint32_t b = 0; b < n && result == 0; ++b) {
        if (m_FlashApi->BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b) == 0) continue;
        if (m_ProgApi->SysEvtChk()) {
            result = opresult::kStopped;
            break;
        }
        uchar chosen = 0xF;
        if (disturb && (chosen = DisturbSockets(disturb->info, b)) == 0) continue;
        uint32_t phys[4], dieBlocks[4], dies[4];
        BlockNumTranslate(b, phys, dieBlocks, dies);
        DutsLeftOut<StdNand> noBlock(*this, LeaveOutNoBlockSockets(phys));
        for (uint32_t d = 0; d < m_NumDies && result == 0; ++d) {
            if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
            for (uint32_t p = 0; p < pages; ++p) {
                uint32_t cycles[5];
                GenerateDevAddr(dieBlocks, p, cycles);
                api.SM_SetNandAddr(cycles, false);
                api.SM_DataCompareBuff8(m_WordsPerPage, false, true);
                uchar r = api.SM_VerData_GetResult();
                if (r) {
                    dbgprintf("BlankCheck fail, blk %d, page %d\n", static_cast<int>(b), static_cast<int>(p));
                    if (MisCompare(AlgorithmTypes::BLANK_CHECK, static_cast<uchar>(r & 0xFF), DeviceAddrCompute(b, p),
                                   0xFFFF) == 0) {
                        result = opresult::kBlankCheckFailed;
                        break;
                    }
                }
            }
        }
        noBlock.giveBack();
        if (chosen != 0xF) SetDutsState(0xFF);
    }
    api.SM_ResetSwitchMask();
    if (ResetDevice()) result = opresult::kBlankCheckFailed;
    return result;
}
