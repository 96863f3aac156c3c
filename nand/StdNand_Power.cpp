// Power-up with identification and the mark scan, the host's explicit ID check, and
// power-down with the second mark scan.
#include <cstring>
#include <string>

#include "lm/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/StdNand.h"
#include "platform/bus.h"
#include "platform/ose.h"

namespace {
constexpr uchar kCmdReadID = 0x90;

// "1, " for DUT 3 ... "4, " for DUT 0: the sockets as the operator numbers them.
std::string socketList(uint32_t duts) {
    std::string s;
    for (int d = 3; d >= 0; --d)
        if (duts & (1u << d)) s += std::to_string(4 - d) + ", ";
    return s;
}
}  // namespace

int StdNand::PowerUp() {
    dbgprintf("StdNand::PowerUp\n");
    if (SetUpPrePowerUp()) return 1;
    if (m_DevParms->AlgOptions & devflags::kAlgReverseSupplies) {
        m_ProgApi->Supply3Set(m_DevParms->PowerValue3, 0);
        m_ProgApi->Supply1Set(m_DevParms->PowerValue1, 0);
    } else {
        m_ProgApi->Supply1Set(m_DevParms->PowerValue1, 0);
        m_ProgApi->Supply3Set(m_DevParms->PowerValue3, 0);
    }
    m_ProgApi->Supply2Set(m_DevParms->PowerValue2, 1);
    int r = SetUpPostPowerUp();
    for (auto& a : m_LastProgAddr) a = 0xFFFFFFFFu;
    ResetProgramPassState();
    return r;
}

int StdNand::SetUpPrePowerUp() {
    dbgprintf("StdNand::SetUpPrePowerUp\n");
    if (!ReadyForOperations()) return 1;
    m_LeftOutMask = 0;
    m_OnChipECCState = 0xF0;
    for (auto& a : m_LastProgAddr) a = 0xFFFFFFFFu;
    m_HLLastPassStart = ~0ull;  // the first accelerated pass after power-up is a fresh window
    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    if (m_nandapi_p->SpeedUpInstalled()) {
        NAND_API_PARMS parms{};
        InitAPIParams(&parms);
        m_nandapi_p->SetFPGADefaults();
        m_nandapi_p->SM_InitNandParameters(&parms);
    }
    m_nandapi_p->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);
    if (m_FlashApi->PinCheck(m_pinSE)) m_ProgApi->PinSet(m_pinSE, 0, 0, 0);
    m_ProgApi->PinSet(12, 0, 0, 0);
    if (m_DevParms->AdapterCode != 531) m_ProgApi->PinSet(179, 0, 0, 0);
    CEHigh();
    return 0;
}

int StdNand::SetUpPostPowerUp() {
    dbgprintf("StdNand::SetUpPostPowerUp\n");
    Spin(10000);
    SwitchToDie(0, nullptr);
    m_ProgApi->PinSet(12, 1, 0, 0);
    if (m_DevParms->AdapterCode != 531) m_ProgApi->PinSet(179, 0, 0, 0);
    CEHigh();
    m_FlashApi->PowerStateSet(1);
    ose::delay(10);

    if (ResetDevice() != 0) {
        ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "Unknown error calling ResetDie");
        return 1;
    }
    if (!m_bSafetyIDCheckClosed) IDCheckLoop(256);

    try {
        if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p) != 0) {
            ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "Unknown error calling BadBlockMemUpdate");
            return 1;
        }

        m_GetBlocksToMarkBadResult = m_bb_mgr_p->GetBlocksToMarkBad(m_NewBBCounts, m_NewBBLists, m_BlankPage_p,
                                                                    &m_NewBBPages);
        if (m_GetBlocksToMarkBadResult != 2) {
            if (m_PrimaryCopy_p) {
                ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "Memory Leak Detected");
                return 1;
            }
            m_PrimaryCopy_p = static_cast<uchar*>(ose::heap_alloc(m_DevBlocks));
            if (!m_PrimaryCopy_p) {
                ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "No enough memory for the bad block table copy");
                return 1;
            }
            std::memcpy(m_PrimaryCopy_p, m_PrimaryBadBlockInfo_p, m_DevBlocks);
            AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
        }

        m_bb_mgr_p->NewDevicesNotify();
        for (uint32_t b = 0; b < m_DevBlocks; ++b) {
            if (m_PrimaryBadBlockInfo_p[b] && m_bb_mgr_p->ReportBadBlock(m_PrimaryBadBlockInfo_p[b], b) != 0) {
                ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "Unknown error calling ReportBadBlock");
                return 1;
            }
        }
        m_bb_mgr_p->ReportBackBadBlock(m_PrimaryBadBlockInfo_p);
        m_bb_mgr_p->PostBadBlockInfo();
        if (m_bb_mgr_p->BadBlocksReadNotify()) {
            ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__,
                        "unexpected number or position of bad blocks see eventlog");
            return 1;
        }
        if (ResetDevice() != 0) {
            ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "Unknown error calling ResetDie");
            return 1;
        }
    } catch (...) {
        // A failed power-up holds nothing for the next one: no table copy, no scheme lists.
        ReleaseMarkLists();
        throw;
    }
    return PreProgVeriBlocksFlagRestore();
}

