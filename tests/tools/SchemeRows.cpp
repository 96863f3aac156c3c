#include "SchemeRows.h"

#include "support/StandInScheme.h"

namespace toolstest {

const std::vector<SchemeRow>& SchemeRows() {
    static const std::vector<SchemeRow> rows = {
        // id    options  refusal of the configured device  differing pages
        {0x0, {}, {}, {}},  // "None"
        {0x1, {}, {}, {}},  // "Skip Bad Blocks"
        {0x3C, {{"Bad Block Marker Offset", 2}}, {}, {}},  // "Skip with Specail Bad Block Mark"
        {0x8C, {}, {}, {}},  // "BBM_ReadBack"
        {0x92, {}, {}, {}},  // "EMP File System for SDKR2A"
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
