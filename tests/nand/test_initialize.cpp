// The algorithm's Initialize as the host drives it: options, errors, the scheme built once,
// what each job's options leave in the event log and the debug output.
#include <gtest/gtest.h>

#include <algorithm>

#include "include/ToolDoor.h"
#include "lm/LM_Phapi.h"
#include "sim/ose/Kernel.h"
#include "support/HostError.h"
#include "support/SimProgrammer.h"
#include "support/StandInScheme.h"
#include "support/TestNames.h"

using testsupport::ExpectHostError;
using testsupport::SimProgrammer;
using testsupport::StandIn;

namespace {

class StdNandInitialize : public ::testing::Test {
protected:
    void SetUp() override {
        StandIn::reset();
        p.host.setOption("Bad block handling type", 1);
    }
    void TearDown() override { StandIn::reset(); }

    StdNand* nand() { return p.nand(); }
    bool schemeBuilt() {
        tooldoor::BadBlockList lists;
        return tooldoor::SchemeBadBlocks(p.alg, 0, lists);
    }
    // The debug line of the mark options: M, the mark offset and the compare mask of this job.
    static std::string markLine(int blkBadMax, int offset, unsigned mask) {
        return strprintf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n", blkBadMax, offset,
                         mask);
    }
    // Initialize once more, its own debug output and event log only.
    int initializeAgain() {
        sim::kernel::clearDebugOutput();
        p.host.clearEventLog();
        return nand()->Initialize();
    }
    // Whether power-up reads a factory mark at spare word `word` (block 2 of DUT 1) as one.
    bool scanFindsMarkAt(uint32_t word) {
        p.board.nand(1).clearMarks();
        p.board.nand(1).setFactoryBad(2, 0, word, 0x0000);
        EXPECT_EQ(nand()->PowerUp(), 0);
        tooldoor::BadBlockList lists;
        tooldoor::SchemeBadBlocks(p.alg, 1, lists);
        EXPECT_EQ(nand()->PowerDown(), 0);
        return lists.listed == std::vector<uint32_t>{2};
    }
    // Destroys the algorithm as the host does at the end; afterwards no host buffer may be live.
    void destroy() {
        ASSERT_TRUE(p.destroy());
        EXPECT_EQ(p.host.liveBuffers(), 0);
    }

    SimProgrammer p;
};

struct RefusedOption {
    const char* name;
    uint32_t value;
    uint32_t jobType;
    const char* text;
    const char* lastLogLine;  // the event log's last line before the error, or null for none
};

class StdNandRefusedOptions : public StdNandInitialize, public ::testing::WithParamInterface<RefusedOption> {};

TEST_P(StdNandRefusedOptions, AreRefusedWith553AndTheirTextBeforeAnythingIsHeld) {
    const RefusedOption& c = GetParam();
    p.host.setOption(c.name, c.value);
    p.host.setJobType(c.jobType);
    ExpectHostError([&] { nand()->Initialize(); }, 553, c.text);
    EXPECT_EQ(p.host.liveBuffers(), 0);
    EXPECT_FALSE(schemeBuilt());
    const auto& log = p.host.eventLog();
    if (c.lastLogLine) {
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), c.lastLogLine);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, StdNandRefusedOptions,
    ::testing::Values(RefusedOption{"Verify Level", 30, 1, "Unexpected setting for Verify Level", "Verify Level=30"},
                      RefusedOption{"Verify After Programming", 2, 1, "Unexpected setting for Verify After Programming",
                                    "Verify After Programming=2"},
                      RefusedOption{"Fill00 to Initial BB", 1, 2,
                                    "\"Fill00 to Initial BB\" can only be used in Program Job", nullptr},
                      RefusedOption{"Error bits allowed in one page", 16, 1,
                                    "Error bits allowed in one page exceeds maximum of 15", nullptr}),
    [](const ::testing::TestParamInfo<RefusedOption>& i) { return testsupport::NameOf(i.param.name); });

TEST_F(StdNandInitialize, AcceptsTheLargestValuesAndLogsThem) {
    p.host.setOption("Error bits allowed in one page", 15);
    p.host.setOption("Verify Level", 25);
    p.host.setOption("Verify After Programming", 1);
    p.host.setOption("Fill00 to Initial BB", 1);
    ASSERT_EQ(nand()->Initialize(), 0);
    EXPECT_TRUE(p.logged("Error bits allowed in one page=15"));
    EXPECT_TRUE(p.logged("Verify Level=25"));
    EXPECT_TRUE(p.logged("Verify After Programming=1"));
    EXPECT_TRUE(p.debugHas("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n"));
}

TEST_F(StdNandInitialize, UnknownMarkStyleOfTheSchemeIsRefused) {
    StandIn::knobs().style = 3;
    p.host.setOption("Bad block handling type", StandIn::kId);
    p.host.setOption("bad block detection", 1);
    ExpectHostError([&] { nand()->Initialize(); }, 553, "Error: Unknown BB MARK STYLE");
    // Without "bad block detection" the scheme's style is not asked.
    p.host.clearOption("bad block detection");
    ASSERT_EQ(initializeAgain(), 0);
    for (const auto& l : p.host.eventLog()) EXPECT_EQ(l.rfind("BBM Use ", 0), std::string::npos) << l;
    destroy();
}