void StdNand::ReleaseMarkLists() {
    if (m_PrimaryCopy_p) {
        ose::heap_free(m_PrimaryCopy_p);
        m_PrimaryCopy_p = nullptr;
    }
    if (m_BlankPage_p) std::memset(m_BlankPage_p, 0xFF, m_BytesPerPage);
    if (m_bb_mgr_p) m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_NewBBCounts, m_NewBBLists);
    for (int i = 0; i < 4; ++i) {
        m_NewBBCounts[i] = 0;
        m_NewBBLists[i] = nullptr;
    }
    m_GetBlocksToMarkBadResult = 2;
}

// Sends the read-ID sequence and compares the next ID word with `expected`: the DUTs that differ.
uint16_t StdNand::ReadIDCompare(bool sendSequence, uint16_t expected) {
    if (sendSequence) {
        SendCommand(kCmdReadID);
        const uint16_t zero[4] = {0, 0, 0, 0};
        AddrCycle(zero);
    }
    bus::write16(m_GangCmp, expected);
    return static_cast<uint16_t>(bus::read16(m_nandapi_p->GangData()) & 0xF);
}

int StdNand::IDCheck() {
    dbgprintf("StdNand::IDCheck()\n");
    if (!ReadyForOperations()) return IDCHECK_STOPPED;
    SwitchToDie(0, nullptr);
    bool well = true;
    for (uint32_t die = 0; die < m_NumDies && well; ++die) {
        SwitchToDie(die, nullptr);
        CELow();
        bus::write16(m_GangCmpMask, m_DefaultMarkMask);
        if (m_DevParms->AlgOptions & devflags::kAlgReadIdTwice) {
            SendCommand(kCmdReadID);
            const uint16_t zero[4] = {0, 0, 0, 0};
            AddrCycle(zero);
        }
        uint16_t f = ReadIDCompare(true, m_DevParms->MakerID);
        if (f && MisCompare(AlgorithmTypes::ID_CHECK, static_cast<uchar>(f), 0, m_DevParms->MakerID) == 0)
            well = false;
        if (!well) break;
        uint16_t devId = static_cast<uint16_t>(m_ExpectedDeviceID);
        f = ReadIDCompare(false, devId);
        if (f && MisCompare(AlgorithmTypes::ID_CHECK, static_cast<uchar>(f), 0, devId) == 0) well = false;
        for (int j = 0; well && j < m_NumExtraIDs; ++j) {
            f = ReadIDCompare(false, m_ExtraIDs[j]);
            if (f && MisCompare(AlgorithmTypes::ID_CHECK, static_cast<uchar>(f), 0xED00u + static_cast<uint32_t>(j),
                                m_ExtraIDs[j]) == 0)
                well = false;
        }
    }
    bus::write16(m_GangCmpMask, m_DefaultMarkMask);
    int reset = ResetDevice();
    if (!well) return IDCHECK_STOPPED;
    return reset == 0 ? IDCHECK_OK : IDCHECK_RESET_FAILED;
}

