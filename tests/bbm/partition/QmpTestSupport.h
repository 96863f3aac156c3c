// What the partition scheme tests share: the 48 partition options, the host's block
// declarations in order, one socket's translation.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/host/SimHost.h"
#include "support/SchemeDriver.h"

namespace qmptest {

constexpr uint32_t kUnused = 0xFFFFFFFFu;

struct Part {
    uint32_t start, end, length;
};

// The schemes on the QMP machinery; the last three declare each partition's own blocks.
constexpr uint32_t kTopDownIds[] = {0x1A, 0x69, 0x88, 0x99, 0xBE, 0xD9, 0xDB, 0xDD, 0xE7};
constexpr uint32_t kAnyOrderIds[] = {0x72, 0x74, 0x81};

inline const char* PrefixOf(uint32_t id) { return id == 0x88 ? "IMP" : "QMP"; }

inline std::string OptionName(uint32_t id, uint32_t number, const char* field) {
    return std::string(PrefixOf(id)) + " Partition " + std::to_string(number) + " " + field;
}

// Partition n + 1 is parts[n]; the others are unused (Start and End -1, Length 0).
inline void SetPartitions(sim::SimHost& host, uint32_t id, const std::vector<Part>& parts) {
    for (uint32_t n = 0; n < 16; ++n) {
        const Part p = n < parts.size() ? parts[n] : Part{kUnused, kUnused, 0};
        host.setOption(OptionName(id, n + 1, "Start"), p.start);
        host.setOption(OptionName(id, n + 1, "End"), p.end);
        host.setOption(OptionName(id, n + 1, "Length"), p.length);
    }
}

// The options of the data-offset schemes: "QMP Max Partitions" = parts.size(), the
// partitions numbered from 0 ("QMP Partition 0 Start" ..) and "QMP Data Offset".
inline std::map<std::string, uint32_t> FromZeroPartitions(uint32_t offsetWords, const std::vector<Part>& parts) {
    std::map<std::string, uint32_t> o{{"QMP Max Partitions", static_cast<uint32_t>(parts.size())},
                                      {"QMP Data Offset", offsetWords}};
    for (uint32_t n = 0; n < parts.size(); ++n) {
        o["QMP Partition " + std::to_string(n) + " Start"] = parts[n].start;
        o["QMP Partition " + std::to_string(n) + " End"] = parts[n].end;
        o["QMP Partition " + std::to_string(n) + " Length"] = parts[n].length;
    }
    return o;
}
inline void SetOptions(sim::SimHost& host, const std::map<std::string, uint32_t>& options) {
    for (const auto& [name, value] : options) host.setOption(name, value);
}

// The scheme's block declarations and commits, in the order it made them.
inline std::vector<std::string> Declarations(const sim::SimHost& host) {
    std::vector<std::string> out;
    for (const auto& c : host.calls())
        if (c.rfind("BlockAttrSet(", 0) == 0 || c == "BlockAttrCommit()") out.push_back(c);
    return out;
}
inline std::string Declared(uint32_t block, uint32_t value) {
    return "BlockAttrSet(1," + std::to_string(block) + "," + std::to_string(value) + ")";
}
// Blocks high down to low declared not to be programmed.
inline void ClearedDown(std::vector<std::string>& out, uint32_t high, uint32_t low) {
    for (uint32_t b = high + 1; b-- > low;) out.push_back(Declared(b, 0));
}
constexpr const char* kCommit = "BlockAttrCommit()";

inline uint32_t Physical(BadBlockMgr* s, uint32_t logical, int dut) {
    uint32_t phys[4] = {0, 0, 0, 0};
    s->BlockNumTranslate(logical, phys);
    return phys[dut];
}

// Bytes [from, from + count) of a page.
inline std::vector<uint8_t> Slice(const testsupport::SchemeDriver::Page& p, std::size_t from, std::size_t count) {
    return std::vector<uint8_t>(p.begin() + static_cast<std::ptrdiff_t>(from),
                                p.begin() + static_cast<std::ptrdiff_t>(from + count));
}
// Bytes [from, to) of a page all 0xFF.
inline bool Erased(const testsupport::SchemeDriver::Page& p, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (p[i] != 0xFF) return false;
    return true;
}

// What the scheme's page data give DUT `dut` for logical (block, page), over a window of
// the image's first blocks; null for none.
inline const uint8_t* SchemePageOf(testsupport::SchemeDriver& d, uint32_t block, uint32_t page, int dut,
                                   BadBlockMgr::DATA_MODE_E* mode = nullptr) {
    ImagePageInfo w = d.host.window(0, 3, d.blockBytes());
    BadBlockMgr::DATA_MODE_E m = BadBlockMgr::DATA_MODE_COMMON;
    uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
    d.scheme()->PageDataGet(block, page, m, data, w);
    if (mode) *mode = m;
    return m == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[dut];
}

// 1024 blocks of 2 pages, 256 + 8 words, 16 bad blocks allowed; an image of 200 blocks.
inline testsupport::DriverDevice Device1024() {
    testsupport::DriverDevice d = testsupport::SchemeGeometry(1024, 1024, 2, 16, 256, 8, 16);
    d.imageBlocks = 200;
    return d;
}

}  // namespace qmptest
