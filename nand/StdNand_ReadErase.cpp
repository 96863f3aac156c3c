// Read through the scheme into the host's window; erase the whole device or what the scheme uses.
#include "nand/StdNand.h"

#include "lm/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/StdNand_HostBuf.h"
#include "platform/bus.h"
#include "platform/byteorder.h"
#include "platform/mpc850.h"
#include "platform/ose.h"

namespace {
// Reads and erases go through the same outer steps: check readiness, select die 0, walk blocks and
// dies, then reset the device. Read translates each logical block, sets up each page with
// PageReadSetup and copies it into the host's buffer. Erase either walks the device's own block
// numbers or the scheme's logical blocks, and both walks end in EraseBlock. Sockets that must not
// take part in a block are switched out around it, and m_EraseLeftOutDuts tells EraseBlock whose
// failure flags to ignore. A stop request is looked at between blocks, so a block already started
// is finished.
constexpr uchar kReadMainArray = 0x00;
constexpr uint32_t kCmdNoDieResetAfterErase = 1u << 3;
constexpr uint32_t kReadSecondConfirm = 1u << 4;

// DUT numbers count from 0 and socket numbers run the other way from 4: DUT 0 is socket 4, DUT 3
// is socket 1. Bit masks in this code use the DUT number.
uint32_t socketOf(int dut) { return static_cast<uint32_t>(4 - dut); }
}  // namespace

// Leaves the page ready to be clocked out, and answers nonzero when addressing or the wait fails.
// Interrupts are masked only if the caller asks for it and the device's AlgOptions want it.
int StdNand::PageReadSetup(uint32_t block, uint32_t* dieBlocks, uint32_t page, bool confirm, bool maskIrq) {
    const bool masked = maskIrq && (m_DevParms->AlgOptions & devflags::kAlgMaskIrqReads) != 0;
    if (m_DevParms->ReadOptions & devflags::kReadTwoByteCmd) {
        {
            // The inner braces limit the mask to the command, address and confirm sequence, so the
            // wait for the array below runs outside it.
            mpc850::InterruptMask irq(masked);
            if (BlkAddSet(kReadMainArray, false, block, dieBlocks, page, m_read_timeout, false))
                return opresult::kSetupFailed;
            SendCommand(0x30);
        }
        if (BusyWait(static_cast<int>(m_read_timeout), AlgorithmTypes::READ,
                     static_cast<int>(DeviceAddrCompute(block, page)), true))
            return opresult::kSetupFailed;
        // Repeating the read command puts the chips back to delivering page data after a status
        // poll, without loading the page again.
        SendCommand(kReadMainArray);
        // The second confirm needs both the caller's consent and the device's ReadOptions bit.
        if (confirm && (m_DevParms->ReadOptions & kReadSecondConfirm)) SendCommand(0x30);
        Spin(10);
        return 0;
    }
    mpc850::InterruptMask irq(masked);
    return BlkAddSet(kReadMainArray, true, block, dieBlocks, page, m_read_timeout, false) ? opresult::kSetupFailed : 0;
}

// Returns only the DUTs whose state it changed, so that handing the result to GiveBackDuts can't
// activate a socket that was already out. With duts 0x5 and DUT 2 not active, the answer is 0x1.
uchar StdNand::LeaveOutDuts(uchar duts) {
    uchar out = 0;
    for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
        if (!(duts & (1u << k))) continue;
        if (m_FlashApi->SocketActiveGet(socketOf(k)) != 1) continue;
        m_FlashApi->DutStateSet(FlashProgAPI::SKT_STATE_LEFT_OUT, socketOf(k));
        out = static_cast<uchar>(out | (1u << k));
    }
    return out;
}

void StdNand::GiveBackDuts(uchar duts) {
    for (int k = 0; k < MAX_SOCKET_NUM; ++k)
        if (duts & (1u << k)) m_FlashApi->DutStateSet(FlashProgAPI::SKT_STATE_ACTIVE, socketOf(k));
}

uchar StdNand::LeaveOutNoBlockSockets(const uint32_t* phys) {
    uchar none = NoBlockDutMask(phys);
    return none ? LeaveOutDuts(none) : 0;
}

