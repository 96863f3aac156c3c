// Small helpers the simple schemes' tests share.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/SchemeDriver.h"

namespace simpletest {

// `count` blocks from `from` on.
inline testsupport::Blocks BlockRange(uint32_t from, uint32_t count) {
    testsupport::Blocks b;
    for (uint32_t i = 0; i < count; ++i) b.push_back(from + i);
    return b;
}

// Where the driver's scheme puts logical block `logical` on DUT `dut`.
inline uint32_t Translated(testsupport::SchemeDriver& d, uint32_t logical, int dut) {
    uint32_t phys[4] = {0, 0, 0, 0};
    d.scheme()->BlockNumTranslate(logical, phys);
    return phys[dut & 3];
}

// The power-up failed DUTs `dutMask` alone, in one report (6, mask, 0, 1), its event-log
// line last; an empty `line`: no socket failed.
inline void ExpectOnlyFailure(const testsupport::SchemeDriver& d, uint8_t dutMask, const std::string& line) {
    if (line.empty()) {
        EXPECT_TRUE(d.host.failures().empty());
        return;
    }
    ASSERT_EQ(d.host.failures().size(), 1u);
    const sim::SocketFailure& f = d.host.failures()[0];
    EXPECT_EQ(f.op, 6u);
    EXPECT_EQ(f.dutMask, dutMask);
    EXPECT_EQ(f.addr, 0u);
    EXPECT_EQ(f.expected, 1u);
    ASSERT_FALSE(d.host.eventLog().empty());
    EXPECT_EQ(d.host.eventLog().back(), line);
}

}  // namespace simpletest
