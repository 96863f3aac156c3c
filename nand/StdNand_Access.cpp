// Device access primitives: block translation, die selection, command and address cycles,
// ready waits, resets, socket bookkeeping with the host and single-socket programming.
#include <cstring>

#include "lm/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/StdNand.h"
#include "platform/bus.h"
#include "platform/byteorder.h"
#include "platform/mpc850.h"
#include "platform/ose.h"

namespace {
constexpr uchar kCmdReadMain = 0x00;
constexpr uchar kCmdRead2 = 0x30;
constexpr uchar kCmdStatus = 0x70;
constexpr uchar kCmdProgram = 0x80;
constexpr uchar kCmdProgConfirm = 0x10;
constexpr uchar kCmdReset = 0xFF;
constexpr uchar kCmdSetFeatures = 0xEF;
constexpr uchar kFeatureOnChipECC = 0x90;
constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
}  // namespace

void StdNand::Spin(uint32_t rounds) {
    for (volatile uint32_t i = 0; i < rounds; i = i + 1) {
    }
}

void StdNand::CELow() { m_nandapi_p->PinSet(m_CurCEPin ? m_CurCEPin : m_pinCE, PIN_LOW); }
void StdNand::CEHigh() { m_nandapi_p->PinSet(m_CurCEPin ? m_CurCEPin : m_pinCE, PIN_HIGH); }

void StdNand::SendCommand(uchar cmd) {
    m_nandapi_p->SetCLE(true);
    bus::write16(m_nandapi_p->GangData(), cmd);
    m_nandapi_p->SetCLE(false);
    Spin(10);
}

void StdNand::AddrCycle(const uint16_t bytes[4]) {
    // The per-socket strobe must not be split by an interrupt handler touching the controller.
    mpc850::InterruptMask masked((m_DevParms->ReadOptions & devflags::kReadMaskIrqAddr) != 0);
    m_nandapi_p->AddrWriteSet(bytes);
}

int StdNand::BuildAddrBytes(const uint32_t* dieBlocks, uint32_t page, uint32_t column, bool rowOnly,
                            uint16_t bytes[][4]) const {
    int colBytes, rowCycles;
    switch (m_AleStyle) {
    case 0: colBytes = 1; rowCycles = 2; break;
    case 1: colBytes = 1; rowCycles = 3; break;
    case 2:
    case 4: colBytes = 2; rowCycles = 2; break;
    case 3:
    case 5:
    case 6:
    case 7: colBytes = 2; rowCycles = 3; break;
    default: return 0;
    }
    int n = 0;
    if (!rowOnly)
        for (int c = 0; c < colBytes; ++c, ++n)
            for (int d = 0; d < 4; ++d) bytes[n][d] = static_cast<uint16_t>((column >> (8 * c)) & 0xFF);
    for (int r = 0; r < rowCycles; ++r, ++n)
        for (int d = 0; d < 4; ++d) {
            // A socket without a block gets row 0; its caller leaves it out for this block.
            uint32_t row = IsNoBlock(dieBlocks[d]) ? 0 : dieBlocks[d] * m_PagesPerBlock + (page & 0xFFFF);
            bytes[n][d] = static_cast<uint16_t>((row >> (8 * r)) & 0xFF);
        }
    return n;
}

uchar StdNand::NoBlockDutMask(const uint32_t* dieBlocks) const {
    uchar m = 0;
    for (int d = 0; d < 4; ++d)
        if (IsNoBlock(dieBlocks[d])) m = static_cast<uchar>(m | (1u << d));
    return m;
}

int StdNand::BlockNumTranslate(uint32_t logical, uint32_t* phys, uint32_t* dieBlocks, uint32_t* dies) {
    bool inRange = logical < m_bb_mgr_p->NumBlocksProgGet() || logical < m_bb_mgr_p->NumBlocksReadGet();
    uint32_t values[4];
    for (int i = 0; i < 4; ++i) {
        values[i] = (!phys || inRange) ? logical : phys[i];
        dieBlocks[i] = values[i];
        if (dies) dies[i] = 0;
    }
    if (phys && inRange) m_bb_mgr_p->BlockNumTranslate(logical, values);
    bool subtract = (m_DevParms->AlgOptions & devflags::kAlgSubtractStartBlk) != 0;
    for (int i = 0; i < 4; ++i) {
        if (phys) phys[i] = values[i];
        uint32_t die = kNoBlock;
        if (values[i] != kNoBlock && !m_pDieInfo && values[i] < m_DevBlocks) die = 0;
        if (values[i] != kNoBlock && m_pDieInfo)
            for (uint32_t k = 0; k < m_NumDies; ++k)
                if (values[i] >= m_pDieInfo[k].FirstBlock && values[i] <= m_pDieInfo[k].LastBlock) {
                    die = k;
                    break;
                }
        if (die == kNoBlock) {
            // No die holds it: no block on this socket, never a row past the device.
            dieBlocks[i] = kNoBlock;
            if (dies) dies[i] = kNoBlock;
            continue;
        }
        if (dies) dies[i] = die;
        uint32_t b = subtract && m_pDieInfo ? values[i] - m_pDieInfo[die].FirstBlock : values[i];
        dieBlocks[i] = b < m_DevBlocks ? b : kNoBlock;
    }
    return 1;
}