int StdNand::Read(ImagePageInfo& info) {
    if (!ReadyForOperations()) return opresult::kReadFailed;
    uint32_t first = info.first_blk;
    // The sum is taken in 64 bits so that a huge num_blks can't wrap: first 4 with 0xFFFFFFFF
    // blocks gives 4,294,967,299, which is then cut to the scheme's read count.
    uint64_t wanted = uint64_t{first} + info.num_blks;
    uint64_t limit = m_bb_mgr_p->NumBlocksReadGet();
    uint32_t end = static_cast<uint32_t>(wanted < limit ? wanted : limit);
    dbgprintf("StdNand::Read()  blk %d to %d\n", static_cast<int>(first), static_cast<int>(end - 1));
    m_bReadInPowerCycle = true;
    SwitchToDie(0, nullptr);
    CELow();

    const uint32_t port = m_FlashApi->SingleSktBaseAddrGet();
    const uint32_t bytesPerWord = m_DataWidth == 8 ? 1 : 2;
    int result = 0;
    for (uint32_t b = first; b < end && result == 0; ++b) {
        if (m_ProgApi->SysEvtChk()) {
            result = opresult::kStopped;
            break;
        }
        uint32_t phys[4], dieBlocks[4], dies[4];
        BlockNumTranslate(b, phys, dieBlocks, dies);
        // The port delivers the read socket; where it has no block the device reads erased.
        uint16_t readDut = 1;
        theLM_Phapi.ActiveReadDUTGet(&readDut);
        bool erased = IsNoBlock(phys[(readDut - 1) & 3]);
        for (uint32_t d = 0; d < m_NumDies && result == 0; ++d) {
            if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
            for (uint32_t p = 0; p < m_PagesPerBlock && result == 0; ++p) {
                uint32_t n = m_bb_mgr_p->NumWordsReadPerPageGet(b, p);
                uchar* dest = nullptr;
                m_bb_mgr_p->PageDataGetRead(b, p, dest, info);
                // Without a destination from the scheme the page is skipped and the chip isn't
                // addressed for it.
                if (!dest) continue;
                if (erased) {
                    // n counts bus words, so the fill is scaled to bytes: 1,024 words on a 16-bit
                    // bus fill 2,048 bytes.
                    for (uint32_t k = 0; k < n * bytesPerWord; ++k) dest[k] = 0xFF;
                    continue;
                }
                m_FlashApi->ReadPhaseSet(1);
                if (PageReadSetup(b, dieBlocks, p, true, false)) {
                    result = opresult::kReadFailed;
                    break;
                }
                m_FlashApi->ReadPhaseSet(2);
                bus::readElements16(port, dest, n, bytesPerWord);
            }
        }
    }
    if (result == 0 && m_pOTPInfo) result = ReadOTP(info);
    m_FlashApi->ReadPhaseSet(1);
    // The reset runs after a stop or a failure too, and its own failure replaces whatever result
    // was there.
    if (ResetDevice()) result = opresult::kReadFailed;
    m_FlashApi->ReadPhaseSet(2);
    // The scheme hears of new image data only when the blocks, the OTP part and the reset all
    // succeeded.
    if (result == 0) m_bb_mgr_p->NewImageDataNotify();
    return result;
}

int StdNand::Erase() {
    if (!ReadyForOperations()) return opresult::kEraseFailed;
    // Cleared here so that no excuse from an earlier erase can hide a failure in this one.
    m_EraseLeftOutDuts = 0;
    SwitchToDie(0, nullptr);
    if ((m_DevParms->AlgOptions & devflags::kAlgEraseByScheme) || m_bb_mgr_p->NeedBBMStyleErase())
        return EraseUsingBBM();
    return EraseFullDevice();
}

int StdNand::EraseFullDevice() {
    dbgprintf("StdNand::EraseFullDevice()\n");
    const uint32_t n = m_bb_mgr_p->NumBlocksProgGet();
    const bool eraseBad = EraseAllowsBadBlocks();
    CEHigh();
    int result = 0;
    for (uint32_t d = 0; d < m_NumDies && result == 0; ++d) {
        SwitchToDie(d, nullptr);
        uint32_t lo = 0, hi = m_DevBlocks ? m_DevBlocks - 1 : 0;
        if (m_pDieInfo) {
            lo = m_pDieInfo[d].FirstBlock;
            // The die's last block is held to the device's last block, and the loop tests
            // m_DevBlocks again, so a device with zero blocks erases nothing.
            hi = m_pDieInfo[d].LastBlock < hi ? m_pDieInfo[d].LastBlock : hi;
        }
        for (uint32_t b = lo; b <= hi && b < m_DevBlocks && result == 0; ++b) {
            // The host's erase flag is consulted only below the scheme's block count; blocks from
            // n upward are erased without asking.
            if (b < n && m_FlashApi->BlockAttrGet(FlashProgAPI::BLOCK_ATTR_ERASE, b + m_BlockAttrOffset) == 0)
                continue;
            if (m_ProgApi->SysEvtChk()) {
                result = opresult::kStopped;
                break;
            }
            uchar bad = 0;
            if (!eraseBad)
                for (int k = 0; k < MAX_SOCKET_NUM; ++k)
                    if (IsBlockBad(static_cast<uint32_t>(k), b)) bad = static_cast<uchar>(bad | (1u << k));
            DutsLeftOut<StdNand> leftOut(*this, bad ? LeaveOutDuts(bad) : 0);
            uint32_t dieBlocks[4];
            // This walk uses the same block number on all four sockets, so only the die-relative
            // numbers are asked of the translation.
            uint32_t phys[4] = {b, b, b, b};
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            // Only the sockets left out of this block are excused; a failure elsewhere counts.
            m_EraseLeftOutDuts = leftOut.duts();
            int r = EraseBlock(b, dieBlocks, phys);
            m_EraseLeftOutDuts = 0;
            if (r) result = opresult::kEraseFailed;
        }
    }
    // With this option set EraseBlock omits its reset after each block, so one device reset here
    // covers the whole walk.
    if ((m_DevParms->CmdOptions & kCmdNoDieResetAfterErase) && ResetDevice()) result = opresult::kEraseFailed;
    SwitchToDie(0, nullptr);
    return result;
}

