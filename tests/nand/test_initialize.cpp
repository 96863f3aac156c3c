// The algorithm's Initialize as the host drives it: options, errors, the scheme built once,
// what each job's options leave in the event log and the debug output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "include/ToolDoor.h"
#include "lm/LM_Phapi.h"
#include "sim/ose/Kernel.h"
#include "support/HostError.h"
#include "support/SimProgrammer.h"
#include "support/StandInScheme.h"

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
                      // Wider than 16 bits it would be taken as all ones: no mark compared.
                      RefusedOption{"BB: mark mask", 0x1FFFF, 1, "Unexpected setting for BB: mark mask", nullptr},
                      // The controller's count stops at 15 ("15 or more"): no allowance reaches it.
                      RefusedOption{"Error bits allowed in one page", 15, 1,
                                    "Error bits allowed in one page exceeds maximum of 14", nullptr}),
    [](const ::testing::TestParamInfo<RefusedOption>& i) {
        std::string n;
        for (const char* c = i.param.name; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) n += *c;
        return n;
    });

TEST_F(StdNandInitialize, AcceptsTheLargestValuesAndLogsThem) {
    p.host.setOption("Error bits allowed in one page", 14);
    p.host.setOption("Verify Level", 25);
    p.host.setOption("Verify After Programming", 1);
    p.host.setOption("Fill00 to Initial BB", 1);
    ASSERT_EQ(nand()->Initialize(), 0);
    EXPECT_TRUE(p.logged("Error bits allowed in one page=14"));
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

// --- device operations before a successful Initialize -------------------------------------

namespace {

using testsupport::DeviceShape;

// Each device operation of the host, called as the host calls it.
struct HostOperation {
    const char* name;
    int (*call)(SimProgrammer&);
};

const HostOperation kHostOperations[] = {
    {"PowerUp", [](SimProgrammer& o) { return o.nand()->PowerUp(); }},
    {"IDCheck", [](SimProgrammer& o) { return o.nand()->IDCheck(); }},
    {"Erase", [](SimProgrammer& o) { return o.nand()->Erase(); }},
    {"BlankCheck", [](SimProgrammer& o) { return o.nand()->BlankCheck(); }},
    {"Program", [](SimProgrammer& o) { return o.programWindow(0, 2); }},
    {"Verify", [](SimProgrammer& o) { return o.verifyWindow(0, 2); }},
    {"Read",
     [](SimProgrammer& o) {
         ImagePageInfo w = o.host.readWindow(0, 2, o.blockBytes());
         return o.nand()->Read(w);
     }},
};

enum class Before { NeverCalled, RefusedFirst, RefusedAfterAGoodJob };

class OperationsBeforeInitialize : public ::testing::TestWithParam<Before> {};

// None of them may run on what a refused or missing Initialize left: each refuses as
// power-up does, touching neither the devices nor the host's buffers.
TEST_P(OperationsBeforeInitialize, AreRefusedWithInitializationFailed) {
    SimProgrammer o(DeviceShape::Small8());
    o.host.setOption("Bad block handling type", 1);
    o.host.setImage(o.patternImage());
    if (GetParam() == Before::RefusedAfterAGoodJob) {
        ASSERT_TRUE(o.start());
        ASSERT_EQ(o.programWindow(0, 2), 0);
        ASSERT_EQ(o.nand()->PowerDown(), 0);
    }
    if (GetParam() != Before::NeverCalled) {
        o.host.setOption("Verify Level", 30);
        ExpectHostError([&] { o.nand()->Initialize(); }, 553, "Unexpected setting for Verify Level");
    }
    const int held = o.host.liveBuffers();
    for (int d = 0; d < 4; ++d) o.board.nand(d).clearCommandsSeen();
    for (const HostOperation& op : kHostOperations) {
        SCOPED_TRACE(op.name);
        ExpectHostError([&] { op.call(o); }, 553, "Initialization failed");
        EXPECT_EQ(o.host.liveBuffers(), held);
        for (int d = 0; d < 4; ++d) EXPECT_TRUE(o.board.nand(d).commandsSeen().empty()) << "DUT " << d;
    }
    // The supplies still go off, and a corrected job runs.
    EXPECT_EQ(o.nand()->PowerDown(), 0);
    o.host.clearOption("Verify Level");
    ASSERT_TRUE(o.start());
    EXPECT_EQ(o.programWindow(0, 2), 0);
    EXPECT_EQ(o.verifyWindow(0, 2), 0);
    EXPECT_EQ(o.nand()->PowerDown(), 0);
}

INSTANTIATE_TEST_SUITE_P(States, OperationsBeforeInitialize,
                         ::testing::Values(Before::NeverCalled, Before::RefusedFirst, Before::RefusedAfterAGoodJob),
                         [](const auto& info) {
                             switch (info.param) {
                             case Before::NeverCalled: return std::string("NeverCalled");
                             case Before::RefusedFirst: return std::string("RefusedFirst");
                             default: return std::string("RefusedAfterAGoodJob");
                             }
                         });

}  // namespace

// --- the mark options, the die layout and the host's buffers ------------------------------

namespace {

// "BB: max allowed" below the device's blocks is the scheme's limit for this module's life;
// one not below is not taken.
TEST(StdNandInitializeLimits, BadBlockMaximumBelowTheDevicesBlocksIsTheSchemesLimit) {
    for (uint32_t option : {2u, 16u}) {
        SCOPED_TRACE(option);
        SimProgrammer o(DeviceShape::Small8());  // 16 blocks, at most 4 bad
        o.host.setOption("Bad block handling type", 1);
        o.host.setOption("BB: max allowed", option);
        ASSERT_EQ(o.nand()->Initialize(), 0);
        const int limit = option == 2 ? 2 : 4;
        EXPECT_TRUE(o.debugHas(strprintf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #5, m_BBMarkCompMask = 0xFF00\n",
                                         limit)));
        for (uint32_t b : {3u, 5u, 7u}) o.board.nand(0).setFactoryBad(b, 0, 5);
        o.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
        if (limit == 2) {
            ExpectHostError([&] { o.nand()->PowerUp(); }, 553, "unexpected number or position of bad blocks see eventlog");
            ASSERT_EQ(o.host.failures().size(), 1u);
            EXPECT_EQ(o.host.failures()[0].dutMask, 0x1);
        } else {
            EXPECT_EQ(o.nand()->PowerUp(), 0);
            EXPECT_TRUE(o.host.failures().empty());
        }
        EXPECT_EQ(o.nand()->PowerDown(), 0);
    }
}

struct MaskCase {
    const char* name;
    uint8_t width;
    long mask;          // "BB: mark mask"; -1 not given
    uint16_t markWord;  // DUT 1's first spare word (16-bit) or byte 5 (8-bit) of block 2
    bool found;
};

class StdNandMarkMask : public ::testing::TestWithParam<MaskCase> {};

// A 16-bit device compares its mark word under the option's mask (set bits left out); 0xFFFF
// and 8-bit devices keep the default mask.
TEST_P(StdNandMarkMask, DecidesWhichBitsOfTheMarkCount) {
    const MaskCase& c = GetParam();
    SimProgrammer o(c.width == 8 ? DeviceShape::Small8() : DeviceShape::Small16());
    o.host.setOption("Bad block handling type", 1);
    if (c.mask >= 0) o.host.setOption("BB: mark mask", static_cast<uint32_t>(c.mask));
    o.board.nand(1).setFactoryBad(2, 0, c.width == 8 ? 5 : 0, c.markWord);
    ASSERT_TRUE(o.start());
    tooldoor::BadBlockList lists;
    ASSERT_TRUE(tooldoor::SchemeBadBlocks(o.alg, 1, lists));
    EXPECT_EQ(lists.listed, c.found ? std::vector<uint32_t>{2} : std::vector<uint32_t>{});
    EXPECT_EQ(o.nand()->PowerDown(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StdNandMarkMask,
    ::testing::Values(MaskCase{"WholeWordByDefault", 16, -1, 0xFFFE, true},
                      MaskCase{"LowByteCompared", 16, 0xFF00, 0xFF00, true},
                      MaskCase{"HighByteLeftOut", 16, 0xFF00, 0x00FF, false},
                      MaskCase{"HighByteCompared", 16, 0x00FF, 0x00FF, true},
                      MaskCase{"AllOnesIsNotTaken", 16, 0xFFFF, 0xFFFE, true},
                      MaskCase{"EightBitKeepsItsMask", 8, 0xFFFF, 0xFE, true}),
    [](const ::testing::TestParamInfo<MaskCase>& i) { return std::string(i.param.name); });

TEST(StdNandInitializeDies, SeveralDiesNeedADieTable) {
    DeviceShape s = DeviceShape::Small8();
    s.algOptions = 1u << 8;  // two dies
    SimProgrammer o(s);
    o.host.setOption("Bad block handling type", 1);
    ExpectHostError([&] { o.nand()->Initialize(); }, 553, "Error: No die info while die numbers > 1");
    ExpectHostError([&] { o.nand()->PowerUp(); }, 553, "Initialization failed");
    EXPECT_TRUE(o.destroy());
    EXPECT_EQ(o.host.liveBuffers(), 0);
}

// Each host buffer Initialize takes, when the host cannot give it, is refused with its own
// text, and nothing taken before it is left behind.
TEST(StdNandInitializeBuffers, EachBufferTheHostCannotGiveHasItsText) {
    auto prepare = [](SimProgrammer& o) {
        StandIn::reset();
        o.host.setOption("Bad block handling type", StandIn::kId);
        o.host.setOption("Skip Free Pages", 1);
        StandIn::knobs().preProg = {{3, {9, 9, 9, 9}}};
    };
    uint32_t calls = 0;
    {
        SimProgrammer o(DeviceShape::Small8());
        prepare(o);
        const uint32_t before = o.host.bufAllocCalls();
        ASSERT_EQ(o.nand()->Initialize(), 0);
        calls = o.host.bufAllocCalls() - before;
    }
    std::vector<std::string> texts;
    for (uint32_t n = 1; n <= calls; ++n) {
        SCOPED_TRACE(n);
        SimProgrammer o(DeviceShape::Small8());
        prepare(o);
        o.host.failBufAllocAt(n);
        texts.push_back(ExpectHostError([&] { o.nand()->Initialize(); }, 553).message());
        EXPECT_TRUE(o.destroy());
        EXPECT_EQ(o.host.liveBuffers(), 0);
    }
    const std::vector<std::string> own = {
        "No enough memory m_PrimaryBadBlockInfo_p", "No enough memory m_SecondaryBadBlockInfo_p",
        "No enough memory m_BlankPage_p", "No enough space for m_pPageFreeStatus",
        "No enough space for m_pBlockLastFreeSpaceBgnPage", "No enough memory m_pPreProgBuf"};
    auto at = texts.begin();
    for (const std::string& t : own) {
        at = std::find(at, texts.end(), t);
        EXPECT_NE(at, texts.end()) << t;
    }
    StandIn::reset();
}

}  // namespace
