// Verify: the standard and state-machine paths, the bit errors allowed per page and the
// per-block budget, and the gang and per-socket page compares.
#include <cstring>

#include "lm/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/StdNand.h"
#include "nand/StdNand_HostBuf.h"
#include "nand/StdNand_Walk.h"
#include "platform/bus.h"
#include "platform/byteorder.h"
#include "platform/ose.h"

namespace {
// Programmed blocks are compared with the host's image, either page by page through direct reads
// or through the controller's state machine, which compares one page while the next is loaded.
// WalkBlocks drives both paths block by block and die by die. Before comparing, each block sets
// m_PageAllowance and the per-socket m_BlockBudget, and ProcessVerifyBitFail then uses them to
// excuse or fail a page and draws the budget down. Sockets that still fail go to MisCompare, whose
// zero answer stops the verify and whose nonzero answer lets it continue.
constexpr uint32_t kOpVerifyReadCount = 13;        // host operation: verify walks the read count
constexpr uint32_t kOpProgramVerify = 10;          // host operation: program with its verify
constexpr const char* kOptVerifyAfter = "Verify After Programming";

// The controller's count of a socket's bit errors in one page stops here: "this many or more".
constexpr uint32_t kSaturatedBitErrors = 15;

// Each pass clears the lowest set bit, so the loop runs once per set bit: 0xB takes three passes,
// 0 takes none.
int bitCount(uint32_t v) {
    int n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}

}  // namespace

// Returns an exclusive end, cut to the scheme's count: first 100 with 50 blocks and a count of 120
// ends at 120. Without an operation record the programming count applies.
uint32_t StdNand::VerifyEndBlock(const ImagePageInfo& info) {
    const uint32_t* op = m_FlashApi->OperationGet();
    const uint32_t n = (op && op[0] == kOpVerifyReadCount) ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
    uint32_t end = info.first_blk + info.num_blks;
    return end < n ? end : n;
}

// The stricter of the scheme's and the user's limit wins: 4 and 1 give 1. If either is 0, the page
// must match exactly.
uint32_t StdNand::PageErrorAllowance(uint32_t block) {
    const uint32_t scheme = static_cast<uint32_t>(m_bb_mgr_p->ErrorBitsAllowedPerSector(static_cast<int>(block)));
    const uint32_t user = m_ErrBitsAllowed[0];
    return scheme < user ? scheme : user;
}

// With on-chip ECC expected for the block, the whole spare area is left out of the compare.
// Callers take this off the end of the page: 1,056 words less 32 spare words leaves 1,024
// compared.
uint32_t StdNand::VerifyExcludedWords(uint32_t block) {
    return QueryExpOnChipECCState(static_cast<int>(block)) ? m_SpareWordsPerPage : 0;
}

// Must run before the block's first compare, since ProcessVerifyBitFail relies on both limits.
// Each socket starts with the full block budget; what one socket uses up doesn't reduce another's.
uint32_t StdNand::BeginBlockVerify(uint32_t block) {
    m_PageAllowance = PageErrorAllowance(block);
    const uint32_t budget = static_cast<uint32_t>(m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(block)));
    for (auto& left : m_BlockBudget) left = budget;
    return VerifyExcludedWords(block);
}

int StdNand::Verify(ImagePageInfo& info) {
    if (!ReadyForOperations()) return opresult::kVerifyFailed;
    SwitchToDie(0, nullptr);
    int result;
    // The standard path takes precedence; the HL path needs both the device's support and the
    // matching source mode, and everything else goes to the state machine.
    if (StandardPathOnly())
        result = Verify_Std(info);
    else if (IsSupported(AlgorithmTypes::ALG_SUPPORT_HL, nullptr) && info.src_mode == 4)
        result = PV_HL(info, AlgorithmTypes::VERIFY);
    else
        result = Verify_SM(info);
    // OTP and the closing reset are reached only while nothing has failed, so an earlier error
    // code is kept.
    if (result == 0 && m_pOTPInfo) result = VerifyOTP(info);
    if (result == 0 && ResetDevice()) result = opresult::kVerifyFailed;
    return result;
}

