// Whether Initialize offers the accelerated Hyper-Lift path on an HL FPGA.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/SimProgrammer.h"
#include "support/TestNames.h"

using testsupport::SimProgrammer;

namespace {

struct HLRule {
    const char* option;
    const char* text;
};

// The rules fire on any FPGA; only the HL FPGA then offers the path. Its self-tests make each
// Initialize on it slow, so the rules are checked on the standard FPGA.
class StdNandHLEnablement : public ::testing::TestWithParam<HLRule> {
protected:
    void SetUp() override { p.host.setOption("Bad block handling type", 1); }
    StdNand* nand() { return p.nand(); }
    bool hlSupported() { return nand()->IsSupported(AlgorithmTypes::ALG_SUPPORT_HL, nullptr); }
    bool logged(const std::string& line) const { return p.logged(line); }
    SimProgrammer p;
};

TEST_F(StdNandHLEnablement, OnTheHLFPGAThePathIsOfferedUntilARuleFires) {
    p.board.fpga.setVersion(0xF112, 2);
    // On-chip ECC counts only for blocks the host programs: none here.
    p.host.setOption("Hardware ECC", 1);
    for (uint32_t b = 0; b < 2048; ++b) p.host.setBlockAttr(1, b, false);
    ASSERT_EQ(nand()->Initialize(), 0);
    EXPECT_TRUE(hlSupported());
    EXPECT_FALSE(logged("Disable HL as On-Chip ECC enabled.\n"));
    EXPECT_TRUE(logged("WARNNING: Hyper-Lift can't fully support checking BB mark within data file\n"));
    EXPECT_TRUE(logged("Hyper-Lift can be disabled via speical feature [Disable Hyper-Lift]\n"));
    p.host.setOption("Disable Hyper-Lift", 1);
    ASSERT_EQ(nand()->Initialize(), 0);
    EXPECT_FALSE(hlSupported());
}

// Each rule disables the path for the module's life: a later job without the option keeps it off.
TEST_P(StdNandHLEnablement, ARuleDisablesItForTheModulesLife) {
    p.host.setOption(GetParam().option, 1);
    ASSERT_EQ(nand()->Initialize(), 0);
    EXPECT_TRUE(logged(GetParam().text));
    EXPECT_FALSE(logged("WARNNING: Hyper-Lift can't fully support checking BB mark within data file\n"));
    p.host.clearOption(GetParam().option);
    p.host.clearEventLog();
    ASSERT_EQ(nand()->Initialize(), 0);
    EXPECT_FALSE(logged("WARNNING: Hyper-Lift can't fully support checking BB mark within data file\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, StdNandHLEnablement,
    ::testing::Values(HLRule{"Skip Free Pages", "Disable HL as Skip Free Pages enabled.\n"},
                      HLRule{"Skip Last Free Space", "Disable HL as Skip Free Pages enabled.\n"},
                      HLRule{"Hardware ECC", "Disable HL as On-Chip ECC enabled.\n"},
                      HLRule{"Disable Hyper-Lift", "Disable HL as special feature disabled it\n"}),
    [](const ::testing::TestParamInfo<HLRule>& i) { return testsupport::NameOf(i.param.option); });

}  // namespace
