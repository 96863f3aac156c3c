#include "SchemeRows.h"

#include "support/StandInScheme.h"

namespace toolstest {

const std::vector<SchemeRow>& SchemeRows() {
    static const std::vector<SchemeRow> rows = {
        // id    options  refusal of the configured device  differing pages
        {0x0, {}, {}, {}},  // "None"
        {0x1, {}, {}, {}},  // "Skip Bad Blocks"
        {0xB, {}, {}, {{0, 0}}},  // "File System style": its remap table over page 0
        {0x15, {}, {}, {}},  // "1000 Logical Block Skip"
        {0x35, {}, {}, {}},  // "Techsonic Mode4 style": its table block is past the image
        {0x36, {}, {}, {}},  // "1000 Logical Block Skip 2.0"
        {0x48, {}, {}, {}},  // "Techsonic Mode5 style": its table block is past the image
        {0x7F, {}, {"Initialize", 40, "Device with these parameters is not found in table"}, {}},  // "PAN No Map style"
        {0xA9, {}, {"Initialize", 40, "Device with these parameters is not found in table"}, {}},  // "PAN No Map Config style"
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