int StdNand::Verify_Std(ImagePageInfo& info) {
    const uint32_t first = info.first_blk;
    dbgprintf("StdNand::Verify() blk %d to %d\n", static_cast<int>(first), static_cast<int>(first + info.num_blks - 1));
    const uint32_t end = VerifyEndBlock(info);
    CELow();
    // On-chip ECC is set once per block, before its first die is compared, because the scheme may
    // want it on for one block and off for the next.
    int result = WalkBlocks(
        first, end, m_BlockAttrOffset, 11, [&](uint32_t b) { SetChipECC(QueryExpOnChipECCState(static_cast<int>(b))); },
        [&](uint32_t b, uint32_t* dieBlocks) { return VerifyBlock_Std(info, b, dieBlocks) != 0; });
    if (ResetDevice()) result = opresult::kVerifyFailed;
    return result;
}

int StdNand::Verify_SM(ImagePageInfo& info) {
    const uint32_t first = info.first_blk;
    const uint32_t end = VerifyEndBlock(info);
    // A divider above 1 shortens the check to the first pages of each block: 64 pages with a
    // divider of 4 compares pages 0 to 15.
    const uint32_t pages = m_PagesPerBlock / m_VerifyLevelDiv;
    dbgprintf("StdNand::Verify_SM() blk %d to %d\n", static_cast<int>(first), static_cast<int>(end - 1));
    if (pages < m_PagesPerBlock)
        dbgprintf("StdNand::Verify_SM() - Verifying %d device pages per device block\n", static_cast<int>(pages));
    if (first >= end) return 0;
    const uint32_t* op = m_FlashApi->OperationGet();
    if (m_bVerifyAfterProg && op && op[0] == kOpProgramVerify) {
        // The state machine compared every page right after programming it.
        dbgprintf("%s - Skip separate Verify\n", kOptVerifyAfter);
        return 0;
    }

    NANDHardwareAPI* hw = m_nandapi_p;
    int result = ResetDevice() ? opresult::kVerifyFailed : 0;
    // A stop request or a failed reset makes the walk below be skipped, but the mask is still set
    // up and taken down again.
    if (m_ProgApi->SysEvtChk()) result = opresult::kStopped;
    bus::read16(hw->GangData());
    CELow();
    hw->SM_Clear();
    hw->SM_SetSwitchMask(2, 1);
    // Set bits are left out of the compare: an 8-bit bus ignores the upper byte, a 16-bit bus
    // compares all bits.
    bus::write16(m_GangCmpMask, m_DataWidth == 8 ? 0xFF00 : 0);

    if (result == 0)
        result = WalkBlocks(
            first, end, 0, opresult::kVerifyFailed,
            [&](uint32_t b) {
                // The switch mask is lifted while the ECC setting is sent to the chips and put
                // back before the state machine compares again.
                hw->SM_ResetSwitchMask();
                SetChipECC(QueryExpOnChipECCState(static_cast<int>(b)));
                hw->SM_SetSwitchMask(2, 1);
            },
            [&](uint32_t b, uint32_t* dieBlocks) { return VerifyBlock_SM(info, b, dieBlocks) != 0; });
    // Runs after a failed walk as well, so the switch mask is lifted before the reset and whatever
    // operation follows.
    hw->SM_ResetSwitchMask();
    if (ResetDevice()) result = opresult::kVerifyFailed;
    return result;
}

int StdNand::VerifyBlock_Std(ImagePageInfo& info, uint32_t block, uint32_t* dieBlocks) {
    m_PageAllowance = PageErrorAllowance(block);
    // A budget of 0x0FFFFFFF or more counts as no limit. A lower one can't be honoured here, so
    // the block is refused with a host error rather than compared without it.
    if (static_cast<uint32_t>(m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(block))) < 0x0FFFFFFFu) {
        dbgprintf("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n");
        ExcErrorMsg(hosterror::kUnsupported, __LINE__, __FILE__, "TotallyErrorBitsAllowedInBlock not supported on KVI");
        return opresult::kVerifyFailed;
    }
    // No budget on this path: the page allowance alone decides.
    for (auto& b : m_BlockBudget) b = 0xFFFFFFFFu;
    const uint32_t excluded = VerifyExcludedWords(block);
    const uchar noBlock = NoBlockDutMask(dieBlocks);
    int result = 0;
    for (uint32_t p = 0; p < m_PagesPerBlock && result == 0; ++p) {
        SchemePage pg = GetSchemePage(info, block, p, noBlock);
        if (pg.duts == 0) continue;
        // Entered before the read is set up, so that both the page read and the compare work with
        // just the sockets that take part in this page.
        PageDutsScope<StdNand> scope(*this, pg.duts);
        result = PageReadSetup(block, dieBlocks, p, true, true);
        if (result) break;
        const uint32_t n = pg.words > excluded ? pg.words - excluded : 0;
        // In common mode all sockets share pg.data[0] and one gang compare does; otherwise each
        // socket has its own buffer, or none.
        if (pg.mode == BadBlockMgr::DATA_MODE_COMMON) result = PageVerifyGang(block, p, pg.data[0], n);
        else result = PageVerifySet(block, p, pg.data, n);
    }
    // The die reset follows a failed compare too, and its failure replaces the result.
    if (m_DevParms->CmdOptions & devflags::kCmdDieResetAfterVerify)
        if (ResetDie()) result = opresult::kVerifyFailed;
    return result;
}

