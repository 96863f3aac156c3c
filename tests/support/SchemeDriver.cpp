#include "support/SchemeDriver.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "include/ToolDoor.h"
#include "lm/LM_Phapi.h"
#include "platform/bus.h"
#include "sim/board/AddressMap.h"
#include "sim/ose/Kernel.h"

namespace testsupport {

BadBlockMgr::BB_SCHEME_PARAMS SchemeGeometry(uint32_t blocks, uint32_t imageBlocks, uint32_t pagesPerBlock,
                                             uint32_t blkBadMax, uint32_t dataWords, uint32_t spareWords,
                                             uint8_t busWidth) {
    BadBlockMgr::BB_SCHEME_PARAMS p{};
    p.m_NumBlocks = blocks;
    p.m_NumImageBlocks = imageBlocks;
    p.m_PagesPerBlock = pagesPerBlock;
    p.m_BlkBadMax = blkBadMax;
    p.m_DataWordsPerPage = dataWords;
    p.m_SpareWordsPerPage = spareWords;
    p.m_pFlashAPI = nullptr;
    p.m_BusWidth = busWidth;
    const uint32_t blockBytes = (dataWords + spareWords) * (busWidth / 8u) * pagesPerBlock;
    p.m_DieDevStart = 0;
    p.m_DieImageStart = 0;
    p.m_DieDevEnd = blocks * blockBytes;
    p.m_DieImageEnd = imageBlocks * blockBytes;
    p.m_DevMaxAvailSize = 0;
    return p;
}

std::vector<uint8_t> PatternImage(uint32_t blocks, uint32_t pagesPerBlock, uint32_t bytesPerPage) {
    std::vector<uint8_t> img(static_cast<std::size_t>(blocks) * pagesPerBlock * bytesPerPage);
    std::size_t k = 0;
    for (uint32_t b = 0; b < blocks; ++b)
        for (uint32_t p = 0; p < pagesPerBlock; ++p)
            for (uint32_t j = 0; j < bytesPerPage; ++j, ++k) {
                uint8_t v;
                switch (j) {
                case 0: v = static_cast<uint8_t>(b >> 8); break;
                case 1: v = static_cast<uint8_t>(b); break;
                case 2: v = static_cast<uint8_t>(p >> 8); break;
                case 3: v = static_cast<uint8_t>(p); break;
                default: v = static_cast<uint8_t>((static_cast<uint32_t>(k) * 2654435761u) >> 24);
                }
                img[k] = v;
            }
    return img;
}

SchemeDriver::SchemeDriver(const BadBlockMgr::BB_SCHEME_PARAMS& geometry) : params(geometry) {
    params.m_pFlashAPI = &host;
    sim::kernel::clearDebugOutput();
    tooldoor::ReloadModuleState();
    theLM_Phapi.LMRegisterAPI(&host);
    host.setImage(PatternImage(params.m_NumImageBlocks, params.m_PagesPerBlock, bytesPerPage()));
}

SchemeDriver::~SchemeDriver() {
    destroy();
    tooldoor::ReloadModuleState();
}

void SchemeDriver::destroy() {
    if (scheme_) BadBlockMgr::DeleteObj(scheme_);
    scheme_ = nullptr;
}

uint32_t SchemeDriver::bytesPerPage() const {
    return (params.m_DataWordsPerPage + params.m_SpareWordsPerPage) * (params.m_BusWidth / 8u);
}

void SchemeDriver::setActive(uint8_t dutMask) {
    const uint32_t reg6 = sim::addr::regIndex(6);
    const uint16_t r = bus::read16(reg6);
    bus::write16(reg6, static_cast<uint16_t>((r & 0x0FFF) | ((dutMask & 0xF) << 12)));
}

void SchemeDriver::setBadBlocks(int dut, std::vector<uint32_t> blocks) {
    bad_[dut & 3] = std::set<uint32_t>(blocks.begin(), blocks.end());
}

BadBlockMgr* SchemeDriver::construct(uint32_t id) {
    host.setOption(BadBlockMgr::m_spec_func_BB_type, id);
    return constructAsIs(nullptr);
}

BadBlockMgr* SchemeDriver::constructAsIs(const char* optionName) {
    destroy();
    scheme_ = BadBlockMgr::Construct(&params, optionName);
    if (!scheme_) return nullptr;
    markOffset_ = scheme_->GetBadBlockMarkOffset();
    scheme_->Initialize();
    scheme_->NewImageDataNotify();
    return scheme_;
}

BadBlockMgr* SchemeDriver::adopt(BadBlockMgr* s, bool initialize) {
    destroy();
    scheme_ = s;
    if (s && initialize) {
        markOffset_ = s->GetBadBlockMarkOffset();
        s->Initialize();
        s->NewImageDataNotify();
    }
    return s;
}

bool SchemeDriver::powerUp() {
    if (!scheme_) throw std::logic_error("SchemeDriver::powerUp without a scheme");
    const uint16_t active = ActiveDUTMaskGet();
    table_.assign(params.m_NumBlocks, 0);
    for (int s = 0; s < 4; ++s) {
        if (!reportInactiveSockets && !(active & (1u << s))) continue;
        for (uint32_t b : bad_[s])
            if (b < params.m_NumBlocks) table_[b] = static_cast<uint8_t>(table_[b] | (1u << s));
    }
    scheme_->NewDevicesNotify();
    for (uint32_t b = 0; b < params.m_NumBlocks; ++b)
        if (table_[b] && scheme_->ReportBadBlock(table_[b], b) != 0)
            throw std::logic_error("ReportBadBlock answered nonzero for block " + std::to_string(b));
    scheme_->ReportBackBadBlock(table_.data());
    scheme_->PostBadBlockInfo();
    return scheme_->BadBlocksReadNotify();
}

void SchemeDriver::program() {
    if (!scheme_) throw std::logic_error("SchemeDriver::program without a scheme");
    const uint32_t total = scheme_->NumBlocksProgGet();
    const uint32_t step = windowBlocks ? windowBlocks : std::max<uint32_t>(total, 1);
    const uint32_t bpw = params.m_BusWidth / 8u;
    for (uint32_t first = 0; first < total; first += step) {
        const uint32_t count = std::min(step, total - first);
        ImagePageInfo win = host.window(first, count, blockBytes());
        for (uint32_t b = first; b < first + count; ++b) {
            if (!host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b)) continue;
            uint32_t phys[4] = {0, 0, 0, 0};
            scheme_->BlockNumTranslate(b, phys);
            for (uint32_t p = 0; p < params.m_PagesPerBlock; ++p) {
                const uint32_t words = scheme_->NumWordsProgPerPageGet(b, p);
                BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
                uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
                scheme_->PageDataGet(b, p, mode, data, win);
                if (words == 0) continue;
                // Sockets failed so far are no longer strobed.
                const uint16_t live = ActiveDUTMaskGet();
                for (int s = 0; s < 4; ++s) {
                    if (!(live & (1u << s))) continue;
                    const uint8_t* src = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[s];
                    const uint32_t pb = phys[s];
                    if (!src || pb == 0xFFFFFFFFu || pb >= params.m_NumBlocks) continue;
                    Page bytes(std::max(bytesPerPage(), words * bpw), 0xFF);
                    std::copy(src, src + static_cast<std::size_t>(words) * bpw, bytes.begin());
                    auto& pages = device_[s][pb];
                    if (pages.count(p)) rewrites_.push_back({s, pb, p});
                    if (bad_[s].count(pb)) badWrites_.push_back({s, pb, p});
                    pages[p] = std::move(bytes);
                }
            }
        }
    }
}

