// The accelerated program and verify pass: the image streams from the host's mass
// storage into the controller's page RAM; the processor only sets up each page's address,
// starts the state machine and collects the result of the page before.
#include <cstring>

#include "lm/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/StdNand.h"
#include "platform/bus.h"
#include "platform/ose.h"

namespace {

constexpr uint32_t kSectorBytes = 512;
constexpr int kMaxSectorsPerLoad = 64;
constexpr uint8_t kPseudoFill = 0xDE;
constexpr uint32_t kPseudoCheckBytes = 8;

// A host buffer of one page, released on every way out.
class HostPage {
public:
    explicit HostPage(FlashProgAPI* api) : api_(api) {}
    ~HostPage() {
        if (p_) api_->BufFree(p_);
    }
    HostPage(const HostPage&) = delete;
    HostPage& operator=(const HostPage&) = delete;
    uint8_t* get(uint32_t bytes) {
        if (!p_) p_ = static_cast<uint8_t*>(api_->BufAlloc(bytes));
        if (!p_) ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "No enough memory for the HL page copy");
        return p_;
    }

private:
    FlashProgAPI* api_;
    uint8_t* p_ = nullptr;
};

// Releases a pseudo page window should an error unwind past it.
class PseudoGuard {
public:
    PseudoGuard(FlashProgAPI* api, ImagePageInfo& w) : api_(api), w_(w) {}
    ~PseudoGuard() {
        if (w_.beg_data_p) api_->BufFree(w_.beg_data_p);
        w_.beg_data_p = w_.end_data_p = nullptr;
    }
    PseudoGuard(const PseudoGuard&) = delete;
    PseudoGuard& operator=(const PseudoGuard&) = delete;

private:
    FlashProgAPI* api_;
    ImagePageInfo& w_;
};

// The first and last bytes of each socket's page, as a scheme handed them out.
struct PageEnds {
    bool given[4] = {false, false, false, false};
    uint8_t head[4][kPseudoCheckBytes] = {};
    uint8_t tail[4][kPseudoCheckBytes] = {};
};

PageEnds pageEnds(uint8_t* const* data, uint32_t bytes) {
    PageEnds e;
    if (bytes < kPseudoCheckBytes) return e;
    for (int d = 0; d < 4; ++d) {
        if (!data[d]) continue;
        e.given[d] = true;
        std::memcpy(e.head[d], data[d], kPseudoCheckBytes);
        std::memcpy(e.tail[d], data[d] + bytes - kPseudoCheckBytes, kPseudoCheckBytes);
    }
    return e;
}

// 1: some socket's head is the same in both, 2: some socket's tail.
int unchangedEnds(const PageEnds& a, const PageEnds& b) {
    int same = 0;
    for (int d = 0; d < 4; ++d) {
        if (!a.given[d] || !b.given[d]) continue;
        if (std::memcmp(a.head[d], b.head[d], kPseudoCheckBytes) == 0) same |= 1;
        if (std::memcmp(a.tail[d], b.tail[d], kPseudoCheckBytes) == 0) same |= 2;
    }
    return same;
}

}  // namespace

// --- the stream ---

int StdNand::HL_Seek(uint64_t position, int& fill, int& required, int& sectors, uint32_t& ramPos) {
    m_nandapi_p->SD_MassStorageWaitDone();
    uint64_t state = 0, pos = 0, arg = 0;
    m_FlashApi->MassStorageCmd(FlashProgAPI::MS_CMD_QUERY, state, pos, arg);
    if (state != 1) ExcErrorMsg(hosterror::kUnsupported, __LINE__, __FILE__, nullptr);
    if (pos != position) {
        dbgprintf("StdNand::PV_HL: runnning Seek\n");
        state = 1;
        pos = position;
        arg = 0;
        if (m_FlashApi->MassStorageCmd(FlashProgAPI::MS_CMD_SEEK, state, pos, arg) == 0)
            ExcErrorMsg(hosterror::kStreamSeek, __LINE__, __FILE__, nullptr);
    }
    // The engine has already loaded one RAM half (8192 bytes) ahead of the stream.
    if (m_nandapi_p->HL_MassStorageGetCurrentBRAMBuffer() == 1) {
        fill = 0x4000;
        required = 0x2000;
        ramPos = 0x2000;
    } else {
        fill = 0x2000;
        required = 0;
        ramPos = 0;
    }
    sectors = 0;
    m_nandapi_p->SD_MassStorageWaitDone();
    m_nandapi_p->HL_MassStorageSetAddrWrapMode(1);
    m_nandapi_p->HL_MassStorageSetBRAMAddr(static_cast<uint32_t>(fill));
    return 1;
}

