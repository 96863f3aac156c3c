/*
 * Runs a NAND algorithm, built from adjusted copies of the global device tables, on a simulated
 * board under a bad-block scheme that tests steer through one shared configuration. The scheme
 * reads opsConfig() inside its hooks, so a setting takes effect at the next call, and some hooks
 * record there what they saw. The Ops constructor prepares board and tables before it creates the
 * algorithm, and start() brings it up. The destructor clears the configuration, so settings belong
 * after the previous rig is gone.
 */
#include "OpsRig.h"

#include <algorithm>

#include "include/FlashAlg64.h"
#include "lm/LM_Phapi.h"
#include "nand/HYN_H9DA2GH1GHAMBR_FBGA137.h"
#include "platform/byteorder.h"
#include "platform/ose.h"
#include "sim/ose/Kernel.h"

namespace opsrig {

OpsSchemeConfig& opsConfig() {
    static OpsSchemeConfig c;
    return c;
}

namespace {

class OpsScheme : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~OpsScheme() override { dbgprintf("OpsScheme: dtor\n"); }
    // The identity goes in first, so a translate hook need write just the sockets it wants to
    // move. The caller provides room for four entries.
    void BlockNumTranslate(uint32_t logical, uint32_t* physical) override {
        for (int i = 0; i < 4; ++i) physical[i] = logical;
        if (opsConfig().translate) opsConfig().translate(logical, physical);
    }
    uint32_t NumBlocksProgGet() override { return opsConfig().progBlocks ? opsConfig().progBlocks : m_NumBlocks; }
    uint32_t NumBlocksReadGet() override { return m_NumBlocks; }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t** data, ImagePageInfo& info) override {
        // end_data_p points at the last byte, not past it, hence the + 1: one block of the default
        // shape spans offsets 0 to 8447 and is recorded as 8448.
        opsConfig().windowBytesSeen.push_back(static_cast<uint32_t>(info.end_data_p - info.beg_data_p + 1));
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        if (opsConfig().pageData) {
            mode = DATA_MODE_PER_DUT;
            opsConfig().pageData(block, page, data);
        }
    }
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& info) override {
        if (opsConfig().readNull && opsConfig().readNull(block, page)) {
            data = nullptr;
            return;
        }
        BadBlockMgr::PageDataGetRead(block, page, data, info);
    }
    void NewImageDataNotify() override { ++opsConfig().newImageDataNotifies; }
    int BBMDisturbBlankCheck() override { return opsConfig().disturb; }
    bool NeedBBMStyleErase() override { return opsConfig().bbmErase; }
    int GetNumBlocksPreProg() override { return static_cast<int>(opsConfig().preProg.size()); }
    // Returns the logical block, with its physical block per socket in block[0..3]; an index past
    // the list gives -1 and leaves block untouched.
    int GetPreProgBlock(uint32_t index, uint32_t* block) override {
        if (index >= opsConfig().preProg.size()) return -1;
        auto& e = opsConfig().preProg[index];
        for (int i = 0; i < 4; ++i) block[i] = e.second[i];
        return static_cast<int>(e.first);
    }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) {
        return new (ALIGNED_BUF) OpsScheme(p->m_NumBlocks, p->m_NumImageBlocks, p->m_PagesPerBlock, p->m_BlkBadMax,
                                           p->m_DataWordsPerPage, p->m_SpareWordsPerPage, p->m_pFlashAPI,
                                           p->m_BusWidth, p->m_DieDevStart, p->m_DieImageStart, p->m_DieDevEnd,
                                           p->m_DieImageEnd, p->m_DevMaxAvailSize, 0);
    }
};

bool query(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
    switch (q) {
    case BadBlockMgr::BBQ_SCHEME_NAME: *out = const_cast<char*>("Operations test scheme"); return true;
    case BadBlockMgr::BBQ_UNIQUE_ID: *out = reinterpret_cast<void*>(static_cast<std::uintptr_t>(kOpsSchemeId)); return true;
    case BadBlockMgr::BBQ_FILE_NAME: *out = const_cast<char*>("..\\OpsRig.cpp"); return true;
    case BadBlockMgr::BBQ_SCHEME_CTR: *out = reinterpret_cast<void*>(&OpsScheme::Construct); return true;
    default: return false;
    }
}

// Initialising this constant performs the registration, so it happens once, with no call from a
// test.
const int registered = BadBlockMgr::AddBBScheme(query);

}  // namespace