std::vector<uint8_t> SchemeDriver::read(int dut) {
    if (!scheme_) throw std::logic_error("SchemeDriver::read without a scheme");
    std::vector<uint8_t> out;
    const uint32_t total = scheme_->NumBlocksReadGet();
    const uint32_t step = windowBlocks ? windowBlocks : std::max<uint32_t>(total, 1);
    const uint32_t bpw = params.m_BusWidth / 8u;
    for (uint32_t first = 0; first < total; first += step) {
        const uint32_t count = std::min(step, total - first);
        ImagePageInfo win = host.readWindow(first, count, blockBytes());
        for (uint32_t b = first; b < first + count; ++b) {
            uint32_t phys[4] = {0, 0, 0, 0};
            scheme_->BlockNumTranslate(b, phys);
            for (uint32_t p = 0; p < params.m_PagesPerBlock; ++p) {
                uint8_t* dst = nullptr;
                scheme_->PageDataGetRead(b, p, dst, win);
                if (!dst) continue;
                const uint32_t n = scheme_->NumWordsReadPerPageGet(b, p) * bpw;
                if (dst < win.beg_data_p || (n && dst + n - 1 > win.end_data_p))
                    throw std::logic_error("read page outside the host's read window");
                const uint32_t pb = phys[dut & 3];
                Page src = pb == 0xFFFFFFFFu || pb >= params.m_NumBlocks ? Page(n, 0xFF) : bytes(dut, pb, p);
                std::copy(src.begin(), src.begin() + std::min<std::size_t>(n, src.size()), dst);
            }
        }
        out.insert(out.end(), host.readBack().begin(), host.readBack().end());
    }
    return out;
}

const SchemeDriver::Page* SchemeDriver::page(int dut, uint32_t block, uint32_t pg) const {
    const Device& d = device_[dut & 3];
    auto b = d.find(block);
    if (b == d.end()) return nullptr;
    auto p = b->second.find(pg);
    return p == b->second.end() ? nullptr : &p->second;
}

SchemeDriver::Page SchemeDriver::bytes(int dut, uint32_t block, uint32_t pg) const {
    const Page* p = page(dut, block, pg);
    return p ? *p : Page(bytesPerPage(), 0xFF);
}

SchemeDriver::Page SchemeDriver::imagePage(uint32_t block, uint32_t pg) const {
    const std::size_t off = (static_cast<std::size_t>(block) * params.m_PagesPerBlock + pg) * bytesPerPage();
    const auto& img = host.image();
    if (off >= img.size()) return Page(bytesPerPage(), 0xFF);
    const std::size_t n = std::min<std::size_t>(bytesPerPage(), img.size() - off);
    Page out(img.begin() + static_cast<std::ptrdiff_t>(off), img.begin() + static_cast<std::ptrdiff_t>(off + n));
    out.resize(bytesPerPage(), 0xFF);
    return out;
}

}  // namespace testsupport