bool StdNand::CheckDieExist(uint32_t die, uint32_t* dies) {
    if (m_NumDies <= 1 || !dies) return true;
    for (int i = 0; i < 4; ++i)
        if (dies[i] == die) return true;
    return false;
}

int StdNand::SwitchToDie(uint32_t die, uint32_t* dies) {
    if (m_NumDies <= 1) return 1;
    if (die >= m_NumDies) return 0;
    CEHigh();
    uint32_t mask = 0;
    if (!dies) mask = 0xFF;
    else
        for (int i = 0; i < 4; ++i)
            if (dies[i] == die) mask |= 1u << i;
    if (!SetDutsState(mask)) return 0;
    m_CurCEPin = m_pDieInfo[die].CEPin;
    CELow();
    m_ExpectedDeviceID = m_pDieInfo[die].DeviceID;
    return 1;
}

int StdNand::BlkAddSet(uchar cmd, bool wait, uint32_t block, uint32_t* dieBlocks, uint32_t page, uint32_t timeout,
                       bool rowOnly) {
    uint32_t addr = DeviceAddrCompute(block, page);
    int to = static_cast<int>(timeout);
    if (BusyWait(to, AlgorithmTypes::READ, static_cast<int>(addr), true)) return 1;
    if ((m_bResetBeforeProg && cmd == kCmdProgram) ||
        (m_bResetBeforeRead && (cmd == kCmdReadMain || cmd == kCmdRead2))) {
        CEHigh();
        CELow();
        SendCommand(kCmdReset);
        if (BusyWait(static_cast<int>(m_reset_timeout), AlgorithmTypes::READ, 0, true)) return 1;
    }
    uint16_t bytes[6][4];
    int cycles = BuildAddrBytes(dieBlocks, page, 0, rowOnly, bytes);
    if (cycles > 0) {
        SendCommand(cmd);
        if (m_DevParms->ReadOptions & devflags::kReadCeToggle) {
            CEHigh();
            CELow();
        }
        for (int c = 0; c < cycles; ++c) AddrCycle(bytes[c]);
    }
    if (!wait) return 0;
    if (BusyWait(to, AlgorithmTypes::READ, static_cast<int>(addr), true)) return 1;
    // The status polls left the devices in status mode.
    SendCommand(cmd);
    return 0;
}

int StdNand::BlkAddSet(uchar cmd, bool wait, uint32_t block, uint32_t page, uint32_t timeout, bool rowOnly) {
    uint32_t phys[4] = {block, block, block, block};
    uint32_t dieBlocks[4];
    BlockNumTranslate(block, phys, dieBlocks, nullptr);
    return BlkAddSet(cmd, wait, block, dieBlocks, page, timeout, rowOnly);
}

int StdNand::BusyWait(int timeout, AlgorithmTypes::DEV_OP_E op, int addr, bool report) {
    bus::write16(m_GangCmp, m_ReadyBitMask);
    bus::write16(m_GangCmpMask, static_cast<uint16_t>(~m_ReadyBitMask));
    SendCommand(kCmdStatus);
    if (timeout <= 0) return 0;
    uint16_t busy = 0;
    for (int i = 0; i < timeout; ++i) {
        busy = static_cast<uint16_t>(bus::read16(m_nandapi_p->GangData()) & 0xF);
        if (busy == 0) return 0;
        if (m_DevParms->AlgOptions & devflags::kAlgReadIdTwice) SendCommand(kCmdStatus);
        Spin(10);
    }
    if (!report) return 0;
    return MisCompare(op, static_cast<uchar>(busy), static_cast<uint32_t>(addr), 0) == 0 ? 1 : 0;
}