int StdNand::EraseUsingBBM() {
    dbgprintf("StdNand::EraseUsingBBM()\n");
    const uint32_t n = m_bb_mgr_p->NumBlocksProgGet();
    CELow();
    int result = 0;
    for (uint32_t i = 0; i < n && result == 0; ++i) {
        if (m_FlashApi->BlockAttrGet(FlashProgAPI::BLOCK_ATTR_ERASE, i + m_BlockAttrOffset) == 0) continue;
        if (m_ProgApi->SysEvtChk()) {
            result = opresult::kStopped;
            break;
        }
        uint32_t phys[4], dieBlocks[4], dies[4];
        BlockNumTranslate(i, phys, dieBlocks, dies);
        // Each socket may map logical block i to a different physical block, or to none; those
        // with none sit out for all dies of this block.
        DutsLeftOut<StdNand> leftOut(*this, LeaveOutNoBlockSockets(phys));
        m_EraseLeftOutDuts = leftOut.duts();
        for (uint32_t d = 0; d < m_NumDies && result == 0; ++d) {
            if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
            if (EraseBlock(i, dieBlocks, phys)) result = opresult::kEraseFailed;
        }
        m_EraseLeftOutDuts = 0;
    }
    if ((m_DevParms->CmdOptions & kCmdNoDieResetAfterErase) && ResetDevice()) result = opresult::kEraseFailed;
    return result;
}

int StdNand::EraseBlock(uint32_t block, uint32_t* dieBlocks, uint32_t*) {
    CEHigh();
    CELow();
    if (BlkAddSet(0x60, false, block, dieBlocks, 0, m_read_timeout, true)) return opresult::kEraseFailed;
    SendCommand(0xD0);
    Spin(10);
    SendCommand(0x70);
    const uint16_t ready = m_ReadyBitMask;
    // A socket's flag stays up until its status is ready and passed. With a ready bit of 0x40 the
    // expected value is 0xC0 and the mask 0xFF3E, leaving bits 7, 6 and 0 compared: 0xC0 matches,
    // while 0x80 (busy) and 0xC1 (failed) don't.
    bus::write16(m_GangCmp, static_cast<uint16_t>(ready | 0x80));
    bus::write16(m_GangCmpMask, static_cast<uint16_t>(~(ready | 0x81)));
    uint16_t flags = 0;
    for (uint32_t i = 0; i < m_DevParms->EraseTimeout; ++i) {
        flags = bus::read16(m_nandapi_p->GangData());
        // Zero means that no socket differs any more. A socket whose erase failed never matches,
        // so it holds the loop for all EraseTimeout polls.
        if (flags == 0) break;
        Spin(100);
    }
    // Flags 0x5 with DUT 2 left out (0x4) become 0x1, so only DUT 0 is reported.
    flags = static_cast<uint16_t>(flags & ~m_EraseLeftOutDuts);
    if (flags) {
        dbgprintf("StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, DUT2=#%d, "
                  "DUT3=#%d, DUT4=#%d\n",
                  static_cast<int>(block), static_cast<int>(dieBlocks[0]), static_cast<int>(dieBlocks[1]),
                  static_cast<int>(dieBlocks[2]), static_cast<int>(dieBlocks[3]));
        // A zero answer ends the erase as failed; any other answer lets the walk go on to the next
        // block.
        if (MisCompare(AlgorithmTypes::ERASE, static_cast<uchar>(flags & 0xFF), block << 12,
                       bus::read16(m_GangCmp)) == 0)
            return opresult::kEraseFailed;
    }
    if (!(m_DevParms->CmdOptions & kCmdNoDieResetAfterErase) && ResetDie()) return opresult::kEraseFailed;
    return 0;
}
