// What the skip-with-partition tests share: partitions given in pages as users write them,
// the device they run on and the blocks a scheme's Initialize leaves unflagged.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/host/SimHost.h"
#include "support/SchemeDriver.h"

namespace smptest {

constexpr uint32_t kPagesPerBlock = 64;
constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

// The options as the user writes them: pages.
struct Pages {
    uint32_t start, end, length;
};
// A partition by its blocks and the image blocks it holds.
struct Blocks {
    uint32_t start, end, length;
};
inline Pages InPages(Blocks b) {
    return {b.start * kPagesPerBlock, b.end * kPagesPerBlock + kPagesPerBlock - 1, b.length * kPagesPerBlock};
}

inline std::string OptionName(uint32_t number, const char* field) {
    return "SMP Partition " + std::to_string(number) + " " + field;
}

// "SMP Partition Number" and partitions 1 .. parts.size().
inline void SetPages(sim::SimHost& host, const std::vector<Pages>& parts) {
    host.setOption("SMP Partition Number", static_cast<uint32_t>(parts.size()));
    for (uint32_t n = 0; n < parts.size(); ++n) {
        host.setOption(OptionName(n + 1, "Start"), parts[n].start);
        host.setOption(OptionName(n + 1, "End"), parts[n].end);
        host.setOption(OptionName(n + 1, "Length"), parts[n].length);
    }
}
inline void SetBlocks(sim::SimHost& host, const std::vector<Blocks>& parts) {
    std::vector<Pages> pages;
    for (const Blocks& b : parts) pages.push_back(InPages(b));
    SetPages(host, pages);
}

// 1024 blocks of 64 pages, 256 + 8 words, 16 bad blocks allowed; an image of 8 blocks.
inline testsupport::DriverDevice Device() {
    testsupport::DriverDevice d = testsupport::SchemeGeometry(1024, 1024, kPagesPerBlock, 16, 256, 8, 16);
    d.imageBlocks = 8;
    return d;
}

// Blocks from .. to, inclusive.
inline testsupport::Blocks Range(uint32_t from, uint32_t to) {
    testsupport::Blocks out;
    for (uint32_t b = from; b <= to; ++b) out.push_back(b);
    return out;
}
inline testsupport::Blocks Join(std::vector<testsupport::Blocks> parts) {
    testsupport::Blocks out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// With every block of the device flagged by the host, the blocks whose flag the scheme's
// Initialize cleared.
inline testsupport::Blocks Unflagged(testsupport::SchemeDriver& d, uint32_t id) {
    for (uint32_t b = 0; b < d.params.m_NumBlocks; ++b) d.host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_PROGRAM, b, true);
    if (!d.construct(id)) return {};
    testsupport::Blocks out;
    for (uint32_t b = 0; b < d.params.m_NumBlocks; ++b)
        if (!d.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, b)) out.push_back(b);
    return out;
}

// A socket failure report as (operation, DUT mask, address, expected).
inline std::vector<uint32_t> Report(const sim::SocketFailure& f) { return {f.op, f.dutMask, f.addr, f.expected}; }

inline uint32_t Physical(BadBlockMgr* s, uint32_t logical, int dut) {
    uint32_t phys[4] = {0, 0, 0, 0};
    s->BlockNumTranslate(logical, phys);
    return phys[dut];
}

}  // namespace smptest