TEST_F(StdNandInitialize, BuildsTheSchemeOnceAndKeepsItsIdentifier) {
    ASSERT_EQ(nand()->Initialize(), 0);
    ASSERT_TRUE(schemeBuilt());
    // A later job asking for "None" neither rebuilds the scheme nor takes its identifier,
    // so erase keeps sparing the factory-bad blocks.
    p.host.setOption("Bad block handling type", 0);
    ASSERT_EQ(initializeAgain(), 0);
    EXPECT_FALSE(p.logged("Bad blocking scheme = None"));
    EXPECT_TRUE(p.debugHas("Bad block handling type 0x0 ignored: scheme 0x1 serves until the module is unloaded\n"));
    EXPECT_FALSE(p.debugHas("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected."));
}

TEST_F(StdNandInitialize, EveryOptionIsTakenAgainForEachJob) {
    p.host.setOption("Check BB Marker In DataFile", 0);
    p.host.setOption("Verify After Programming", 1);
    p.host.setOption("Verify Level", 10);
    p.host.setOption("forcely close safety ID check", 1);
    p.host.setOption("bad block detection", 2);
    p.host.setOption("Error bits allowed in one page", 3);
    p.host.setOption("extra ID: check extra IDs", 2);
    p.host.setOption("BB: mark position", 5);
    const char* kClosed = "safety ID check(what is designed to make sure the chip is properly working while detect "
                          "BB) had been forcely closed, NOT recommend!\n";
    ASSERT_EQ(initializeAgain(), 0);
    EXPECT_TRUE(p.logged("Verify After Programming=1"));
    EXPECT_TRUE(p.logged("Verify Level=10"));
    EXPECT_TRUE(p.logged(kClosed));
    EXPECT_TRUE(p.debugHas("bad block detection is #2\n"));
    EXPECT_TRUE(p.logged("Error bits allowed in one page=3"));
    EXPECT_TRUE(p.logged("check #2 extra IDs: _0xFFFF_0xFFFF"));
    EXPECT_TRUE(p.debugHas(markLine(40, 5, 0)));

    for (const char* o : {"Check BB Marker In DataFile", "Verify After Programming", "Verify Level",
                          "forcely close safety ID check", "bad block detection", "Error bits allowed in one page",
                          "extra ID: check extra IDs", "BB: mark position"})
        p.host.clearOption(o);
    ASSERT_EQ(initializeAgain(), 0);
    for (const auto& l : p.host.eventLog()) {
        EXPECT_EQ(l.rfind("Verify ", 0), std::string::npos) << l;
        EXPECT_EQ(l.rfind("Error bits allowed", 0), std::string::npos) << l;
        EXPECT_EQ(l.rfind("check #", 0), std::string::npos) << l;
        EXPECT_NE(l, kClosed);
    }
    EXPECT_TRUE(p.debugHas("bad block detection is #0\n"));
    EXPECT_TRUE(p.debugHas(markLine(40, 0, 0)));
}

TEST_F(StdNandInitialize, ExtraIdsAreLoggedAndAnOutOfRangeCountIsNone) {
    p.host.setOption("extra ID: check extra IDs", 2);
    p.host.setOption("extra ID: 1th ID value", 0x10);
    ASSERT_EQ(nand()->Initialize(), 0);
    EXPECT_TRUE(p.logged("check #2 extra IDs: _0x10_0xFFFF"));
    p.host.setOption("extra ID: check extra IDs", 11);
    ASSERT_EQ(initializeAgain(), 0);
    for (auto& l : p.host.eventLog()) EXPECT_EQ(l.rfind("check #", 0), std::string::npos) << l;
}

TEST_F(StdNandInitialize, SchemeMarkOffsetWinsOverTheOptionAtEveryJob) {
    StandIn::knobs().markOffset = 3;
    p.host.setOption("Bad block handling type", StandIn::kId);
    p.host.setOption("BB: mark position", 1);
    ASSERT_EQ(initializeAgain(), 0);
    EXPECT_TRUE(scanFindsMarkAt(3));
    EXPECT_FALSE(scanFindsMarkAt(1));
    ASSERT_EQ(initializeAgain(), 0);
    EXPECT_TRUE(p.debugHas(markLine(40, 3, 0)));
    EXPECT_TRUE(scanFindsMarkAt(3));
}

TEST_F(StdNandInitialize, MarkPositionOutsideTheSpareAreaIsNotTaken) {
    // The configured device has 32 spare words per page.
    p.host.setOption("BB: mark position", 32);
    ASSERT_EQ(initializeAgain(), 0);
    EXPECT_TRUE(p.debugHas(markLine(40, 0, 0)));
    p.host.setOption("BB: mark position", 31);
    ASSERT_EQ(initializeAgain(), 0);
    EXPECT_TRUE(p.debugHas(markLine(40, 31, 0)));
}

TEST_F(StdNandInitialize, SchemeMarkOffsetOutsideTheSpareAreaIsRefused) {
    StandIn::knobs().markOffset = 40;
    p.host.setOption("Bad block handling type", StandIn::kId);
    ExpectHostError([&] { nand()->Initialize(); }, 552,
                    "Bad block mark offset 40 of the scheme exceeds the 32 spare words per page");
    // The refused scheme was dropped: a corrected job builds one.
    EXPECT_FALSE(schemeBuilt());
    StandIn::knobs().markOffset = 4;
    ASSERT_EQ(initializeAgain(), 0);
    EXPECT_TRUE(scanFindsMarkAt(4));
    destroy();
}

TEST_F(StdNandInitialize, WithoutTheSchemeOptionTheSchemeLayerRefusesAndNothingIsBuilt) {
    p.host.clearOption("Bad block handling type");
    ExpectHostError([&] { nand()->Initialize(); }, 553, "Missing parameter: Bad block handling type");
    EXPECT_FALSE(schemeBuilt());
}

}  // namespace