void StdNand::HL_LoadTo(int level, const char* assertText) {
    while (m_HLFillLevel < level) {
        int n = static_cast<int>((static_cast<uint32_t>(level - m_HLFillLevel) + kSectorBytes - 1) / kSectorBytes);
        if (n <= 0) ExcErrorMsg(hosterror::kAssert, __LINE__, __FILE__, assertText);
        if (n > kMaxSectorsPerLoad) n = kMaxSectorsPerLoad;  // the engine's field holds 64
        m_nandapi_p->SD_MassStorageWaitDone();
        m_nandapi_p->SD_MassStorageLoad(n);
        m_HLFillLevel += n * static_cast<int>(kSectorBytes);
        m_HLSectorsLoaded += n;
    }
}

void StdNand::HL_Require(uint32_t pages, const char* assertText) {
    while (m_HLPagesRequired < pages) {
        m_HLRequiredLevel += static_cast<int>(m_BytesPerPage);
        ++m_HLPagesRequired;
        HL_LoadTo(m_HLRequiredLevel, assertText);
    }
}

void StdNand::HL_DrawPages(uint32_t relBlock, uint32_t fromPage, uint8_t* scratch) {
    static const char* const kText = "assert failed: nNumPages_MS>0";
    for (uint32_t p = fromPage; p < m_PagesPerBlock; ++p) {
        const uint32_t k = relBlock * m_PagesPerBlock + p;
        HL_Require(k + 1, kText);
        if (p + 1 < m_PagesPerBlock) HL_Require(k + 2, kText);
        // Only a fresh window runs its bytes through the stream checksum.
        if (scratch) m_nandapi_p->HL_CopyBRAMBuffer(scratch, m_BytesPerPage, m_HLRamPos, true);
        m_HLRamPos += m_BytesPerPage;
    }
}

// --- the pseudo page window of one-buffer-per-socket pages ---

int StdNand::CreatePseudoImagePageInfo(ImagePageInfo& info, int block, int page) {
    const uint64_t addr = static_cast<uint64_t>(m_BytesPerPage) *
                          (static_cast<uint64_t>(static_cast<uint32_t>(block)) * m_PagesPerBlock +
                           static_cast<uint32_t>(page));
    dbgprintf("blk_idx = #%d page_idx = #%d i = 0x%X\n", block, page, static_cast<uint32_t>(addr));
    info = ImagePageInfo{};
    info.beg_data_p = static_cast<uint8_t*>(m_FlashApi->BufAlloc(m_BytesPerPage));
    if (!info.beg_data_p) ExcErrorMsg(hosterror::kAssert, __LINE__, __FILE__, "assert failed: impi.beg_data_p != NULL");
    std::memset(info.beg_data_p, kPseudoFill, m_BytesPerPage);
    info.end_data_p = info.beg_data_p + m_BytesPerPage - 1;
    info.beg_addr = static_cast<uint32_t>(addr);
    info.beg_addr_hi = static_cast<uint32_t>(addr >> 32);
    info.beg_addr64 = addr;
    info.first_blk = static_cast<uint32_t>(block);
    info.num_blks = 1;
    info.host_flags[0] = 0;
    info.host_flags[1] = 1;
    info.host_flags[2] = 1;
    info.host_word = 1;
    info.src_mode = 1;
    return 1;
}

