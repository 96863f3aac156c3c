// The bad-block schemes the module carries, as its registry holds them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim::job {

struct SchemeInfo {
    uint32_t id = 0;
    std::string name;
    std::string source;
};

// In registration order.
std::vector<SchemeInfo> registeredSchemes();

}  // namespace sim::job
