// Blank check of the blocks about to be programmed, on both paths, with the scheme's narrowing.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/HostError.h"
#include "support/SimProgrammer.h"
#include "support/StandInScheme.h"
#include "nand/NANDAPI.h"

using testsupport::DeviceShape;
using testsupport::SimProgrammer;
using testsupport::StandIn;

namespace {

// Erased page but for the given word.
std::vector<uint16_t> dirtyPage(const SimProgrammer& o, uint32_t word, uint16_t value) {
    // A page is data followed by spare, one element per word. On an 8-bit device a word carries
    // one byte, so its erased value is 0xFF rather than 0xFFFF.
    std::vector<uint16_t> w(o.shape().dataWords + o.shape().spareWords, o.shape().width == 8 ? 0xFF : 0xFFFF);
    w[word] = value;
    return w;
}

TEST(StdNandBlankCheck, ReportsEachFailingWordWithItsAddressAndSkipsUnflaggedBlocks) {
    SimProgrammer o(DeviceShape::Small8());
    o.host.setOption("Bad block handling type", 0);  // "None": every block
    ASSERT_TRUE(o.start());
    o.board.nand(0).loadPage(9, 2, dirtyPage(o, 5, 0x00));
    // This block is dirty too, but it loses its program flag below, so a second failure would mean
    // that unflagged blocks are still checked.
    o.board.nand(1).loadPage(10, 0, dirtyPage(o, 0, 0x00));
    o.host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_PROGRAM, 10, false);
    ASSERT_EQ(o.nand()->BlankCheck(), 0);  // the host leaves DUT 0 out and goes on
    ASSERT_EQ(o.host.failures().size(), 1u);
    const auto& f = o.host.failures()[0];
    EXPECT_EQ(f.op, 1u);
    EXPECT_EQ(f.dutMask, 0x1);
    // The address is the block shifted left by 12, plus the page, plus the word offset: 0x9000 + 2
    // + 5 = 0x9007.
    EXPECT_EQ(f.addr, 0x9007u);
    EXPECT_EQ(f.expected, 0xFFFFu);
    EXPECT_TRUE(o.debugHas("StdNand::BlankCheck_Std()"));
}

TEST(StdNandBlankCheck, EndsWith3WhenTheHostSaysSo) {
    SimProgrammer o(DeviceShape::Small8());
    o.host.setOption("Bad block handling type", 0);
    ASSERT_TRUE(o.start());
    o.board.nand(2).loadPage(3, 1, dirtyPage(o, 100, 0x7F));
    // A second dirty block after the first: it must stay out of the failure list, because the
    // answer 0 ends the check at block 3.
    o.board.nand(2).loadPage(4, 0, dirtyPage(o, 0, 0x7F));
    o.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    EXPECT_EQ(o.nand()->BlankCheck(), 3);
    EXPECT_EQ(o.failureAddrs(1), (std::vector<uint32_t>{0x3001u + 100}));
}

TEST(StdNandBlankCheck, TheDisturbCheckNarrowsABlockToTheSocketsTheSchemeWrites) {
    SimProgrammer o(DeviceShape::Small8());
    o.host.setOption("Bad block handling type", StandIn::kId);
    StandIn::knobs().disturb = 1;
    StandIn::knobs().perSocket[{7, 0}] = {0x6, nullptr};  // block 7 is not for DUTs 1 and 2
    ASSERT_TRUE(o.start());
    // All four sockets get the same dirty word, so the reported mask shows exactly which ones were
    // compared: 0xF without 0x6 leaves 0x9.
    for (int d = 0; d < 4; ++d) o.board.nand(d).loadPage(7, 1, dirtyPage(o, 3, 0x00));
    // The record is cleared after start-up so that the count below covers the blank check alone,
    // one window for each of the 16 blocks.
    StandIn::record().windowBytes.clear();
    const int held = o.host.liveBuffers();
    ASSERT_EQ(o.nand()->BlankCheck(), 0);
    EXPECT_EQ(o.host.liveBuffers(), held);
    ASSERT_EQ(o.host.failures().size(), 1u);
    EXPECT_EQ(o.host.failures()[0].dutMask, 0x9);
    EXPECT_EQ(o.host.failures()[0].addr, 0x7004u);
    // The window the scheme looks into is the two pages its buffer holds, not a block.
    ASSERT_EQ(StandIn::record().windowBytes.size(), 16u);
    for (uint32_t n : StandIn::record().windowBytes) EXPECT_EQ(n, 2 * o.pageBytes());
}