int StdNand::HL_PseudoFillRuns(const ImagePageInfo& info) {
    if (!info.beg_data_p || m_BytesPerPage < kPseudoCheckBytes) return 0;
    auto run = [](const uint8_t* p) {
        for (uint32_t i = 0; i < kPseudoCheckBytes; ++i)
            if (p[i] != kPseudoFill) return false;
        return true;
    };
    return (run(info.beg_data_p) ? 1 : 0) | (run(info.beg_data_p + m_BytesPerPage - kPseudoCheckBytes) ? 2 : 0);
}

void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& info, int unserved) {
    // Released before raising, so an error leaves no host buffer behind.
    if (info.beg_data_p) m_FlashApi->BufFree(info.beg_data_p);
    info.beg_data_p = info.end_data_p = nullptr;
    if (unserved & 1) ExcErrorMsg(hosterror::kUnsupported, __LINE__, __FILE__, "HL not compatible with this BBM\n");
    if (unserved & 2) ExcErrorMsg(hosterror::kUnsupported, __LINE__, __FILE__, nullptr);
}

// --- the pass ---

// One accelerated pass over a window: where it stands in the stream and on the devices.
struct StdNand::HLPassState {
    HLPassState(FlashProgAPI* api, AlgorithmTypes::DEV_OP_E o) : op(o), scratch(api) {}
    AlgorithmTypes::DEV_OP_E op;
    bool prog = false;
    int failCode = 0;
    const char* name = "";
    uint32_t first = 0, winEnd = 0, end = 0;   // the window's blocks and the blocks worked
    uint64_t start = 0;                         // stream position of the window
    bool fresh = false;                         // the first pass over this window
    int result = 0;
    bool second = false;                        // which page-RAM half the next page uses
    uint32_t drawBlock = 0, drawPage = 0;       // the next page not drawn from the stream
    ushort cmpMask = 0;
    HostPage scratch;
    uint8_t* scratchIfFresh(uint32_t bytes) { return fresh ? scratch.get(bytes) : nullptr; }
};

int StdNand::PV_HL(ImagePageInfo& info, AlgorithmTypes::DEV_OP_E op) {
    if (op != AlgorithmTypes::PROGRAM && op != AlgorithmTypes::VERIFY) {
        ExcErrorMsg(hosterror::kAssert, __LINE__, __FILE__, nullptr);
        return 0;
    }
    HLPassState pass(m_FlashApi, op);
    if (HL_OpenPass(info, pass)) return pass.failCode;
    for (uint32_t b = pass.first; b < pass.end && pass.result == 0; ++b) {
        // Left out as on the other paths; its pages keep their place in the stream.
        if (m_FlashApi->BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b) == 0) {
            HL_PassOverBlock(pass, b);
            continue;
        }
        if (m_FlashApi->SysEvtChk()) {
            pass.result = opresult::kStopped;
            break;
        }
        HL_Block(info, pass, b);
    }
    HL_DrawRestOfWindow(pass);
    HL_EndStream(pass.start, true);

    if (pass.result == 0 && ProgStatusCheck() != 0) pass.result = pass.failCode;
    if (ResetDevice() != 0) return pass.failCode;
    if (pass.result == opresult::kSetupFailed) pass.result = pass.failCode;
    return pass.result;
}

// The stream sought to the window, the devices reset, the state machine cleared; nonzero
// when the devices could not be reset.
int StdNand::HL_OpenPass(ImagePageInfo& info, HLPassState& pass) {
    pass.prog = pass.op == AlgorithmTypes::PROGRAM;
    pass.failCode = pass.prog ? opresult::kProgramFailed : opresult::kVerifyFailed;
    pass.name = pass.prog ? "Program" : "Verify ";
    pass.first = info.first_blk;
    pass.winEnd = pass.first + info.num_blks;
    pass.end = VerifyEndBlock(info);
    dbgprintf("StdNand::PV_HL runs blk %d to %d\n", pass.first, pass.end - 1);

    pass.start = info.beg_addr64 != ~0ull ? info.beg_addr64
                                          : (static_cast<uint64_t>(info.beg_addr_hi) << 32 | info.beg_addr);
    m_bHLFreshWindow = pass.start != m_HLLastPassStart;
    pass.fresh = m_bHLFreshWindow;
    HL_Seek(pass.start, m_HLFillLevel, m_HLRequiredLevel, m_HLSectorsLoaded, m_HLRamPos);
    m_HLPagesRequired = 0;

    if (ResetDevice() != 0) {
        HL_EndStream(pass.start, false);
        return 1;
    }
    CELow();
    if (m_FlashApi->SysEvtChk()) pass.result = opresult::kStopped;
    if (pass.first < pass.end) dbgprintf("StdNand::%s_HL() blk %d to %d\n", pass.name, pass.first, pass.end - 1);
    m_nandapi_p->SM_Clear();
    pass.cmpMask = m_DataWidth == 8 ? 0xFF00 : 0;
    pass.drawBlock = pass.first;
    pass.drawPage = 0;
    return 0;
}