// Two buffer halves overlap loading and comparing. Page 0 is loaded into the first half and
// started; page 1 is loaded into the second half while page 0 compares, then page 0's result is
// collected and page 1 started. The result therefore lags one page behind, and a last collect
// follows the loop.
int StdNand::VerifyBlock_SM(ImagePageInfo& info, uint32_t block, uint32_t* dieBlocks) {
    NANDHardwareAPI* hw = m_nandapi_p;
    const uint32_t excluded = BeginBlockVerify(block);
    const uint32_t bytesPerWord = m_DataWidth / 8;
    const uint32_t pages = m_PagesPerBlock / m_VerifyLevelDiv;
    const uchar noBlock = NoBlockDutMask(dieBlocks);
    m_VerifyPending = PendingCompare{};
    bool second = false;
    int result = 0;
    for (uint32_t p = 0; p < pages && result == 0; ++p) {
        SchemePage pg = GetSchemePage(info, block, p, noBlock);
        if (pg.duts == 0) continue;
        const bool common = pg.mode == BadBlockMgr::DATA_MODE_COMMON;
        uint32_t cycles[5];
        GenerateDevAddr(dieBlocks, p, cycles);
        hw->SM_SetNandAddr(cycles, second);
        // The full page is copied even when the spare words are excluded; the shorter length is
        // applied when the compare starts.
        if (common) hw->CopyData2BRAM(pg.data[0], second, pg.words * bytesPerWord);

        // The running compare must be finished and judged before the next one starts or a direct
        // read takes over the bus.
        result = CollectSMCompare(block);
        if (result) break;

        PageDutsScope<StdNand> scope(*this, pg.duts);
        const uint32_t n = pg.words > excluded ? pg.words - excluded : 0;
        if (common) {
            hw->SM_DataCompareBuff8(n, second, true);
            m_VerifyPending.valid = true;
            m_VerifyPending.page = p;
        } else {
            // Sockets with different data can't share one buffer, so this page is read directly
            // with the switch mask lifted. It is judged at once and leaves nothing pending.
            hw->SM_ResetSwitchMask();
            result = PageReadSetup(block, dieBlocks, p, true, false);
            if (result == 0) result = PageVerifySet(block, p, pg.data, n);
            hw->SM_SetSwitchMask(2, 1);
        }
        // Only pages that took part swap the halves; a page without sockets leaves the free half
        // as it was.
        second = !second;
    }
    if (result == 0) result = CollectSMCompare(block);
    // After a failure a compare may still be noted as pending; clearing it keeps the next block
    // from collecting it.
    m_VerifyPending = PendingCompare{};
    return result;
}

int StdNand::CollectSMCompare(uint32_t block) {
    if (!m_VerifyPending.valid) return 0;
    const uint32_t page = m_VerifyPending.page;
    // Cleared before the result is judged, so no exit below can leave the same page to be
    // collected twice.
    m_VerifyPending = PendingCompare{};
    ushort r = m_nandapi_p->SM_VerData_GetResult();
    if (r == 0) return 0;
    // Passing no counts makes the bit errors come from the controller's register; sockets within
    // their limits drop out of r.
    r = ProcessVerifyBitFail(block, page, r, nullptr);
    if (r == 0) return 0;
    dbgprintf("Verify fail, blk %d, page %d\n", static_cast<int>(block), static_cast<int>(page));
    int answer = MisCompare(AlgorithmTypes::VERIFY, static_cast<uchar>(r & 0xFF), DeviceAddrCompute(block, page),
                            bus::read16(m_GangCmp));
    return answer == 0 ? opresult::kVerifyFailed : 0;
}