bool StdNand::IDCheckLoop(int count) {
    m_FlashApi->Post2EvtLog(strprintf("StdNand::IDCheckLoop: count = %d", count).c_str());
    SwitchToDie(0, nullptr);
    bus::write16(m_GangCmpMask, m_DefaultMarkMask);
    bool well = true;
    for (uint32_t die = 0; die < m_NumDies && well; ++die) {
        SwitchToDie(die, nullptr);
        for (int round = 0; round < count && well; ++round) {
            CELow();
            uint16_t failed = 0;
            uint16_t expected = m_DevParms->MakerID;
            if (m_DevParms->AlgOptions & devflags::kAlgReadIdTwice) failed = ReadIDCompare(true, expected);
            SendCommand(kCmdReadID);
            const uint16_t zero[4] = {0, 0, 0, 0};
            AddrCycle(zero);
            // Alternate the idle level of the data lines, so a floating bus cannot pass.
            m_nandapi_p->SetDataPins(round % 2 == 0 ? 0xFFFF : 0x0000, true);
            failed = static_cast<uint16_t>(failed | ReadIDCompare(false, expected));
            if (!failed) {
                expected = static_cast<uint16_t>(m_ExpectedDeviceID);
                failed = ReadIDCompare(false, expected);
            }
            if (failed) {
                int answer = MisCompare(AlgorithmTypes::ID_CHECK, static_cast<uchar>(failed), 0, expected);
                m_FlashApi->Post2EvtLog(
                    ("StdNand::IDCheckLoop(): failed on socket(s): " + socketList(failed)).c_str());
                if (answer == 0) well = false;
            }
            if ((m_DevParms->CmdOptions & devflags::kCmdResetAfterIdRound) && ResetDie() != 0) well = false;
            CEHigh();
        }
    }
    return ResetDevice() == 0 && well;
}

int StdNand::PowerDown() {
    dbgprintf("StdNand::PowerDown()\n");
    if (!m_nandapi_p || !m_PrimaryBadBlockInfo_p || !m_SecondaryBadBlockInfo_p || !m_bb_mgr_p) {
        // Never initialised: only the supplies to switch off.
        m_FlashApi->PowerStateSet(0);
        m_ProgApi->Supply1Set(0, 0);
        m_ProgApi->Supply2Set(0, 0);
        m_ProgApi->Supply3Set(0, 1);
        return 0;
    }
    auto finish = [this]() {
        // Blocks the pre-programming took from the normal pass are the host's again.
        PreProgVeriBlocksFlagRestore();
        std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
        std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
        ReleaseMarkLists();
        CEHigh();
        m_ProgApi->PinSet(12, 0, 0, 0);
        Spin(1000);
        m_FlashApi->PowerStateSet(0);
        m_ProgApi->Supply1Set(0, 0);
        m_ProgApi->Supply2Set(0, 0);
        m_ProgApi->Supply3Set(0, 1);
        if (m_nandapi_p->SpeedUpInstalled()) m_nandapi_p->HL_Reset();
    };
    try {
        SwitchToDie(0, nullptr);
        ResetDevice();
        uint32_t changed = 0;
        if (m_bCheckBBMarkInDataFile && m_ProgApi->SysEvtChk() == 0 &&
            BadBlockMemUpdate(m_SecondaryBadBlockInfo_p) == 0) {
            int r = m_GetBlocksToMarkBadResult;
            if (r == 1 || (r != 2 && m_bNewBBMarksWritten)) AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
            m_bNewBBMarksWritten = false;
            uint32_t active = ::ActiveDUTMaskGet();
            for (uint32_t b = 0; b < m_DevBlocks; ++b) {
                uint32_t c = active & (m_PrimaryBadBlockInfo_p[b] ^ m_SecondaryBadBlockInfo_p[b]);
                if (!c) continue;
                m_FlashApi->Post2EvtLog(strprintf("Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n",
                                                  static_cast<int>(b), m_PrimaryBadBlockInfo_p[b],
                                                  m_SecondaryBadBlockInfo_p[b])
                                            .c_str());
                changed |= c;
            }
        }
        if (changed) MisCompare(AlgorithmTypes::READ, static_cast<uchar>(changed & 0xF), 0, 0);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return 0;
}