// Reports the failing sockets of the page the state machine ran; the host's 0 ends the
// device work.
void StdNand::HL_CollectPage(HLPassState& pass, uint32_t page, uint32_t blk, const char* text) {
    uint32_t r = m_nandapi_p->SM_VerData_GetResult();
    if (r == 0) return;
    if (!pass.prog) r = ProcessVerifyBitFail(blk, page, static_cast<ushort>(r), nullptr);
    if (r == 0) return;
    dbgprintf(text, blk, page);
    if (m_FlashApi->SocketFailReport(pass.op, static_cast<uint8_t>(r & 0xFF), page | blk << 12, 0) == 0)
        pass.result = pass.failCode;
}

void StdNand::HL_PassOverBlock(HLPassState& pass, uint32_t b) {
    HL_DrawPages(b - pass.first, 0, pass.scratchIfFresh(m_BytesPerPage));
    pass.drawBlock = b + 1;
    pass.drawPage = 0;
}

// One logical block: its pages on the first die that holds it, or drawn from the stream
// without device work when no socket has it.
void StdNand::HL_Block(ImagePageInfo& info, HLPassState& pass, uint32_t b) {
    const uint32_t excluded = pass.prog ? 0 : BeginBlockVerify(b);
    uint32_t phys[4] = {0, 0, 0, 0}, dieBlocks[4] = {0, 0, 0, 0}, dies[4] = {0, 0, 0, 0};
    BlockNumTranslate(b, phys, dieBlocks, dies);
    // The devices' own ECC as the block wants it, as on the other paths.
    SetChipECC(QueryExpOnChipECCState(static_cast<int>(b)));

    // Sockets without a block take no part in it; the stream moves on all the same.
    const uint32_t noBlock = NoBlockDutMask(dieBlocks);
    const uint32_t active = ActiveDUTMaskGet() & 0xFu;
    if (active != 0 && (active & ~noBlock) == 0) {
        HL_PassOverBlock(pass, b);
        return;
    }
    const bool someLeftOut = (active & noBlock) != 0;
    if (someLeftOut) SetDutsState(0xFu & ~noBlock);

    bool worked = false;
    for (uint32_t d = 0; d < m_NumDies && pass.result == 0 && !worked; ++d) {
        if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
        worked = true;  // the stream holds the block once
        HL_BlockPages(info, pass, b, dieBlocks, excluded);
    }
    if (someLeftOut) SetDutsState(0xFF);
    if (!worked && pass.result == 0) HL_PassOverBlock(pass, b);
}

