#include "SchemeRows.h"

#include "support/StandInScheme.h"

namespace toolstest {

namespace {

const char* const kLargePageOnly = "Only Large page devices supportted by this BBM now";

// Every page of the given logical blocks of the configured device.
std::vector<std::pair<uint32_t, uint32_t>> PagesOf(std::initializer_list<uint32_t> blocks) {
    std::vector<std::pair<uint32_t, uint32_t>> pages;
    for (uint32_t b : blocks)
        for (uint32_t p = 0; p < 64; ++p) pages.emplace_back(b, p);
    return pages;
}

}  // namespace

const std::vector<SchemeRow>& SchemeRows() {
    static const std::vector<SchemeRow> rows = {
        // id    options  refusal of the configured device  differing pages
        {0x0, {}, {}, {}},  // "None"
        {0x1, {}, {}, {}},  // "Skip Bad Blocks"
        {0xB, {}, {}, {{0, 0}}},  // "File System style": its remap table over page 0
        {0x15, {}, {}, {}},  // "1000 Logical Block Skip"
        {0x27, {}, {"Initialize", 552, "Only 8 bit devices supported by this BBM"}, {{0, 15}}},  // "Skip PalmOne"
        {0x35, {}, {}, {}},  // "Techsonic Mode4 style": its table block is past the image
        {0x36, {}, {}, {}},  // "1000 Logical Block Skip 2.0"
        {0x3C, {{"Bad Block Marker Offset", 2}}, {}, {}},  // "Skip with Specail Bad Block Mark"
        {0x48, {}, {}, {}},  // "Techsonic Mode5 style": its table block is past the image
        {0x58, {}, {"Initialize", 553, kLargePageOnly}, {}},  // "Skip_Inventec"
        {0x5E, {{"Required good block area: Start block", 100}, {"Required good block area: Number of blocks", 4}},
         {"Initialize", 553, kLargePageOnly}, {}},  // "Skip with Required Good Blocks"
        {0x6B, {{"Blocks of Private Area", 33}}, {"Initialize", 553, kLargePageOnly},
         {}},  // "Skip Bad Blocks within PrivateArea"
        {0x7F, {}, {"Initialize", 40, "Device with these parameters is not found in table"}, {}},  // "PAN No Map style"
        {0x8C, {}, {}, {}},  // "BBM_ReadBack"
        {0x92, {}, {}, {}},  // "EMP File System for SDKR2A"
        {0xA6, {}, {}, {{0, 63}}},  // "Skip HCC EFFS"
        {0xA9, {}, {"Initialize", 40, "Device with these parameters is not found in table"}, {}},  // "PAN No Map Config style"
        {0xD1, {}, {}, PagesOf({1, 2})},  // "Block 0 Only": the host is told to program block 0 alone
        {0xE3, {}, {"Initialize", 553, "Not supported NAND GEOMETRY "}, {}},  // "Skip_SG_BBT"
        {0xF7, {}, {}, {}},  // "Skip BBT"
        {0xFE, {}, {}, {}},  // "Skip with Check image ECC"
    };
    return rows;
}

const SchemeRow* RowOf(uint32_t id) {
    for (const auto& r : SchemeRows())
        if (r.id == id) return &r;
    return nullptr;
}

std::vector<tooldoor::SchemeEntry> ModuleSchemes() {
    std::vector<tooldoor::SchemeEntry> out;
    for (auto& s : tooldoor::RegisteredSchemes())
        if (s.id != testsupport::StandIn::kId) out.push_back(s);
    return out;
}

}  // namespace toolstest