int StdNand::MisCompare(AlgorithmTypes::DEV_OP_E op, uchar mask, uint32_t addr, ushort expected) {
    if (mask == 0) return m_LeftOutMask ? 1 : 0;
    theLM_Phapi.SocketFailStatusSet(op, mask, addr);
    int answer = m_FlashApi->SocketFailReport(op, mask, addr, expected) & 0xFF;
    return m_LeftOutMask ? 1 : answer;
}

int StdNand::ResetDie() {
    CEHigh();
    CELow();
    SendCommand(kCmdReset);
    if (BusyWait(static_cast<int>(m_reset_timeout), AlgorithmTypes::READ, 0, true)) return 1;
    uint32_t zero[4] = {0, 0, 0, 0};
    int r = BlkAddSet(kCmdReadMain, true, 0, zero, 0, m_read_timeout, false);
    CEHigh();
    return r != 0 ? 1 : 0;
}

int StdNand::ResetDevice() {
    int r = 0;
    for (uint32_t die = 0; die < m_NumDies && r == 0; ++die) {
        SwitchToDie(die, nullptr);
        r = ResetDie();
    }
    SwitchToDie(0, nullptr);
    CEHigh();
    return r;
}

bool StdNand::SetDutsState(uint32_t mask) {
    if (m_DevParms->CmdOptions & devflags::kCmdFFBeforeDutState) bus::write16(m_nandapi_p->GangData(), 0xFF);
    uint16_t active = ::ActiveDUTMaskGet();
    for (int i = 0; i < 4; ++i) {
        uint32_t bit = 1u << i;
        uint32_t socket = BadBlockMgr::SocketNumChange(static_cast<uint32_t>(i) + 1);
        if (!(mask & bit) && (active & bit)) {
            m_FlashApi->DutStateSet(FlashProgAPI::SKT_STATE_LEFT_OUT, socket);
            m_LeftOutMask = static_cast<uchar>(m_LeftOutMask | bit);
            if (m_bObsoleteAdapter) {
                CEHigh();
                CELow();
            }
        } else if ((mask & bit) && !(active & bit) && (m_LeftOutMask & bit)) {
            m_FlashApi->DutStateSet(FlashProgAPI::SKT_STATE_ACTIVE, socket);
            m_LeftOutMask = static_cast<uchar>(m_LeftOutMask & ~bit);
            if (m_bObsoleteAdapter) CELow();
        }
    }
    return (::ActiveDUTMaskGet() & mask) != 0;
}

void StdNand::DisableAllDutsExcept(int dut, bool* saved) {
    for (int i = 0; i < 4; ++i) {
        saved[i] = false;
        if (i == dut) continue;
        uint32_t socket = BadBlockMgr::SocketNumChange(static_cast<uint32_t>(i) + 1);
        if (m_FlashApi->SocketActiveGet(socket) == 1) {
            m_FlashApi->DutStateSet(FlashProgAPI::SKT_STATE_LEFT_OUT, socket);
            saved[i] = true;
        }
    }
}

void StdNand::EnableDutsExcept(int dut, bool* saved) {
    for (int i = 0; i < 4; ++i) {
        uint32_t socket = BadBlockMgr::SocketNumChange(static_cast<uint32_t>(i) + 1);
        m_FlashApi->SocketActiveGet(socket);
        if (i != dut && saved[i]) m_FlashApi->DutStateSet(FlashProgAPI::SKT_STATE_ACTIVE, socket);
    }
}

int StdNand::PageProgramDut(int dut, uint32_t block, uint32_t* dieBlocks, uint32_t page, uchar* data,
                            uint32_t count) {
    bool saved[4] = {false, false, false, false};
    CEHigh();
    DisableAllDutsExcept(dut, saved);
    // The other sockets come back whatever happens below.
    struct Restore {
        StdNand* self;
        int dut;
        bool* saved;
        ~Restore() {
            self->EnableDutsExcept(dut, saved);
            self->CEHigh();
            self->CELow();
        }
    } restore{this, dut, saved};
    CEHigh();
    CELow();
    uint32_t addr = DeviceAddrCompute(block, page);
    if (BlkAddSet(kCmdProgram, false, block, dieBlocks, page, m_DevParms->ProgTimeout, false))
        return opresult::kSetupFailed;
    if (m_ProgApi->SysEvtChk()) return opresult::kStopped;
    PageProgramGang(data, count);
    SendCommand(kCmdProgConfirm);
    Spin(10);
    BusyWait(static_cast<int>(m_DevParms->ProgTimeout), AlgorithmTypes::PROGRAM, static_cast<int>(addr), false);
    return 0;
}

