// Each simple scheme's destructor writes its own line, then its bases' lines, and gives back
// every host buffer it took.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sim/ose/Kernel.h"
#include "support/SchemeDriver.h"

namespace {

struct DtorCase {
    const char* name;
    uint32_t id;
    std::map<std::string, uint32_t> options;
    std::vector<std::string> lines;
};

class Destructors : public ::testing::TestWithParam<DtorCase> {};

TEST_P(Destructors, WriteTheirLinesAndGiveTheirBuffersBack) {
    const DtorCase& c = GetParam();
    testsupport::SchemeDriver d(testsupport::TestDevice8Bit());
    for (const auto& [name, value] : c.options) d.host.setOption(name, value);
    ASSERT_TRUE(d.run(c.id));
    d.powerDown();
    sim::kernel::clearDebugOutput();
    d.destroy();
    EXPECT_EQ(sim::kernel::debugLines(), c.lines);
    EXPECT_EQ(d.host.liveBuffers(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Simple, Destructors,
    ::testing::Values(
        DtorCase{"SkipBBMark",
                 0x3C,
                 {{"Bad Block Marker Offset", 2}},
                 {"BBMgr_Skip_BBMark: dtor", "BadBlockMgr: dtor"}},
        DtorCase{"SkipInventec", 0x58, {}, {"BBMgr_Skip_Inventec: dtor", "BadBlockMgr: dtor"}},
        DtorCase{"SkipRGB",
                 0x5E,
                 {{"Required good block area: Start block", 100}, {"Required good block area: Number of blocks", 4}},
                 {"BBMgr_Skip_RGB: dtor", "BadBlockMgr: dtor"}},
        DtorCase{"SkipPRA", 0x6B, {{"Blocks of Private Area", 33}}, {"BBMgr_Skip_PRA: dtor", "BadBlockMgr: dtor"}},
        DtorCase{"ReadBack",
                 0x8C,
                 {{"BBM RB: BB Mark Style", 3}, {"BBM RB: BB Mark Location", 2}},
                 {"BBMgr_ReadBack: dtor", "BadBlockMgr: dtor"}},
        DtorCase{"EmpSdkr2a", 0x92, {}, {"BBMgr_EMP_SDKR2A:\tdtor", "BadBlockMgr: dtor"}},
        DtorCase{"Block0Only", 0xD1, {}, {"BBMgr_Block0OnlyType: dtor", "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}},
        DtorCase{"CheckImageEcc",
                 0xFE,
                 {},
                 {"BBMgr_Skip_with_Check_image_ECC: dtor", "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}}),
    [](const ::testing::TestParamInfo<DtorCase>& i) { return std::string(i.param.name); });

}  // namespace
