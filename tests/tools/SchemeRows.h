// One row per scheme the module registers: what its whole job and its option check need.
// A new scheme adds its row in SchemeRows.cpp.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "include/ToolDoor.h"

namespace toolstest {

struct SchemeRow {
    uint32_t id = 0;
    // The options it needs to run, by their names in sim/job/OptionNames.cpp.
    std::map<std::string, uint32_t> options;
    // Its refusal of the configured device, after which it runs whole on the test device;
    // code 0: it runs on the configured device.
    struct Refusal {
        const char* step = "";
        uint32_t code = 0;
        const char* text = "";
    } refusesConfigured;
    // (logical block, page) of the pages whose read-back differs from the image by design.
    std::vector<std::pair<uint32_t, uint32_t>> differingPages;
};

const std::vector<SchemeRow>& SchemeRows();
// The options of 16 partitions by block number, the ones not listed (start, end, length)
// unused, as the partition schemes read them ("QMP Partition 1 Start" ..).
std::map<std::string, uint32_t> Partitions(const char* prefix, std::vector<std::array<uint32_t, 3>> used);
// The row of scheme `id`; null when it has none.
const SchemeRow* RowOf(uint32_t id);
// For a scheme whose layout fits neither device: its refusal of the test device, after that
// of the configured one. Null for the others, which run whole on the test device.
const SchemeRow::Refusal* TestDeviceRefusalOf(uint32_t id);
// The schemes the module registers, in registration order (the test kit's stand-in left out).
std::vector<tooldoor::SchemeEntry> ModuleSchemes();

}  // namespace toolstest