Ops::Ops(const Shape& s, uint32_t schemeId) : shape(s) {
    (void)registered;
    sim::NandGeometry g = s.width == 8 ? sim::NandGeometry::small8(s.blocks, s.pagesPerBlock)
                                       : sim::NandGeometry::small16(s.blocks, s.pagesPerBlock);
    g.dataWords = s.dataWords;
    g.spareWords = s.spareWords;
    g.twoByteRead = (s.readOptions & 0x11) != 0;
    if (s.otp) {
        g.otpEntryCmd = s.otp->EntryCmds[0];
        g.otpPages = s.pagesPerBlock;
    }
    p.board.setGeometry(g);
    p.host.setOption("Bad block handling type", schemeId);

    const uint32_t sectors = s.sectors ? s.sectors : s.blocks;
    const uint32_t sectorWords = s.pagesPerBlock * (s.dataWords + s.spareWords);
    // Working on member copies leaves the global tables untouched and keeps the structures alive
    // until the destructor has destroyed the algorithm that was given their addresses.
    parms_ = _parms;
    for (int i = 0; i < 96; ++i) pins_[i] = _pins[i];
    params_ = alg_params;
    parms_.DataWidth = s.width;
    parms_.NumSectors = sectors;
    parms_.DeviceSize = sectors * sectorWords;
    parms_.ReadOptions = s.readOptions;
    parms_.CmdOptions = s.cmdOptions;
    parms_.AlgOptions = s.algOptions;
    // Ranges are inclusive and counted in words, spare included. The default shape has 4 * 2112 =
    // 8448 words per sector, so the first sector is 0 to 8447 and the last of 16 is 126720 to
    // 135167.
    sects_ = {0, sectorWords - 1, (sectors - 1) * sectorWords, sectors * sectorWords - 1};
    params_.NumBlocks = s.blocks;
    params_.NumImageBlocks = s.imageBlocks;
    params_.PagesPerBlock = s.pagesPerBlock;
    params_.BlkBadMax = s.blkBadMax;
    params_.DataWordsPerPage = s.dataWords;
    params_.SpareWordsPerPage = s.spareWords;
    if (s.groups)
        alg = StdNand::CreateObj(&parms_, pins_, const_cast<DEVSECTORGROUPS*>(s.groups), &params_, s.otp, nullptr,
                                 nullptr, AlgorithmTypes::ALGO_TYPE_FLASH64, 0, 0, 0, 0, 0, false);
    else
        alg = StdNand::CreateObj(&parms_, pins_, &sects_, &params_, s.otp, 0, 0, 0, 0, 0, false);
    // A failed creation leaves alg null; start() then answers false and the destructor skips the
    // destruct call.
    if (!alg) return;
    alg->VxPart()->ProgApiPtrSet(&p.host);
}

Ops::~Ops() {
    if (alg) VxAlgorithm::AlgorithmDestruct(alg->VxPart());
    opsConfig() = {};
}

// On a 16-bit device DUT 1, block 2, page 3, word 4 gives 0x3100 + 58 + 249 + 28 + 1 = 0x3250.
std::vector<uint16_t> Ops::pattern(int dut, uint32_t block, uint32_t page) const {
    std::vector<uint16_t> w(shape.dataWords + shape.spareWords);
    const uint16_t mask = shape.width == 8 ? 0xFF : 0xFFFF;
    for (uint32_t k = 0; k < w.size(); ++k)
        w[k] = static_cast<uint16_t>((dut * 0x3100 + block * 0x1D + page * 0x53 + k * 7 + 1) & mask);
    return w;
}

std::vector<uint8_t> Ops::bytesOf(const std::vector<uint16_t>& words) const {
    std::vector<uint8_t> out;
    for (uint16_t v : words) {
        if (shape.width == 8) {
            out.push_back(static_cast<uint8_t>(v));
        } else {
            // High byte first: 0x3250 becomes 0x32, 0x50.
            out.push_back(static_cast<uint8_t>(v >> 8));
            out.push_back(static_cast<uint8_t>(v));
        }
    }
    return out;
}

bool Ops::start() { return alg && alg->Initialize() == 0 && alg->PowerUp() == 0; }

// Writes straight into the devices, without the algorithm, using physical block numbers; a read
// through a translation therefore returns the pattern of the physical block.
void Ops::fillDevices() {
    for (int d = 0; d < 4; ++d)
        for (uint32_t b = 0; b < shape.blocks; ++b)
            for (uint32_t pg = 0; pg < shape.pagesPerBlock; ++pg) p.board.nand(d).loadPage(b, pg, pattern(d, b, pg));
}

// Blocks 2 to 6 in windows of 2 are read as 2-3, 4-5 and 6. windowBlocks is the loop step and has
// to be at least 1. The first nonzero result ends the loop, and that window's bytes are still
// appended.
std::vector<uint8_t> Ops::readAll(int dut, uint32_t first, uint32_t count, uint32_t windowBlocks, int* result) {
    theLM_Phapi.SetSingleSktMode(static_cast<uint16_t>(dut + 1));
    std::vector<uint8_t> out;
    *result = 0;
    for (uint32_t b = first; b < first + count && *result == 0; b += windowBlocks) {
        uint32_t n = std::min(windowBlocks, first + count - b);
        ImagePageInfo w = p.host.readWindow(b, n, blockBytes());
        *result = alg->Read(w);
        out.insert(out.end(), p.host.readBack().begin(), p.host.readBack().end());
    }
    // Reached after a failed read too, so later operations don't stay in single-socket mode.
    theLM_Phapi.SetGangSktMode(0xF);
    return out;
}

std::vector<uint32_t> Ops::failureAddrs(uint32_t op) const {
    std::vector<uint32_t> out;
    for (auto& f : p.host.failures())
        if (f.op == op) out.push_back(f.addr);
    return out;
}

bool Ops::debugHas(const std::string& line) const {
    auto lines = sim::kernel::debugLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace opsrig
