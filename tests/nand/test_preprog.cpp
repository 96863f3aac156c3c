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

// Pattern pages whose bad-block mark byte (spare byte 5 of the 8-bit device) reads good.
std::vector<uint8_t> patternImage(const Ops& o, uint32_t blocks) {
    std::vector<uint8_t> im(blocks * o.blockBytes());
    for (std::size_t i = 0; i < im.size(); ++i) im[i] = static_cast<uint8_t>(i * 13 + i / 4096);
    for (std::size_t pg = 0; pg < im.size() / o.pageBytes(); ++pg) im[pg * o.pageBytes() + 2048 + 5] = 0xFF;
    return im;
}

std::vector<uint16_t> imagePage(const Ops& o, uint32_t block, uint32_t page) {
    const auto& im = o.p.host.image();
    std::vector<uint16_t> w;
    for (uint32_t i = 0; i < o.pageBytes(); ++i) w.push_back(im[(block * o.shape.pagesPerBlock + page) * o.pageBytes() + i]);
    return w;
}

TEST(StdNandPreProg, TakesTheBlocksFlagForThePassAndGivesItBackOnce) {
    Ops o({}, opsrig::kOpsSchemeId);
    opsConfig().progBlocks = 8;  // the normal pass stays below the pre-programmed places
    opsConfig().preProg = {{3, {10, 11, 12, 13}}, {5, {9, 9, 9, 9}}, {20, {14, 14, 14, 14}}};
    o.p.host.setImage(patternImage(o, 16));
    o.p.host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_PROGRAM, 5, false);
    ASSERT_TRUE(o.start());
    const int held = o.p.host.liveBuffers();
    o.p.host.clearCalls();
    ImagePageInfo w = o.p.host.window(0, 8, o.blockBytes());
    ASSERT_EQ(o.alg->Program(w), 0);  // its first pass pre-programs
    EXPECT_EQ(o.p.host.liveBuffers(), held);
    EXPECT_TRUE(o.debugHas("STDNAND::PreProgVeriBlocks()"));
    // Block 3 is not for the normal pass now; block 5 was never the host's to program.
    EXPECT_EQ(o.p.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 3), 0);
    EXPECT_TRUE(o.alg->PreProgFlag(0));
    EXPECT_FALSE(o.alg->PreProgFlag(1));
    EXPECT_FALSE(o.alg->PreProgFlag(2));
    EXPECT_EQ(countCalls(o, "BlockAttrSet(1,5,0)"), 0);
    // Image block 3 at each socket's own physical block, verified there; the entry past the
    // image is a block of 0xFF at block 14.
    for (int d = 0; d < 4; ++d)
        for (uint32_t pg = 0; pg < 4; ++pg) {
            EXPECT_EQ(o.p.board.nand(d).page(10 + d, pg), imagePage(o, 3, pg)) << "DUT " << d << " page " << pg;
            EXPECT_EQ(o.p.board.nand(d).programCount(14, pg), 1u);
            EXPECT_EQ(o.p.board.nand(d).page(14, pg), std::vector<uint16_t>(o.pageBytes(), 0xFF));
            EXPECT_FALSE(o.p.board.nand(d).isProgrammed(3, pg));  // left alone by the normal pass
            EXPECT_FALSE(o.p.board.nand(d).isProgrammed(5, pg));
            EXPECT_FALSE(o.p.board.nand(d).isProgrammed(9, pg));
            EXPECT_EQ(o.p.board.nand(d).page(4, pg), imagePage(o, 4, pg));
        }
    EXPECT_TRUE(o.p.host.failures().empty());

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

// Without a sector table the sector groups place each image block: block 5 lies in the second
// group, which starts two blocks further on.
TEST(StdNandPreProg, WithoutASectorTableTheSectorGroupsPlaceTheImageBlock) {
    const uint32_t blockWords = 4 * (2048 + 64);
    const DEVSECTORGROUPS groups[] = {{0, 4, blockWords}, {6 * blockWords, 8, blockWords}, {0, 0, 0}};
    opsrig::Shape s;
    s.groups = groups;
    Ops o(s, opsrig::kOpsSchemeId);
    ASSERT_NE(o.alg, nullptr);
    opsConfig().progBlocks = 4;
    opsConfig().preProg = {{5, {12, 12, 12, 12}}, {1, {13, 13, 13, 13}}};
    o.p.host.setImage(patternImage(o, 16));
    ASSERT_TRUE(o.start());
    ASSERT_EQ(o.alg->PreProgVeriBlocks(), 0);
    for (int d = 0; d < 4; ++d)
        for (uint32_t pg = 0; pg < 4; ++pg) {
            EXPECT_EQ(o.p.board.nand(d).page(12, pg), imagePage(o, 7, pg)) << "DUT " << d << " page " << pg;
            EXPECT_EQ(o.p.board.nand(d).page(13, pg), imagePage(o, 1, pg)) << "DUT " << d << " page " << pg;
        }
    // A block past the last group is refused before its flag is taken.
    opsConfig().preProg = {{12, {14, 14, 14, 14}}};
    o.p.host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_PROGRAM, 12, true);
    try {
        o.alg->PreProgVeriBlocks();
        ADD_FAILURE() << "nothing raised";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code(), 553u);
        EXPECT_EQ(e.message(), "Sector #12 lies outside the device sector groups");
    }
    EXPECT_EQ(o.p.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 12), 1);
}

// A power-up gives back a flag that no power-down gave back, as after a job cut short.
TEST(StdNandPreProg, PowerUpAloneGivesBackAFlagStillTaken) {
    Ops o({}, opsrig::kOpsSchemeId);
    opsConfig().progBlocks = 8;
    opsConfig().preProg = {{3, {10, 11, 12, 13}}};
    o.p.host.setImage(patternImage(o, 16));
    ASSERT_TRUE(o.start());
    ASSERT_EQ(o.alg->PreProgVeriBlocks(), 0);
    ASSERT_EQ(o.p.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 3), 0);
    o.p.host.clearCalls();
    ASSERT_EQ(o.alg->PowerUp(), 0);
    EXPECT_EQ(o.p.host.BlockAttrGet(FlashProgAPI::BLOCK_ATTR_PROGRAM, 3), 1);
    EXPECT_FALSE(o.alg->PreProgFlag(0));
    EXPECT_EQ(countCalls(o, "BlockAttrSet(1,3,1)"), 1);
    ASSERT_EQ(o.alg->PowerDown(), 0);
    EXPECT_EQ(countCalls(o, "BlockAttrSet(1,3,1)"), 1);
}

}  // namespace
