// Blocks a scheme wants programmed first, at physical blocks of its own, and the host flags
// the pre-programming takes from the normal pass and gives back.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/HostError.h"
#include "support/SimProgrammer.h"
#include "support/StandInScheme.h"

using testsupport::DeviceShape;
using testsupport::ExpectHostError;
using testsupport::SimProgrammer;
using testsupport::StandIn;

namespace {

int countCalls(const SimProgrammer& o, const std::string& c) {
    auto& calls = o.host.calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), c));
}

TEST(StdNandPreProg, TakesTheBlocksFlagForThePassAndGivesItBackOnce) {
    SimProgrammer o(DeviceShape::Small8());
    o.host.setOption("Bad block handling type", StandIn::kId);
    StandIn::knobs().progBlocks = 8;  // the normal pass stays below the pre-programmed places
    StandIn::knobs().preProg = {{3, {10, 11, 12, 13}}, {5, {9, 9, 9, 9}}, {20, {14, 14, 14, 14}}};
    o.host.setImage(o.patternImage());
    o.host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_PROGRAM, 5, false);
    ASSERT_TRUE(o.start());
    const int held = o.host.liveBuffers();
    o.host.clearCalls();
    ImagePageInfo w = o.host.window(0, 8, o.blockBytes());
    ASSERT_EQ(o.nand()->Program(w), 0);  // its first pass pre-programs
    EXPECT_EQ(o.host.liveBuffers(), held);
    EXPECT_TRUE(o.debugHas("STDNAND::PreProgVeriBlocks()"));
    // Block 3 is not for the normal pass now; block 5 was never the host's to program.
    EXPECT_EQ(o.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 3), 0);
    EXPECT_EQ(countCalls(o, "BlockAttrSet(1,5,0)"), 0);
    // Image block 3 at each socket's own physical block, verified there; the entry past the
    // image is a block of 0xFF at block 14.
    for (int d = 0; d < 4; ++d)
        for (uint32_t pg = 0; pg < 4; ++pg) {
            EXPECT_EQ(o.board.nand(d).page(10 + d, pg), o.imageWords(3, pg)) << "DUT " << d << " page " << pg;
            EXPECT_EQ(o.board.nand(d).programCount(14, pg), 1u);
            EXPECT_EQ(o.board.nand(d).page(14, pg), std::vector<uint16_t>(o.pageBytes(), 0xFF));
            EXPECT_FALSE(o.board.nand(d).isProgrammed(3, pg));  // left alone by the normal pass
            EXPECT_FALSE(o.board.nand(d).isProgrammed(5, pg));
            EXPECT_FALSE(o.board.nand(d).isProgrammed(9, pg));
            EXPECT_EQ(o.board.nand(d).page(4, pg), o.imageWords(4, pg));
        }
    EXPECT_TRUE(o.host.failures().empty());

    ASSERT_EQ(o.nand()->PowerDown(), 0);
    EXPECT_EQ(o.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 3), 1);
    ASSERT_EQ(o.nand()->PowerUp(), 0);
    ASSERT_EQ(o.nand()->PowerDown(), 0);
    EXPECT_EQ(countCalls(o, "BlockAttrSet(1,3,1)"), 1);
    EXPECT_EQ(o.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 5), 0);
}

TEST(StdNandPreProg, NothingHappensWithoutPreProgrammedBlocks) {
    SimProgrammer o(DeviceShape::Small8());
    o.host.setOption("Bad block handling type", StandIn::kId);
    ASSERT_TRUE(o.start());
    o.host.clearCalls();
    EXPECT_EQ(o.nand()->PreProgVeriBlocks(), 0);
    EXPECT_FALSE(o.debugHas("STDNAND::PreProgVeriBlocks()"));
    EXPECT_TRUE(o.host.calls().empty());
}

