// Verify on the standard and the state-machine path: the bit errors allowed per page, the
// state machine's per-block budget, "Verify Level" and the host's operation codes.
#include <gtest/gtest.h>

#include <algorithm>

#include "PathFixture.h"
#include "support/HostError.h"

namespace pathtest {
namespace {

using testsupport::StandIn;
// Passed to start() by the tests that set knobs; those that leave the knobs alone pass 0.
constexpr uint32_t kSchemeId = StandIn::kId;
// Returns a reference to shared settings, so a test changes them in place. The tests here do so
// before start().
StandIn::Knobs& knobs() { return StandIn::knobs(); }

constexpr uint32_t kOpVerify = 5;
constexpr uint32_t kOpProgram = 3;

// Flips one bit in each of `n` words of DUT `dut`'s page, 10 words apart from word 10.
void flipBits(testsupport::SimProgrammer& f, int dut, uint32_t block, uint32_t page, int n, uint32_t firstCol = 10) {
    // One bit per word makes the number of flipped words equal to the number of bit errors, and
    // the spacing of 10 lets a test tell from the reported element which flip ended the compare:
    // the third one sits at word 30.
    for (int i = 0; i < n; ++i)
        f.board.nand(dut).addBitFlip(block, page, firstCol + 10 * static_cast<uint32_t>(i), 0x0100);
}

// Flips `n` bits of DUT `dut`'s page: more than a page's words hold one apiece, a word's
// sixteen at a time.
void flipManyBits(testsupport::SimProgrammer& f, int dut, uint32_t block, uint32_t page, int n) {
    // n is signed so that taking 16 from a smaller rest ends the loop. 80 flips become five full
    // words at 10 to 50; a rest of 3 would give the mask 0x7.
    for (uint32_t col = 10; n > 0; col += 10, n -= 16)
        f.board.nand(dut).addBitFlip(block, page, col, n >= 16 ? 0xFFFF : static_cast<uint16_t>((1u << n) - 1));
}

// One row of the allowance table. The rows show how the two limits combine: with option 3 and
// scheme limit 1, two flips fail, so the scheme can tighten the host's option; with scheme limit 3
// and no option, one flip fails, so the scheme alone grants nothing.
struct AllowanceCase {
    const char* name;
    int option;   // -1: the host does not know "Error bits allowed in one page"
    // -1 sets no scheme limit: the host's option then holds by itself.
    int schemeLimit;
    int flips;
    bool fails;
};

class VerifyAllowanceTest : public ::testing::TestWithParam<std::tuple<Path, AllowanceCase>> {
protected:
    VerifyAllowanceTest() : f(std::get<0>(GetParam())) {}
    OnPath f;
};

TEST_P(VerifyAllowanceTest, PassesWithinTheAllowanceAndFailsPastIt) {
    const AllowanceCase c = std::get<1>(GetParam());
    if (c.option >= 0) f.host.setOption("Error bits allowed in one page", static_cast<uint32_t>(c.option));
    knobs().errorBitsPerSector = c.schemeLimit;
    ASSERT_TRUE(f.start(kSchemeId));
    ASSERT_EQ(f.program(), 0);
    if (c.flips > 20) flipManyBits(f, 1, 3, 2, c.flips);
    else flipBits(f, 1, 3, 2, c.flips);
    // The return value is not the verdict. A page past its allowance still gives 0 here, and the
    // failure shows in the host's list.
    EXPECT_EQ(f.verify(), 0);
    if (!c.fails) {
        EXPECT_TRUE(f.host.failures().empty());
        return;
    }
    ASSERT_EQ(f.host.failures().size(), 1u);
    EXPECT_EQ(f.host.failures()[0].op, kOpVerify);
    EXPECT_EQ(f.host.failures()[0].dutMask, 0x2);
    // The address is the block shifted left by 12 plus the page: block 3, page 2. The mask 0x2
    // above is DUT 1, which the log calls Skt3.
    EXPECT_EQ(f.host.failures()[0].addr, 0x3002u);
    // Every other socket verified in full; the failed one was left out after its report.
    if (c.option > 0 || std::get<0>(GetParam()) == Path::SM) {
        // Past 15 the state machine says 15 ("15 or more") and the standard path's count
        // stops at the word that passed the allowance.
        const std::string line = "Verify blk 3 page 2 - fail Skt3 (" + std::to_string(c.flips) + " bit-errors)";
        // Up to 15 errors both paths are expected to log the exact number; above that the number
        // depends on the path, so just the start of the line is compared.
        if (c.flips <= 15) {
            EXPECT_TRUE(f.logged(line)) << line;
        } else {
            const auto& log = f.host.eventLog();
            EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
                return l.rfind("Verify blk 3 page 2 - fail Skt3 (", 0) == 0;
            }));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    BothPaths, VerifyAllowanceTest,
    ::testing::Combine(::testing::Values(Path::Std, Path::SM),
                       ::testing::Values(AllowanceCase{"OptionTwoTwoFlips", 2, -1, 2, false},
                                         AllowanceCase{"OptionTwoThreeFlips", 2, -1, 3, true},
                                         AllowanceCase{"OptionTwoSchemeFourTwoFlips", 2, 4, 2, false},
                                         AllowanceCase{"OptionThreeSchemeOneTwoFlips", 3, 1, 2, true},
                                         AllowanceCase{"NoOptionSchemeThreeOneFlip", -1, 3, 1, true},
                                         AllowanceCase{"NoOptionNoFlip", -1, -1, 0, false},
                                         // The largest allowance: the controller's count of 15
                                         // means "15 or more" and fails on every path.
                                         AllowanceCase{"OptionFourteenFourteenFlips", 14, -1, 14, false},
                                         AllowanceCase{"OptionFourteenFifteenFlips", 14, -1, 15, true},
                                         AllowanceCase{"OptionFourteenEightyFlips", 14, 20, 80, true})),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in these names and needs them unique,
        // hence path, underscore and case name.
        return std::string(PathName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

// Runs each test on both paths; where the paths are meant to differ, the test asks GetParam().
class VerifyTest : public ::testing::TestWithParam<Path> {
protected:
    VerifyTest() : f(GetParam()) {}
    OnPath f;
};

TEST_P(VerifyTest, HostAnsweringZeroEndsWithEleven) {
    f.host.setOption("Error bits allowed in one page", 2);
    ASSERT_TRUE(f.start(0));
    ASSERT_EQ(f.program(), 0);
    flipBits(f, 1, 3, 2, 3);
    // An answer of 0 to a failure report tells the run to stop. The window of blocks 0 to 2 has no
    // failure and so never asks; the one starting at block 3 meets the bad page and returns 11.
    f.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    EXPECT_EQ(f.verifyWindow(0, 3), 0);
    EXPECT_EQ(f.verifyWindow(3, 3), 11);
    ASSERT_EQ(f.host.failures().size(), 1u);
    EXPECT_EQ(f.host.failures()[0].addr, 0x3002u);
}

// The processor's counting compare names the element where the allowance was passed.
TEST(VerifyStd, GangCompareNamesTheElementWhereTheAllowanceWasPassed) {
    OnPath f(Path::Std);
    f.host.setOption("Error bits allowed in one page", 2);
    ASSERT_TRUE(f.start(0));
    ASSERT_EQ(f.program(), 0);
    // Four flips against an allowance of 2: the compare stops at the third, word 30, so the log
    // must say 3 and not 4.
    flipBits(f, 1, 3, 2, 4);
    EXPECT_EQ(f.verify(), 0);
    EXPECT_TRUE(f.logged("Dut#1 found ErrorBits#3 till byte#30 (in one page), block=#3, page=#2\n"));
    EXPECT_TRUE(f.logged("Verify blk 3 page 2 - fail Skt3 (3 bit-errors)"));
}

// The budget is the state machine's path's.
TEST(VerifySM, EachPageIsChargedToTheBlockBudgetOnce) {
    OnPath f(Path::SM);
    // One buffer per socket: the processor's per-socket compare, counted per page.
    knobs().perSocket[{3, 2}] = {0x0, nullptr};
    knobs().perSocket[{3, 4}] = {0x0, nullptr};
    // The budget is exactly the sum of the two pages' errors, 2 + 2. Charging either page twice
    // would exhaust it early and fail a page.
    knobs().errorBitsPerBlock = 4;
    f.host.setOption("Error bits allowed in one page", 2);
    ASSERT_TRUE(f.start(kSchemeId));
    ASSERT_EQ(f.program(), 0);
    flipBits(f, 1, 3, 2, 2);
    flipBits(f, 1, 3, 4, 2);
    EXPECT_EQ(f.verifyWindow(3, 1), 0);
    EXPECT_TRUE(f.host.failures().empty());
    EXPECT_EQ(f.nand()->BlockErrorBudget(1), 0u);
    // Budgets are kept per DUT: DUT 0 had no errors and still has its 4.
    EXPECT_EQ(f.nand()->BlockErrorBudget(0), 4u);
}

TEST_P(VerifyTest, PerSocketPagePastTheAllowanceNamesItsElement) {
    knobs().perSocket[{3, 2}] = {0x0, nullptr};
    f.host.setOption("Error bits allowed in one page", 1);
    ASSERT_TRUE(f.start(kSchemeId));
    ASSERT_EQ(f.program(), 0);
    flipBits(f, 2, 3, 2, 3);   // words 10, 20, 30: past the allowance at word 20
    EXPECT_EQ(f.verify(), 0);
    ASSERT_EQ(f.host.failures().size(), 1u);
    EXPECT_EQ(f.host.failures()[0].dutMask, 0x4);
    // The per-socket compare adds the element to the page's address: 0x3002 + 20, the word of the
    // second error, where the allowance of 1 was passed.
    EXPECT_EQ(f.host.failures()[0].addr, 0x3002u + 20);
    EXPECT_TRUE(f.logged("Dut#2 found ErrorBits#2 till byte#20 (in one page), block=#3, page =#2\n"));
}

// The state machine's budget: allowance 3, DUT 1 with 3 bit errors in one page.
struct BudgetCase {
    const char* name;
    // -1 means no budget. The counter then still runs, down from 0xFFFFFFFF.
    int budget;
    bool fails;
    // What DUT 1 has left after the page: 10 - 3 = 7. When the errors exceed the budget it ends at
    // 0 and does not go below.
    uint32_t left;
    // Log lines that must appear. An empty list is a check too: the log must then stay empty.
    std::vector<std::string> lines;
};

class VerifyBudgetTest : public ::testing::TestWithParam<BudgetCase> {
protected:
    VerifyBudgetTest() : f(Path::SM) {}
    OnPath f;
};

TEST_P(VerifyBudgetTest, BudgetDecides) {
    const BudgetCase c = GetParam();
    knobs().errorBitsPerBlock = c.budget;
    // The allowance equals the number of flips, so the page passes by that rule and the budget
    // alone decides the result.
    f.host.setOption("Error bits allowed in one page", 3);
    ASSERT_TRUE(f.start(kSchemeId));
    ASSERT_EQ(f.program(), 0);
    flipBits(f, 1, 3, 2, 3);
    // Drops what start and programming logged, or the check for an empty log would see those
    // lines.
    f.host.clearEventLog();
    EXPECT_EQ(f.verifyWindow(3, 1), 0);
    EXPECT_EQ(f.host.failures().size(), c.fails ? 1u : 0u);
    EXPECT_EQ(f.nand()->BlockErrorBudget(1), c.left);
    for (const auto& l : c.lines) EXPECT_TRUE(f.logged(l)) << l;
    if (c.lines.empty()) {
        EXPECT_TRUE(f.host.eventLog().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    StateMachine, VerifyBudgetTest,
    ::testing::Values(BudgetCase{"Ten", 10, false, 7, {}},
                      BudgetCase{"Three", 3, false, 0, {}},
                      BudgetCase{"Two", 2, true, 0,
                                 {"Verify blk 3 page 2 - fail Skt3 (3 bit-errors)",
                                  "Verify blk 3 page 2 - fail Skt3 (3 bit-errors, only 2 bit-errors left allowed in "
                                  "this block)"}},
                      BudgetCase{"None", -1, false, 0xFFFFFFFFu - 3, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VerifyBudgetStd, SchemeBudgetIsRefusedOnTheStandardPath) {
    OnPath f(Path::Std);
    knobs().errorBitsPerBlock = 10;
    ASSERT_TRUE(f.start(kSchemeId));
    ASSERT_EQ(f.program(), 0);
    // Programming with a budget set goes through on this path; it is the verify that refuses, on
    // its first window.
    testsupport::ExpectHostError([&] { f.verifyWindow(0, 1); }, 552,
                                 "TotallyErrorBitsAllowedInBlock not supported on KVI");
    EXPECT_TRUE(f.debugHas("TotallyErrorBitsAllowedInBlock needs to run with FPGA."));
}

TEST_P(VerifyTest, VerifyLevelTwentyFiveComparesTheFirstQuarterOnTheStateMachine) {
    f.host.setOption("Verify Level", 25);
    ASSERT_TRUE(f.start(0));
    ASSERT_EQ(f.program(), 0);
    // 25 percent of 8 pages is pages 0 and 1, so the state machine never reads the flip in page 5,
    // while the standard path reads the whole block and reports it.
    flipBits(f, 0, 3, 5, 1);   // page 5 of 8: past the first quarter
    EXPECT_EQ(f.verify(), 0);
    const bool sm = GetParam() == Path::SM;
    EXPECT_EQ(f.host.failures().size(), sm ? 0u : 1u);
    // Block 7 of DUT 2 has no flips; its page loads show directly which pages were read.
    for (uint32_t p = 0; p < f.shape().pagesPerBlock; ++p)
        EXPECT_EQ(f.board.nand(2).pageLoads(7, p) > 0, !sm || p < 2) << p;
    if (sm) {
        EXPECT_TRUE(f.debugHas("StdNand::Verify_SM() - Verifying 2 device pages per device block"));
    }
}

TEST_P(VerifyTest, OperationThirteenWalksTheReadCount) {
    knobs().progBlocks = 4;
    knobs().readBlocks = 6;
    // Blocks 4 and 5 lie past the program count and stay erased on the device, so the image must
    // be erased there as well for the longer compare to pass.
    for (uint32_t b = 4; b < 6; ++b)
        for (uint32_t p = 0; p < f.shape().pagesPerBlock; ++p) f.eraseImagePage(b, p);
    ASSERT_TRUE(f.start(kSchemeId));
    ASSERT_EQ(f.programWindow(0, 6), 0);
    EXPECT_EQ(f.verifyWindow(0, 6), 0);
    // The ordinary verify stops at the program count, so block 4 has not been read yet. After
    // operation 13 blocks 4 and 5 must have been, and block 6, past the read count, must not.
    EXPECT_EQ(f.board.nand(0).pageLoads(4, 3), 0u);
    f.host.setOperation(13);
    EXPECT_EQ(f.verifyWindow(0, 6), 0);
    for (uint32_t b = 4; b < 6; ++b) EXPECT_GT(f.board.nand(0).pageLoads(b, 3), 0u) << b;
    EXPECT_EQ(f.board.nand(0).pageLoads(6, 3), 0u);
    EXPECT_TRUE(f.host.failures().empty());
}

TEST_P(VerifyTest, OperationTenWithVerifyAfterProgramming) {
    f.host.setOption("Verify After Programming", 1);
    ASSERT_TRUE(f.start(0));
    f.host.setOperation(10);
    // Set before programming, so that a compare made while programming can already meet it.
    f.board.nand(1).addBitFlip(5, 3, 40, 0x0001);
    const bool sm = GetParam() == Path::SM;
    EXPECT_EQ(f.program(), 0);
    if (sm) {
        // The state machine compared each page as it programmed it.
        ASSERT_EQ(f.host.failures().size(), 1u);
        EXPECT_EQ(f.host.failures()[0].op, kOpProgram);
        EXPECT_EQ(f.host.failures()[0].addr, 0x5003u);
    }
    // Failures reported while programming are dropped here, so those found below come from the
    // verify alone.
    f.host.clearFailures();
    // Programming may have read this page already, so the test compares with the count taken now,
    // not with 0.
    const uint32_t loads = f.board.nand(0).pageLoads(6, 2);
    EXPECT_EQ(f.verify(), 0);
    if (sm) {
        EXPECT_TRUE(f.debugHas("Verify After Programming - Skip separate Verify"));
        EXPECT_TRUE(f.host.failures().empty());
        EXPECT_EQ(f.board.nand(0).pageLoads(6, 2), loads);
    } else {
        ASSERT_EQ(f.host.failures().size(), 1u);
        EXPECT_EQ(f.host.failures()[0].addr, 0x5003u);
    }
}

TEST_P(VerifyTest, OnChipEccBlocksLeaveTheSpareOutOfTheCompare) {
    knobs().onChipEccBlocks = {3};
    ASSERT_TRUE(f.start(kSchemeId));
    ASSERT_EQ(f.program(), 0);
    // The spare words follow the data words, so this is the last word of the page.
    const uint32_t lastSpare = f.shape().dataWords + f.shape().spareWords - 1;
    // The same flip in two blocks on different DUTs: block 3 has on-chip ECC and must pass, block
    // 4 has not and must be reported. The mask and the block number below tell the two apart.
    f.board.nand(0).addBitFlip(3, 1, lastSpare, 0x0001);
    f.board.nand(1).addBitFlip(4, 1, lastSpare, 0x0001);
    EXPECT_EQ(f.verify(), 0);
    ASSERT_EQ(f.host.failures().size(), 1u);
    EXPECT_EQ(f.host.failures()[0].dutMask, 0x2);
    EXPECT_EQ(f.host.failures()[0].addr >> 12, 4u);
}

TEST_P(VerifyTest, NoBlockSocketIsLeftOutOfTheCompare) {
    knobs().physical[{3, 2}] = 0xFFFFFFFFu;
    ASSERT_TRUE(f.start(kSchemeId));
    ASSERT_EQ(f.program(), 0);
    EXPECT_EQ(f.verify(), 0);
    EXPECT_TRUE(f.host.failures().empty());
    // Leaving a socket out must end with the block; if its bit stayed clear, later accesses would
    // miss that DUT.
    EXPECT_EQ(f.board.fpga.activeDutMask(), 0xF);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, VerifyTest, ::testing::Values(Path::Std, Path::SM),
                         [](const auto& info) { return std::string(PathName(info.param)); });

}  // namespace
}  // namespace pathtest