void StdNand::PageProgramGang(uchar* data, uint32_t count) {
    if (m_DataWidth == 16) {
        m_nandapi_p->DataWriteBuff16(data, count);
    } else {
        mpc850::InterruptMask masked((m_DevParms->ReadOptions & 0x10u) != 0);
        m_nandapi_p->DataWriteBuff8(data, count);
    }
}

void StdNand::PageProgramSet(uchar** data, uint32_t count) {
    NANDHardwareAPI* hw = m_nandapi_p;
    for (uint32_t k = 0; k < count; ++k) {
        for (int d = 0; d < 4; ++d) {
            // A socket without data is strobed with all ones: programming leaves it as it was.
            uint16_t v = 0xFFFF;
            if (data[d]) v = m_DataWidth == 16 ? be::word(data[d], k) : data[d][k];
            bus::write16(hw->SocketDataReg(d), v);
        }
        uint16_t sel = bus::read16(hw->PerSocketSelectReg());
        bus::write16(hw->PerSocketSelectReg(), 0xFFFF);
        bus::write16(hw->GangData(), 0);
        bus::write16(hw->PerSocketSelectReg(), sel);
        for (int d = 0; d < 4; ++d) bus::write16(hw->SocketDataReg(d), 0);
    }
}

bool StdNand::IsBlockBad(uint32_t dut, uint32_t block) {
    if (block >= m_DevBlocks) {
        ExcErrorMsg(hosterror::kAssert, __LINE__, __FILE__, "assert failed: nBlockNum<m_DevBlocks");
        return true;
    }
    return dut < 4 && m_PrimaryBadBlockInfo_p && ((m_PrimaryBadBlockInfo_p[block] >> dut) & 1) != 0;
}

void StdNand::AddNewBadBlocksToTable(uchar* table) {
    if (!table) return;
    uint16_t active = ::ActiveDUTMaskGet();
    for (int i = 0; i < 4; ++i) {
        if (!(active & (1u << i)) || !m_NewBBLists[i]) continue;
        for (int k = 0; k < m_NewBBCounts[i]; ++k) {
            uint32_t b = m_NewBBLists[i][k];
            // A block the device does not have cannot be marked in its table.
            if (b < m_DevBlocks) table[b] = static_cast<uchar>(table[b] | (1u << i));
        }
    }
}

int StdNand::CheckPageFree(uchar* data, uint32_t block, uint32_t page, ushort words) {
    if (!(m_bSkipFreePages || m_bSkipLastFreeSpace) || !m_pPageFreeStatus || !data) return 1;
    if (block >= m_ImageBlocks || page >= m_PagesPerBlock) return 1;
    uint32_t bytes = static_cast<uint32_t>(words) * m_DataWidth / 8;
    for (uint32_t i = 0; i < bytes; ++i)
        if (data[i] != 0xFF) return 1;
    uint32_t bit = block * m_PagesPerBlock + page;
    m_pPageFreeStatus[bit >> 3] = static_cast<uchar>(m_pPageFreeStatus[bit >> 3] | (1u << (bit & 7)));
    return 1;
}

bool StdNand::SkipPageAsFree(uint32_t block, uint32_t page) {
    if (block >= m_ImageBlocks || page >= m_PagesPerBlock) return false;
    if (m_bSkipFreePages && m_pPageFreeStatus) {
        uint32_t bit = block * m_PagesPerBlock + page;
        return ((m_pPageFreeStatus[bit >> 3] >> (bit & 7)) & 1) != 0;
    }
    if (m_bSkipLastFreeSpace && m_pBlockLastFreeSpaceBgnPage) return page >= m_pBlockLastFreeSpaceBgnPage[block];
    return false;
}

void StdNand::SetChipECC(int state) {
    uchar s = static_cast<uchar>(state);
    if (s == m_OnChipECCState) return;
    // The sequence must reach the devices whatever the chip enable was left at.
    CELow();
    SendCommand(kCmdSetFeatures);
    const uint16_t feature[4] = {kFeatureOnChipECC, kFeatureOnChipECC, kFeatureOnChipECC, kFeatureOnChipECC};
    AddrCycle(feature);
    const uint16_t params[4] = {static_cast<uint16_t>(state ? 0x08 : 0x00), 0, 0, 0};
    for (uint16_t p : params) bus::write16(m_nandapi_p->GangData(), p);
    Spin(10);
    BusyWait(static_cast<int>(m_read_timeout), AlgorithmTypes::READ, 0, true);
    m_OnChipECCState = s;
}