int StdNand::PageVerifyGang(uint32_t block, uint32_t page, uchar* data, uint32_t words) {
    NANDHardwareAPI* hw = m_nandapi_p;
    bus::write16(m_GangCmpMask, m_DataWidth == 8 ? 0xFF00 : 0);
    const bool wide = m_DataWidth == 16;
    const uint32_t allow = m_PageAllowance;
    uint32_t firstExceed[4] = {0, 0, 0, 0};
    int counts[4] = {0, 0, 0, 0};
    uint16_t mask;
    // With no allowance a plain compare is enough. Otherwise the counting variant runs and decides
    // by itself which sockets exceed the allowance.
    if (allow == 0) {
        mask = wide ? hw->DataCompareBuff16(data, words) : hw->DataCompareBuff8(data, words);
    } else {
        mask = wide ? hw->DataCompareBuff16(data, words, static_cast<int>(allow), firstExceed)
                    : hw->DataCompareBuff8(data, words, static_cast<int>(allow), firstExceed);
        // The top byte holds the error count and the low 24 bits the position: 0x03000210 means 3
        // errors, up to position 528.
        for (int i = 0; i < 4; ++i) counts[i] = static_cast<int>(firstExceed[i] >> 24);
        // For its texts and the budgets; the compare's mask stands.
        ProcessVerifyBitFail(block, page, 0, counts);
    }
    mask &= 0xFF;
    if (mask == 0) return 0;
    int answer = MisCompare(AlgorithmTypes::VERIFY, static_cast<uchar>(mask), DeviceAddrCompute(block, page),
                            bus::read16(m_GangCmp));
    if (allow)
        for (int i = 0; i < 4; ++i)
            if (mask & (1u << i))
                m_FlashApi->Post2EvtLog(
                    strprintf("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page=#%d\n", i,
                              counts[i], static_cast<int>(firstExceed[i] & 0xFFFFFF), static_cast<int>(block),
                              static_cast<int>(page))
                        .c_str());
    return answer == 0 ? opresult::kVerifyFailed : 0;
}

// Compares word by word: each socket's expected value is loaded into its own register, then one
// gang read checks them all. Every word is read even when some sockets have already failed, since
// the chips step through the page together.
int StdNand::PageVerifySet(uint32_t block, uint32_t page, uchar** data, uint32_t words) {
    NANDHardwareAPI* hw = m_nandapi_p;
    bus::write16(m_GangCmpMask, m_DataWidth == 8 ? 0xFF00 : 0);
    const bool wide = m_DataWidth == 16;
    const uint32_t allow = m_PageAllowance;
    uchar withData = 0;
    for (int d = 0; d < 4; ++d)
        if (data[d]) withData = static_cast<uchar>(withData | (1u << d));
    int counts[4] = {0, 0, 0, 0};
    uint32_t lastAt[4] = {0, 0, 0, 0};   // element of each DUT's last counted error
    const uint32_t legacy = hw->LegacyConfigReg();
    for (uint32_t j = 0; j < words; ++j) {
        uint16_t expected[4] = {0, 0, 0, 0};
        for (int d = 0; d < 4; ++d) {
            if (data[d]) expected[d] = wide ? be::word(data[d], j) : data[d][j];
            bus::write16(hw->SocketDataReg(d), expected[d]);
        }
        const uint16_t cfg = bus::read16(legacy);
        bus::write16(legacy, static_cast<uint16_t>(cfg | 0x8));
        uint16_t flags = bus::read16(hw->GangData());
        bus::write16(legacy, cfg);
        for (int d = 0; d < 4; ++d) bus::write16(hw->SocketDataReg(d), 0);
        // A socket without a buffer was given 0 as its expected value, so its flag means nothing
        // and is dropped.
        flags &= withData;
        if (!flags) continue;
        for (int d = 0; d < 4; ++d) {
            // Counting stops once a socket is past the allowance, so a failing count is a minimum:
            // with 2 allowed, single-bit errors are counted up to 3 and lastAt stays at the third.
            if (!(flags & (1u << d)) || static_cast<uint32_t>(counts[d]) > allow) continue;
            uint16_t got = bus::read16(hw->SocketReadBackReg(d));
            // An expected 0xA5 read back as 0xA1 differs in 0x04, one bit error. On an 8-bit bus
            // the upper byte is cut off first.
            uint32_t diff = static_cast<uint32_t>(got ^ expected[d]) & (wide ? 0xFFFFu : 0xFFu);
            counts[d] += bitCount(diff);
            lastAt[d] = j;
        }
    }
    bool any = false;
    for (int c : counts) any |= c > 0;
    if (!any) return 0;
    // Each page's errors are charged to the block's budget once.
    const ushort mask = static_cast<ushort>(ProcessVerifyBitFail(block, page, 0, counts) & 0xF);
    if (mask == 0) return 0;
    if (allow)
        for (int d = 0; d < 4; ++d)
            if (mask & (1u << d))
                m_FlashApi->Post2EvtLog(
                    strprintf("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page =#%d\n", d,
                              counts[d], static_cast<int>(lastAt[d]), static_cast<int>(block), static_cast<int>(page))
                        .c_str());
    // One report per element at which sockets failed.
    uchar reported = 0;
    for (int d = 0; d < 4; ++d) {
        if (!(mask & (1u << d)) || (reported & (1u << d))) continue;
        uchar group = 0;
        // DUTs 0 and 1 failing at element 7 and DUT 2 at element 12 give two reports: group 0x3,
        // then group 0x4.
        for (int e = d; e < 4; ++e)
            if ((mask & (1u << e)) && lastAt[e] == lastAt[d]) group = static_cast<uchar>(group | (1u << e));
        reported = static_cast<uchar>(reported | group);
        if (MisCompare(AlgorithmTypes::VERIFY, group, DeviceAddrCompute(block, page) + lastAt[d], 0) == 0) return 11;
    }
    return 0;
}