TEST(StdNandBlankCheck, ASocketWithoutABlockIsLeftOutOfThatBlock) {
    SimProgrammer o(DeviceShape::Small8());
    o.host.setOption("Bad block handling type", StandIn::kId);
    // The scheme fills one physical block per DUT for logical block l; 0xFFFFFFFF tells that DUT 1
    // has none for block 2.
    StandIn::knobs().translate = [](uint32_t l, uint32_t* phys) {
        if (l == 2) phys[1] = 0xFFFFFFFFu;
    };
    ASSERT_TRUE(o.start());
    o.board.nand(1).loadPage(0, 0, dirtyPage(o, 0, 0x00));  // what row 0 would show
    // Block 2 itself is dirty as well, which catches a check that ignores the translation and
    // reads the block of the same number.
    o.board.nand(1).loadPage(2, 0, dirtyPage(o, 0, 0x00));
    // With block 0 unflagged, its dirty page can be reported only if the missing block were
    // wrongly addressed as row 0.
    o.host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_PROGRAM, 0, false);
    ASSERT_EQ(o.nand()->BlankCheck(), 0);
    EXPECT_TRUE(o.host.failures().empty());
    auto& calls = o.host.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DutStateSet(1,3)"), calls.end());
}

struct LevelCase {
    const char* name;
    bool stateMachine;
    uint32_t level;  // 0: option absent
    std::vector<uint32_t> addrs;
};

class BlankCheckCoverage : public ::testing::TestWithParam<LevelCase> {};

// The state machine checks the first pages-per-block / divisor pages; the standard path all.
TEST_P(BlankCheckCoverage, FollowsVerifyLevelOnTheStateMachineOnly) {
    const LevelCase c = GetParam();
    DeviceShape s = DeviceShape::Small8();
    // Bit 2 of the algorithm options keeps the job on the standard path, although the FPGA version
    // set below is the same in every case.
    if (!c.stateMachine) s.algOptions = 1u << 2;
    SimProgrammer o(s);
    o.host.setOption("Bad block handling type", 0);
    o.board.setFpgaVersion(0xF110, 6);
    if (c.level) o.host.setOption("Verify Level", c.level);
    ASSERT_TRUE(o.start());
    // One dirty page lies in each half of the four-page block. Level 50 checks 4 / 2 = 2 pages, so
    // page 1 is found and page 3 is missed; a full check finds both.
    for (uint32_t pg : {1u, 3u}) o.board.nand(1).loadPage(5, pg, dirtyPage(o, 0, 0x00));
    // The answer 1 goes on with the DUT still taking part, so a second bad page in the same block
    // is reported too.
    o.host.setFailAnswer([](const sim::SocketFailure&) { return 1; });
    ASSERT_EQ(o.nand()->BlankCheck(), 0);
    EXPECT_EQ(o.failureAddrs(1), c.addrs);
    for (auto& f : o.host.failures()) EXPECT_EQ(f.dutMask, 0x2);
    EXPECT_EQ(o.debugHas("StdNand::BlankCheck_SM() - Checking 2 device pages per device block"),
              c.stateMachine && c.level == 50);
    EXPECT_TRUE(o.debugHas(c.stateMachine ? "StdNand::BlankCheck_SM()" : "StdNand::BlankCheck_Std()"));
}

INSTANTIATE_TEST_SUITE_P(
    Levels, BlankCheckCoverage,
    ::testing::Values(LevelCase{"StateMachineLevel50", true, 50, {0x5001}},
                      LevelCase{"StateMachineAllPages", true, 0, {0x5001, 0x5003}},
                      LevelCase{"StandardPathLevel50", false, 50, {0x5001, 0x5003}}),
    [](const ::testing::TestParamInfo<LevelCase>& i) { return i.param.name; });

// The buffers a blank check takes from the host, when it cannot give them: the disturb
// window on either path, the state machine's page of ones; nothing stays taken.
TEST(StdNandBlankCheck, ABufferTheHostCannotGiveIsRefused) {
    struct Case {
        const char* name;
        bool stateMachine, disturb;
    };
    for (const Case& c : {Case{"StandardDisturbWindow", false, true}, Case{"StateMachineDisturbWindow", true, true},
                          Case{"StateMachineOnes", true, false}}) {
        SCOPED_TRACE(c.name);
        SimProgrammer o(DeviceShape::Small8());
        // The FPGA version selects the path here: 0xF110 revision 6 runs the state machine, 0x0008
        // the standard path.
        o.board.setFpgaVersion(c.stateMachine ? 0xF110 : 0x0008, c.stateMachine ? 6 : 0);
        o.host.setOption("Bad block handling type", StandIn::kId);
        // With the disturb check off, the first buffer the state machine asks for is its page of
        // ones, so the same failure point reaches a different allocation.
        StandIn::knobs().disturb = c.disturb ? 1 : 0;
        ASSERT_TRUE(o.start());
        const int held = o.host.liveBuffers();
        // Armed after start-up, so the refusal hits the first allocation of the blank check and
        // not one made while starting.
        o.host.failBufAllocAt(1);
        testsupport::ExpectHostError([&] { o.nand()->BlankCheck(); }, 553, "No Enough Memory!");
        EXPECT_EQ(o.host.liveBuffers(), held);
        // The refusal happens once, so a repeated check must pass and power-down must work, which
        // shows that the error left the module usable.
        EXPECT_EQ(o.nand()->BlankCheck(), 0);
        EXPECT_EQ(o.nand()->PowerDown(), 0);
        // The knobs are reached through static calls and outlive this programmer, so they are
        // reset before the next case.
        StandIn::reset();
    }
}

}  // namespace
