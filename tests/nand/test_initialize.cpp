// The algorithm's Initialize as the host drives it: options, errors, the scheme built once,
// the enablement of the accelerated path.
#include <gtest/gtest.h>

#include <algorithm>

#include "InitRig.h"
#include "sim/ose/Kernel.h"
#include "support/SimProgrammer.h"

using initrig::expectHostError;
using initrig::rigConfig;
using testsupport::SimProgrammer;

namespace {

class StdNandInitialize : public ::testing::Test {
protected:
    void SetUp() override {
        rigConfig() = {};
        p.host.setOption("Bad block handling type", 1);
    }
    void TearDown() override { rigConfig() = {}; }

    StdNand* nand() { return p.nand(); }
    bool logged(const std::string& line) const {
        auto& log = p.host.eventLog();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    // Destroys the algorithm as the host does at the end; afterwards no host buffer may be live.
    void destroy() {
        ASSERT_TRUE(sim::job::destruct(p.module));
        p.alg = nullptr;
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
    HostError e = expectHostError([&] { nand()->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), c.text);
    EXPECT_EQ(p.host.liveBuffers(), 0);
    EXPECT_EQ(nand()->Scheme(), nullptr);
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
                                    "Error bits allowed in one page exceeds maximum of 15", nullptr}));

TEST_F(StdNandInitialize, AcceptsTheLargestValuesAndLogsThem) {
    p.host.setOption("Error bits allowed in one page", 15);
    p.host.setOption("Verify Level", 25);
    p.host.setOption("Verify After Programming", 1);
    p.host.setOption("Fill00 to Initial BB", 1);
    ASSERT_EQ(nand()->Initialize(), 0);
    EXPECT_EQ(nand()->ErrorBitsAllowed(), 15u);
    EXPECT_EQ(nand()->VerifyLevelDivisor(), 4u);
    EXPECT_TRUE(nand()->VerifyAfterProgramming());
    EXPECT_TRUE(logged("Error bits allowed in one page=15"));
    EXPECT_TRUE(logged("Verify Level=25"));
    EXPECT_TRUE(logged("Verify After Programming=1"));
}

TEST_F(StdNandInitialize, UnknownMarkStyleOfTheSchemeIsRefused) {
    rigConfig().style = 3;
    p.host.setOption("Bad block handling type", initrig::kRigSchemeId);
    p.host.setOption("bad block detection", 1);
    HostError e = expectHostError([&] { nand()->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Error: Unknown BB MARK STYLE");
    // Without "bad block detection" the scheme's style is not asked.
    p.host.clearOption("bad block detection");
    EXPECT_EQ(nand()->Initialize(), 0);
    EXPECT_EQ(nand()->BBMarkStyle(), 0u);
    destroy();
    EXPECT_EQ(p.host.liveBuffers(), 0);
}

TEST_F(StdNandInitialize, BuildsTheSchemeOnceAndKeepsItsIdentifier) {
    ASSERT_EQ(nand()->Initialize(), 0);
    BadBlockMgr* first = nand()->Scheme();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(nand()->BuiltSchemeId(), 1u);
    // A later job asking for "None" neither rebuilds the scheme nor takes its identifier,
    // so erase keeps sparing the factory-bad blocks.
    p.host.setOption("Bad block handling type", 0);
    sim::kernel::clearDebugOutput();
    ASSERT_EQ(nand()->Initialize(), 0);
    EXPECT_EQ(nand()->Scheme(), first);
    EXPECT_EQ(nand()->BuiltSchemeId(), 1u);
    auto lines = sim::kernel::debugLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected."),
              0);
}

TEST_F(StdNandInitialize, EveryOptionFlagIsSetAgainForEachJob) {
    p.host.setOption("Check BB Marker In DataFile", 0);
    p.host.setOption("Verify After Programming", 1);
    p.host.setOption("Verify Level", 10);
    p.host.setOption("forcely close safety ID check", 1);
    p.host.setOption("bad block detection", 2);
    p.host.setOption("Error bits allowed in one page", 3);
    p.host.setOption("extra ID: check extra IDs", 2);
    p.host.setOption("BB: mark position", 5);
    ASSERT_EQ(nand()->Initialize(), 0);
    EXPECT_TRUE(nand()->VerifyAfterProgramming());
    EXPECT_EQ(nand()->VerifyLevelDivisor(), 10u);
    EXPECT_TRUE(nand()->SafetyIDCheckClosed());
    EXPECT_EQ(nand()->BBDetection(), 2u);
    EXPECT_EQ(nand()->ErrorBitsAllowed(), 3u);
    EXPECT_EQ(nand()->NumExtraIDs(), 2);
    EXPECT_EQ(nand()->BadBlkmarkOffset(), 5u);

    for (const char* o : {"Check BB Marker In DataFile", "Verify After Programming", "Verify Level",
                          "forcely close safety ID check", "bad block detection", "Error bits allowed in one page",
                          "extra ID: check extra IDs", "BB: mark position"})
        p.host.clearOption(o);
    ASSERT_EQ(nand()->Initialize(), 0);
    EXPECT_FALSE(nand()->VerifyAfterProgramming());
    EXPECT_EQ(nand()->VerifyLevelDivisor(), 1u);
    EXPECT_FALSE(nand()->SafetyIDCheckClosed());
    EXPECT_EQ(nand()->BBDetection(), 0u);
    EXPECT_EQ(nand()->ErrorBitsAllowed(), 0u);
    EXPECT_EQ(nand()->NumExtraIDs(), 0);
    EXPECT_EQ(nand()->BadBlkmarkOffset(), 0u);
}

TEST_F(StdNandInitialize, ExtraIdsAreLoggedAndAnOutOfRangeCountIsNone) {
    p.host.setOption("extra ID: check extra IDs", 2);
    p.host.setOption("extra ID: 1th ID value", 0x10);
    ASSERT_EQ(nand()->Initialize(), 0);
    EXPECT_TRUE(logged("check #2 extra IDs: _0x10_0xFFFF"));
    p.host.clearEventLog();
    p.host.setOption("extra ID: check extra IDs", 11);
    ASSERT_EQ(nand()->Initialize(), 0);
    EXPECT_EQ(nand()->NumExtraIDs(), 0);
    for (auto& l : p.host.eventLog()) EXPECT_EQ(l.rfind("check #", 0), std::string::npos) << l;
}

TEST_F(StdNandInitialize, SchemeMarkOffsetWinsOverTheOptionAtEveryJob) {
    rigConfig().markOffset = 3;
    p.host.setOption("Bad block handling type", initrig::kRigSchemeId);
    p.host.setOption("BB: mark position", 1);
    ASSERT_EQ(nand()->Initialize(), 0);
    EXPECT_EQ(nand()->BadBlkmarkOffset(), 3u);
    ASSERT_EQ(nand()->Initialize(), 0);
    EXPECT_EQ(nand()->BadBlkmarkOffset(), 3u);
}

TEST_F(StdNandInitialize, MarkPositionOutsideTheSpareAreaIsNotTaken) {
    // The configured device has 32 spare words per page.
    p.host.setOption("BB: mark position", 32);
    ASSERT_EQ(nand()->Initialize(), 0);
    EXPECT_EQ(nand()->BadBlkmarkOffset(), 0u);
    p.host.setOption("BB: mark position", 31);
    ASSERT_EQ(nand()->Initialize(), 0);
    EXPECT_EQ(nand()->BadBlkmarkOffset(), 31u);
}

TEST_F(StdNandInitialize, SchemeMarkOffsetOutsideTheSpareAreaIsRefused) {
    rigConfig().markOffset = 40;
    p.host.setOption("Bad block handling type", initrig::kRigSchemeId);
    HostError e = expectHostError([&] { nand()->Initialize(); });
    EXPECT_EQ(e.code(), 552u);
    EXPECT_EQ(e.message(), "Bad block mark offset 40 of the scheme exceeds the 32 spare words per page");
    // The refused scheme was dropped: a corrected job builds one.
    EXPECT_EQ(nand()->Scheme(), nullptr);
    rigConfig().markOffset = 4;
    ASSERT_EQ(nand()->Initialize(), 0);
    EXPECT_EQ(nand()->BadBlkmarkOffset(), 4u);
    destroy();
    EXPECT_EQ(p.host.liveBuffers(), 0);
}

TEST_F(StdNandInitialize, WithoutTheSchemeOptionTheSchemeLayerRefusesAndNothingIsBuilt) {
    p.host.clearOption("Bad block handling type");
    HostError e = expectHostError([&] { nand()->Initialize(); });
    EXPECT_EQ(e.code(), 553u);
    EXPECT_EQ(e.message(), "Missing parameter: Bad block handling type");
    EXPECT_EQ(nand()->Scheme(), nullptr);
}

}  // namespace