// The pages of one block on one die; each page's result is collected while the next runs.
void StdNand::HL_BlockPages(ImagePageInfo& info, HLPassState& pass, uint32_t b, uint32_t* dieBlocks,
                            uint32_t excluded) {
    NANDHardwareAPI* const hw = m_nandapi_p;
    const uint32_t rel = b - pass.first;
    const uint32_t lastPage = m_PagesPerBlock - 1;
    (void)bus::read16(m_GangData[0]);
    hw->SM_SetSwitchMask(2, 0);
    bus::write16(m_GangCmpMask, pass.cmpMask);
    HL_Require(rel * m_PagesPerBlock + 1, "assert failed: nNumPages_MS > 0");
    int pending = -1;  // page whose state-machine run is still to be collected
    for (uint32_t p = 0; p < m_PagesPerBlock && pass.result == 0; ++p) {
        const uint32_t k = rel * m_PagesPerBlock + p;
        // The next page is always in RAM ahead of the current one.
        if (p < lastPage) HL_Require(k + 2, "assert failed: nNumPages_MS > 0");
        const uint32_t words = m_bb_mgr_p->NumWordsProgPerPageGet(b, p);
        if (words != m_WordsPerPage)
            ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "HL des not support  partial page yet\n");
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
        ImagePageInfo pseudo;
        PseudoGuard pseudoGuard(m_FlashApi, pseudo);
        HL_PageData(info, pass, b, p, mode, data, pseudo);

        uint32_t cycles[5] = {0, 0, 0, 0, 0};
        GenerateDevAddr(dieBlocks, p, cycles);
        hw->SM_SetNandAddr(cycles, pass.second);

        if (pending >= 0) {
            HL_CollectPage(pass, static_cast<uint32_t>(pending), b, "Prog/Verify fail @ blk %d, page %d\n");
            pending = -1;
            if (pass.result != 0) break;  // the host ended the pass: page p is not started
        }

        if (mode == BadBlockMgr::DATA_MODE_COMMON) {
            hw->HL_StartOp(pass.op, words - excluded, m_HLRamPos, true, pass.fresh, pass.second);
            pending = static_cast<int>(p);
        } else {
            hw->SM_ResetSwitchMask();
            pass.result = HL_PageSetPerSocket(pass.op, b, dieBlocks, p, data, words - excluded);
            hw->SM_SetSwitchMask(2, 0);
            bus::write16(m_GangCmpMask, pass.cmpMask);
            DestroyPseudoImagePageInfo(pseudo);
        }
        m_HLRamPos += m_BytesPerPage;
        pass.second = !pass.second;
        pass.drawBlock = p == lastPage ? b + 1 : b;
        pass.drawPage = p == lastPage ? 0 : p + 1;
    }
    if (pending >= 0) {
        if (pass.result == 0)
            HL_CollectPage(pass, static_cast<uint32_t>(pending), b, "Final Prog/Verify fail @ blk %d, page %d\n");
        else
            (void)hw->SM_VerData_GetResult();  // let the run end before the device is reset
    }
    hw->SM_ResetSwitchMask();
}

// The scheme's page: one buffer, which must be the stream's page of the window, or one per
// socket, built from the stream's page in a pseudo window. The scheme is asked for a
// per-socket page twice: against the window still holding its fill, then against the
// stream's page. A head or tail that stays the same was not built from the window: such a
// scheme cannot serve this path, where the window is the only way the image reaches it.
void StdNand::HL_PageData(ImagePageInfo& info, HLPassState& pass, uint32_t b, uint32_t p,
                          BadBlockMgr::DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& pseudo) {
    m_bb_mgr_p->PageDataGet(b, p, mode, data, info);
    if (mode == BadBlockMgr::DATA_MODE_COMMON) {
        const uint64_t pageAddr = (static_cast<uint64_t>(b) * m_PagesPerBlock + p) * m_BytesPerPage;
        const uint64_t want =
            static_cast<uint64_t>(reinterpret_cast<uintptr_t>(info.beg_data_p)) + (pageAddr - pass.start);
        if (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(data[0])) != want) {
            dbgprintf("This special BBM might can't run with HL\n");
            ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "buf_p != data_pp[0]");
        }
        return;
    }
    if (mode != BadBlockMgr::DATA_MODE_PER_DUT) {
        ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, nullptr);
        return;
    }
    CreatePseudoImagePageInfo(pseudo, static_cast<int>(b), static_cast<int>(p));
    HL_SchemePagePerSocket(b, p, data, pseudo);
    const PageEnds probe = pageEnds(data, m_BytesPerPage);

    m_nandapi_p->HL_CopyBRAMBuffer(pseudo.beg_data_p, m_BytesPerPage, m_HLRamPos, pass.fresh);
    // Runs the stream's page holds as the fill itself cannot tell the two answers apart.
    const int sameAsFill = HL_PseudoFillRuns(pseudo);
    HL_SchemePagePerSocket(b, p, data, pseudo);
    const int unserved = unchangedEnds(probe, pageEnds(data, m_BytesPerPage)) & ~sameAsFill;
    if (unserved) DestroyPseudoImagePageInfo(pseudo, unserved);
}

