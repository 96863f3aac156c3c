// Blocks a scheme wants programmed first, at physical blocks of its own, and the host flags
// the pre-programming takes from the normal pass and gives back.
#include <gtest/gtest.h>

#include <algorithm>

#include "OpsRig.h"

using opsrig::Ops;
using opsrig::opsConfig;

namespace {

int countCalls(const Ops& o, const std::string& c) {
    auto& calls = o.p.host.calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), c));
}

std::vector<uint8_t> patternImage(const Ops& o, uint32_t blocks) {
    std::vector<uint8_t> im(blocks * o.blockBytes());
    for (std::size_t i = 0; i < im.size(); ++i) im[i] = static_cast<uint8_t>(i * 13 + i / 4096);
    return im;
}

TEST(StdNandPreProg, TakesTheBlocksFlagForThePassAndGivesItBackOnce) {
    Ops o({}, opsrig::kOpsSchemeId);
    opsConfig().preProg = {{3, {10, 11, 12, 13}}, {5, {9, 9, 9, 9}}, {20, {14, 14, 14, 14}}};
    o.p.host.setImage(patternImage(o, 16));
    o.p.host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_PROGRAM, 5, false);
    ASSERT_TRUE(o.start());
    const int held = o.p.host.liveBuffers();
    o.p.host.clearCalls();
    ASSERT_EQ(o.alg->PreProgVeriBlocks(), 0);
    EXPECT_EQ(o.p.host.liveBuffers(), held);
    EXPECT_TRUE(o.debugHas("STDNAND::PreProgVeriBlocks()"));
    // Block 3 is not for the normal pass now; block 5 was never the host's to program.
    EXPECT_EQ(o.p.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 3), 0);
    EXPECT_TRUE(o.alg->PreProgFlag(0));
    EXPECT_FALSE(o.alg->PreProgFlag(1));
    EXPECT_FALSE(o.alg->PreProgFlag(2));
    EXPECT_EQ(countCalls(o, "BlockAttrSet(1,5,0)"), 0);

    ASSERT_EQ(o.alg->PowerDown(), 0);
    EXPECT_EQ(o.p.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 3), 1);
    EXPECT_FALSE(o.alg->PreProgFlag(0));
    ASSERT_EQ(o.alg->PowerUp(), 0);
    ASSERT_EQ(o.alg->PowerDown(), 0);
    EXPECT_EQ(countCalls(o, "BlockAttrSet(1,3,1)"), 1);
    EXPECT_EQ(o.p.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 5), 0);
}

TEST(StdNandPreProg, NothingHappensWithoutPreProgrammedBlocks) {
    Ops o({}, opsrig::kOpsSchemeId);
    ASSERT_TRUE(o.start());
    o.p.host.clearCalls();
    EXPECT_EQ(o.alg->PreProgVeriBlocks(), 0);
    EXPECT_FALSE(o.debugHas("STDNAND::PreProgVeriBlocks()"));
    EXPECT_TRUE(o.p.host.calls().empty());
}

// The sector table holds its first and last sector only: sector addresses come from the layout.
TEST(StdNandPreProg, ABlockPastTheSectorTableIsRefusedBeforeItsFlagIsTaken) {
    opsrig::Shape s;
    s.sectors = 8;
    Ops o(s, opsrig::kOpsSchemeId);
    opsConfig().preProg = {{10, {10, 10, 10, 10}}};
    o.p.host.setImage(patternImage(o, 16));
    ASSERT_TRUE(o.start());
    const int held = o.p.host.liveBuffers();
    try {
        o.alg->PreProgVeriBlocks();
        ADD_FAILURE() << "nothing raised";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Sector #10 lies outside the device sector table");
    }
    EXPECT_EQ(o.p.host.liveBuffers(), held);
    EXPECT_EQ(o.p.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 10), 1);
}

}  // namespace