// The sector table holds its first and last sector only: sector addresses come from the layout.
TEST(StdNandPreProg, ABlockPastTheSectorTableIsRefusedBeforeItsFlagIsTaken) {
    DeviceShape s = DeviceShape::Small8();
    s.sectors = 8;
    SimProgrammer o(s);
    o.host.setOption("Bad block handling type", StandIn::kId);
    StandIn::knobs().preProg = {{10, {10, 10, 10, 10}}};
    o.host.setImage(o.patternImage());
    ASSERT_TRUE(o.start());
    const int held = o.host.liveBuffers();
    ExpectHostError([&] { o.nand()->PreProgVeriBlocks(); }, 553, "Sector #10 lies outside the device sector table");
    EXPECT_EQ(o.host.liveBuffers(), held);
    EXPECT_EQ(o.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 10), 1);
}

// Without a sector table the sector groups place each image block: block 5 lies in the second
// group, which starts two blocks further on.
TEST(StdNandPreProg, WithoutASectorTableTheSectorGroupsPlaceTheImageBlock) {
    const uint32_t blockWords = 4 * (2048 + 64);
    const DEVSECTORGROUPS groups[] = {{0, 4, blockWords}, {6 * blockWords, 8, blockWords}, {0, 0, 0}};
    DeviceShape s = DeviceShape::Small8();
    s.groups = groups;
    SimProgrammer o(s);
    o.host.setOption("Bad block handling type", StandIn::kId);
    ASSERT_NE(o.alg, nullptr);
    StandIn::knobs().progBlocks = 4;
    StandIn::knobs().preProg = {{5, {12, 12, 12, 12}}, {1, {13, 13, 13, 13}}};
    o.host.setImage(o.patternImage());
    ASSERT_TRUE(o.start());
    ASSERT_EQ(o.nand()->PreProgVeriBlocks(), 0);
    for (int d = 0; d < 4; ++d)
        for (uint32_t pg = 0; pg < 4; ++pg) {
            EXPECT_EQ(o.board.nand(d).page(12, pg), o.imageWords(7, pg)) << "DUT " << d << " page " << pg;
            EXPECT_EQ(o.board.nand(d).page(13, pg), o.imageWords(1, pg)) << "DUT " << d << " page " << pg;
        }
    // A block past the last group is refused before its flag is taken.
    StandIn::knobs().preProg = {{12, {14, 14, 14, 14}}};
    o.host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_PROGRAM, 12, true);
    ExpectHostError([&] { o.nand()->PreProgVeriBlocks(); }, 553, "Sector #12 lies outside the device sector groups");
    EXPECT_EQ(o.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 12), 1);
}

// A job cut short ends without power-down, holding the flag its pre-programming took: the
// next job's power-up, or already its Initialize, gives it back, once, and the block is the
// host's to program again.
class StdNandPreProgGiveBack : public ::testing::TestWithParam<bool> {};

TEST_P(StdNandPreProgGiveBack, AFlagAJobLeftTakenGoesBackOnce) {
    const bool byInitialize = GetParam();
    SimProgrammer o(DeviceShape::Small8());
    o.host.setOption("Bad block handling type", StandIn::kId);
    StandIn::knobs().progBlocks = 8;
    StandIn::knobs().preProg = {{3, {10, 11, 12, 13}}};
    o.host.setImage(o.patternImage());
    ASSERT_TRUE(o.start());
    ASSERT_EQ(o.programWindow(0, 8), 0);  // its first pass pre-programs
    ASSERT_EQ(o.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 3), 0);

    o.host.clearCalls();
    if (byInitialize) {
        ASSERT_EQ(o.nand()->Initialize(), 0);
        EXPECT_EQ(o.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 3), 1);
    }
    o.board.setGeometry(o.shape().devices());
    ASSERT_EQ(o.nand()->PowerUp(), 0);
    EXPECT_EQ(o.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 3), 1);
    StandIn::knobs().preProg.clear();
    ASSERT_EQ(o.programWindow(0, 8), 0);
    for (int d = 0; d < 4; ++d)
        for (uint32_t pg = 0; pg < 4; ++pg) EXPECT_EQ(o.board.nand(d).page(3, pg), o.imageWords(3, pg)) << d;
    ASSERT_EQ(o.nand()->PowerDown(), 0);
    EXPECT_EQ(countCalls(o, "BlockAttrSet(1,3,1)"), 1);
}

INSTANTIATE_TEST_SUITE_P(NextJob, StdNandPreProgGiveBack, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "ByInitialize" : "ByPowerUp"); });

}  // namespace