void StdNand::HL_SchemePagePerSocket(uint32_t b, uint32_t p, uint8_t** data, ImagePageInfo& pseudo) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    for (int q = 0; q < 4; ++q) data[q] = nullptr;
    m_bb_mgr_p->PageDataGet(b, p, mode, data, pseudo);
    if (mode == BadBlockMgr::DATA_MODE_COMMON) data[1] = data[2] = data[3] = data[0];
}

// A fresh window's remaining data runs through the stream checksum, so that the host's byte
// count covers the whole window however the device work ended.
void StdNand::HL_DrawRestOfWindow(HLPassState& pass) {
    if (!pass.fresh || pass.drawBlock >= pass.winEnd) return;
    dbgprintf("StdNand::%s_HL() blk %d to %d - Calc CRC\n", pass.name, pass.drawBlock, pass.winEnd - 1);
    uint8_t* buf = pass.scratch.get(m_BytesPerPage);
    for (uint32_t bb = pass.drawBlock; bb < pass.winEnd; ++bb) {
        HL_DrawPages(bb - pass.first, bb == pass.drawBlock ? pass.drawPage : 0, buf);
        if (m_HLFillLevel != m_HLRequiredLevel)
            ExcErrorMsg(hosterror::kAssert, __LINE__, __FILE__,
                        "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
    }
}

void StdNand::HL_EndStream(uint64_t start, bool passRan) {
    m_nandapi_p->SD_MassStorageWaitDone();
    m_nandapi_p->HL_MassStorageSetAddrWrapMode(0);
    m_nandapi_p->SD_MassStorageSetNumPages(16);
    m_nandapi_p->SM_ResetSwitchMask();
    if (!passRan) return;
    m_HLLastPassStart = start;
    if (m_HLSectorsLoaded > 0) {
        uint64_t state = 1;
        uint64_t pos = start + static_cast<uint64_t>(m_HLSectorsLoaded) * kSectorBytes;
        uint64_t arg = 0;
        m_FlashApi->MassStorageCmd(FlashProgAPI::MS_CMD_ADVANCE, state, pos, arg);
    }
}

// --- pages with one buffer per socket ---

int StdNand::HL_PageSetPerSocket(AlgorithmTypes::DEV_OP_E op, uint32_t block, uint32_t* dieBlocks, uint32_t page,
                                 uchar** data, uint32_t words) {
    const uint32_t m = PageDuts(BadBlockMgr::DATA_MODE_PER_DUT, data, 0) & 0xFu;
    if (m == 0) return 0;
    if (m != 0xF) SetDutsState(m);
    int result = 0;
    const uint32_t addr = DeviceAddrCompute(block, page);
    if (op == AlgorithmTypes::PROGRAM) {
        const uint32_t timeout = m_DevParms->ProgTimeout;
        if (BlkAddSet(0x80, false, block, dieBlocks, page, timeout, false) == 0) {
            PageProgramSet(data, words);
            SendCommand(0x10);
            Spin(10);
            (void)BusyWait(static_cast<int>(timeout), AlgorithmTypes::PROGRAM, static_cast<int>(addr), false);
            // Written through the gang port: its status is read there, now.
            m_ProgPending = {true, false, block, page};
            result = ProgStatusCompare();
        } else {
            result = opresult::kProgramFailed;
        }
    } else {
        result = PageReadSetup(block, dieBlocks, page, true, false);
        if (result == 0) result = PageVerifySet(block, page, data, words);
        if (result != 0) result = opresult::kVerifyFailed;
    }
    if (m != 0xF) SetDutsState(0xFF);
    return result;
}