// Returns the mask of sockets that still fail. Given counts, it starts from no failures and judges
// each socket with errors; without them, it starts from the compare's mask and clears the sockets
// it can excuse.
ushort StdNand::ProcessVerifyBitFail(uint32_t block, uint32_t page, ushort mask, int* counts) {
    ushort answer;
    uint32_t errors[4] = {0, 0, 0, 0};
    bool evaluate[4] = {false, false, false, false};
    if (!counts) {
        const uint32_t reg = m_nandapi_p->SM_BitErrors();
        // With no counted errors there is nothing to excuse, so the compare's mask stands.
        if (reg == 0) return mask;
        answer = mask;
        for (int i = 0; i < 4; ++i)
            if ((mask & (1u << i)) && !(mask & (1u << (i + 4)))) {
                evaluate[i] = true;
                // Each socket has four bits, DUT 0 lowest: 0x0302 gives DUT 0 two errors and DUT 2
                // three.
                errors[i] = (reg >> (4 * i)) & 0xF;
            }
    } else {
        answer = 0;
        for (int i = 0; i < 4; ++i)
            if (counts[i] > 0) {
                evaluate[i] = true;
                errors[i] = static_cast<uint32_t>(counts[i]);
            }
    }
    const int b = static_cast<int>(block), p = static_cast<int>(page);
    for (int i = 0; i < 4; ++i) {
        if (!evaluate[i]) continue;
        const uint32_t e = errors[i];
        const int skt = 4 - i;
        // A saturated count passes under no allowance, whatever the allowance says.
        if (e < kSaturatedBitErrors && e <= m_PageAllowance && e <= m_BlockBudget[i]) {
            answer = static_cast<ushort>(answer & ~(1u << i));
            dbgprintf("Verify blk %d page %d - pass Skt%d (%d bit-errors)", b, p, skt, static_cast<int>(e));
        } else {
            answer = static_cast<ushort>(answer | (1u << i));
            m_FlashApi->Post2EvtLog(
                strprintf("Verify blk %d page %d - fail Skt%d (%d bit-errors)", b, p, skt, static_cast<int>(e)).c_str());
        }
        // Errors are charged whether the page passed or not. With an allowance of 4 and a budget
        // of 10, three pages of 4 errors leave 6, then 2, and the third fails; the comparison also
        // keeps the unsigned budget from wrapping below zero.
        if (m_BlockBudget[i] >= e) {
            m_BlockBudget[i] -= e;
        } else {
            m_FlashApi->Post2EvtLog(strprintf("Verify blk %d page %d - fail Skt%d (%d bit-errors, only %d bit-errors "
                                              "left allowed in this block)",
                                              b, p, skt, static_cast<int>(e), static_cast<int>(m_BlockBudget[i]))
                                        .c_str());
            m_BlockBudget[i] = 0;
        }
    }
    return answer;
}
