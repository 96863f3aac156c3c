// Power-up with identification and the mark scan, the host's ID check, and power-down,
// on a small 8-bit device in all four sockets.
#include <gtest/gtest.h>

#include <algorithm>

#include "include/ToolDoor.h"
#include "sim/ose/Kernel.h"
#include "support/HostError.h"
#include "support/SimProgrammer.h"
#include "support/StandInScheme.h"

using testsupport::DeviceShape;
using testsupport::ExpectHostError;
using testsupport::SimProgrammer;
using testsupport::StandIn;

namespace {

constexpr uint32_t kMarkCol = 2048 + 5;  // 8-bit device: spare byte 5

class StdNandPower : public ::testing::Test {
protected:
    void SetUp() override { p.host.setOption("Bad block handling type", 1); }
    void build(const DeviceShape& s = DeviceShape::Small8()) {
        p.load(&s);
        ASSERT_EQ(p.nand()->Initialize(), 0);
        held = p.host.liveBuffers();
    }
    bool logged(const std::string& line) const { return p.logged(line); }
    std::vector<std::string> supplyCalls() const {
        std::vector<std::string> all;
        for (auto& c : p.host.calls())
            if (c.rfind("Supply", 0) == 0 || c.rfind("PowerStateSet", 0) == 0) all.push_back(c);
        return all;
    }
    // The blocks the scheme listed bad on DUT `dut` at power-up.
    std::vector<uint32_t> listed(unsigned dut) {
        tooldoor::BadBlockList lists;
        EXPECT_TRUE(tooldoor::SchemeBadBlocks(p.alg, dut, lists));
        return lists.listed;
    }
    // Destroys the algorithm; afterwards the host holds no buffer of it.
    void destroy() {
        p.destroy();
        EXPECT_EQ(p.host.liveBuffers(), 0);
    }

    SimProgrammer p{SimProgrammer::NotLoaded{}};
    int held = 0;  // buffers the algorithm keeps from Initialize to its destruction
};

class StdNandSupplies : public StdNandPower, public ::testing::WithParamInterface<bool> {};

TEST_P(StdNandSupplies, SwitchInTheDevicesOrderAndOffInReverse) {
    DeviceShape s = DeviceShape::Small8();
    s.algOptions = GetParam() ? 0x80000000u : 0;
    build(s);
    p.host.clearCalls();
    ASSERT_EQ(p.nand()->PowerUp(), 0);
    std::vector<std::string> up = GetParam()
        ? std::vector<std::string>{"Supply3Set(175,0)", "Supply1Set(180,0)", "Supply2Set(800,1)", "PowerStateSet(1)"}
        : std::vector<std::string>{"Supply1Set(180,0)", "Supply3Set(175,0)", "Supply2Set(800,1)", "PowerStateSet(1)"};
    EXPECT_EQ(supplyCalls(), up);
    p.host.clearCalls();
    ASSERT_EQ(p.nand()->PowerDown(), 0);
    EXPECT_EQ(supplyCalls(), (std::vector<std::string>{"PowerStateSet(0)", "Supply1Set(0,0)", "Supply2Set(0,0)",
                                                       "Supply3Set(0,1)"}));
    EXPECT_EQ(p.host.liveBuffers(), held);
    EXPECT_TRUE(p.host.failures().empty());
    destroy();
}

INSTANTIATE_TEST_SUITE_P(Order, StdNandSupplies, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& i) {
    return i.param ? "Supply3First" : "Supply1First";
});

TEST_F(StdNandPower, FactoryMarksReachTheSchemesLists) {
    build();
    p.board.nand(0).setFactoryBad(3, 0, 5);
    p.board.nand(2).setFactoryBad(9, 1, 5);
    ASSERT_EQ(p.nand()->PowerUp(), 0);
    EXPECT_EQ(listed(0), std::vector<uint32_t>{3});
    EXPECT_EQ(listed(1), std::vector<uint32_t>{});
    EXPECT_EQ(listed(2), std::vector<uint32_t>{9});
    EXPECT_EQ(listed(3), std::vector<uint32_t>{});
    ASSERT_EQ(p.nand()->PowerDown(), 0);
    EXPECT_TRUE(p.host.failures().empty());
    EXPECT_EQ(p.host.liveBuffers(), held);
}

TEST_F(StdNandPower, IDMismatchOnOneSocketIsReportedWithItsMaskAndExpectedValue) {
    build();
    p.board.nand(1).setId({0xAD, 0xBB});
    ASSERT_EQ(p.nand()->PowerUp(), 0);
    ASSERT_EQ(p.host.failures().size(), 1u);
    const sim::SocketFailure& f = p.host.failures()[0];
    EXPECT_EQ(f.op, 0u);
    EXPECT_EQ(f.dutMask, 0x2);
    EXPECT_EQ(f.addr, 0u);
    EXPECT_EQ(f.expected, 0xBAu);
    EXPECT_TRUE(logged("StdNand::IDCheckLoop: count = 256"));
    // DUT 1 is socket 3 to the operator; once left out it is not reported again.
    EXPECT_EQ(std::count(p.host.eventLog().begin(), p.host.eventLog().end(),
                         "StdNand::IDCheckLoop(): failed on socket(s): 3, "),
              1);
    ASSERT_EQ(p.nand()->PowerDown(), 0);
    EXPECT_EQ(p.host.liveBuffers(), held);
}

TEST_F(StdNandPower, ClosedSafetyIDCheckSendsNoIDCommand) {
    p.host.setOption("forcely close safety ID check", 1);
    build();
    ASSERT_EQ(p.nand()->PowerUp(), 0);
    for (int d = 0; d < 4; ++d) {
        auto& seen = p.board.nand(d).commandsSeen();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 0x90), 0) << "DUT " << d;
    }
    EXPECT_FALSE(logged("StdNand::IDCheckLoop: count = 256"));
    EXPECT_TRUE(logged("safety ID check(what is designed to make sure the chip is properly working while detect BB) "
                       "had been forcely closed, NOT recommend!\n"));
    ASSERT_EQ(p.nand()->PowerDown(), 0);
}

TEST_F(StdNandPower, MarkChangedBeforePowerDownFailsThatSocket) {
    build();
    // The mark shows from the page's second load on: the power-down scan.
    p.board.nand(1).setMarkAfterLoads(3, 0, kMarkCol, 0x00, 1);
    ASSERT_EQ(p.nand()->PowerUp(), 0);
    EXPECT_EQ(listed(1), std::vector<uint32_t>{});
    ASSERT_EQ(p.nand()->PowerDown(), 0);
    EXPECT_TRUE(logged("Inconsistent Bad Block Info: Block 3 was 0x0, now it's 0x2\n"));
    ASSERT_EQ(p.host.failures().size(), 1u);
    const sim::SocketFailure& f = p.host.failures()[0];
    EXPECT_EQ(f.op, 6u);
    EXPECT_EQ(f.dutMask, 0x2);
    EXPECT_EQ(f.addr, 0u);
    EXPECT_EQ(f.expected, 0u);
    EXPECT_EQ(p.host.liveBuffers(), held);
    destroy();
}

TEST_F(StdNandPower, WithoutMarkCheckingPowerDownReadsNoMarks) {
    p.host.setOption("Check BB Marker In DataFile", 0);
    build();
    p.board.nand(1).setMarkAfterLoads(3, 0, kMarkCol, 0x00, 1);
    ASSERT_EQ(p.nand()->PowerUp(), 0);
    ASSERT_EQ(p.nand()->PowerDown(), 0);
    EXPECT_TRUE(p.host.failures().empty());
    EXPECT_EQ(p.board.nand(1).pageLoads(3, 0), 1u);
}

TEST_F(StdNandPower, TooManyBadBlocksEndPowerUpWhenTheHostAnswers0) {
    DeviceShape s = DeviceShape::Small8();
    s.blkBadMax = 2;
    build(s);
    for (uint32_t b : {2u, 4u, 6u, 8u}) p.board.nand(0).setFactoryBad(b, 0, 5);
    p.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    HostError e =
        ExpectHostError([&] { p.nand()->PowerUp(); }, 553, "unexpected number or position of bad blocks see eventlog");
    ASSERT_EQ(p.host.failures().size(), 1u);
    EXPECT_EQ(p.host.failures()[0].dutMask, 0x1);
    EXPECT_EQ(p.host.liveBuffers(), held);
    // The failed power-up left nothing behind: the next one runs through the same checks.
    p.host.setFailAnswer(nullptr);
    p.host.clearFailures();
    for (int d = 0; d < 4; ++d) p.board.nand(d).clearMarks();
    ASSERT_EQ(p.nand()->PowerUp(), 0);
    ASSERT_EQ(p.nand()->PowerDown(), 0);
    destroy();
}

TEST_F(StdNandPower, StuckDeviceAtPowerUpIsRaisedAndHoldsNoBuffer) {
    build();
    p.host.setFailAnswer([](const sim::SocketFailure&) { return 0; });
    p.board.nand(0).setStuckBusy(true);
    HostError e = ExpectHostError([&] { p.nand()->PowerUp(); }, 553, "Unknown error calling ResetDie");
    EXPECT_EQ(p.host.liveBuffers(), held);
    destroy();
}

struct IDCheckCase {
    bool mismatch;
    int hostAnswer;
    int result;
    bool stuckAfter = false;  // DUT 3 never ready again: the closing reset fails
};

class StdNandIDCheck : public StdNandPower, public ::testing::WithParamInterface<IDCheckCase> {};

// 0: identified; 1: the host stopped on a mismatch; 2: identified, but the reset after it
// failed. A mismatch the host goes on from leaves that socket out and the others identified.
TEST_P(StdNandIDCheck, AnswersZeroWhenIdentifiedOneWhenTheHostStopsTwoWhenTheResetFails) {
    build();
    ASSERT_EQ(p.nand()->PowerUp(), 0);
    if (GetParam().mismatch) p.board.nand(2).setId({0x2C, 0xBA});
    if (GetParam().stuckAfter) p.board.nand(3).setStuckBusy(true);
    int answer = GetParam().hostAnswer;
    p.host.setFailAnswer([answer](const sim::SocketFailure&) { return answer; });
    EXPECT_EQ(p.nand()->IDCheck(), GetParam().result);
    if (GetParam().mismatch) {
        ASSERT_EQ(p.host.failures().size(), 1u);
        EXPECT_EQ(p.host.failures()[0].dutMask, 0x4);
        EXPECT_EQ(p.host.failures()[0].expected, 0xADu);
    } else if (!GetParam().stuckAfter) {
        EXPECT_TRUE(p.host.failures().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, StdNandIDCheck,
                         ::testing::Values(IDCheckCase{false, 0, 0}, IDCheckCase{true, 1, 0},
                                           IDCheckCase{true, 0, 1}, IDCheckCase{false, 0, 2, true}),
                         [](const ::testing::TestParamInfo<IDCheckCase>& i) {
                             if (i.param.stuckAfter) return std::string("ResetFails");
                             if (!i.param.mismatch) return std::string("Identified");
                             return std::string(i.param.hostAnswer ? "MismatchHostGoesOn" : "MismatchHostStops");
                         });

TEST_F(StdNandPower, PowerUpBeforeInitializeIsRefused) {
    const DeviceShape s = DeviceShape::Small8();
    p.load(&s);
    HostError e = ExpectHostError([&] { p.nand()->PowerUp(); }, 553, "Initialization failed");
    EXPECT_EQ(p.host.liveBuffers(), 0);
}

// --- the scheme's part of power-up ------------------------------------------------------------

class SchemePowerUp : public StdNandPower {
protected:
    void SetUp() override {
        StandIn::reset();
        p.host.setOption("Bad block handling type", StandIn::kId);
    }
    void TearDown() override { StandIn::reset(); }
};

// The scan's blocks, the ones the scheme wants marked among them, reach the scheme in the
// order its notifications are made: blocks ascending, each with the sockets it is bad on.
TEST_F(SchemePowerUp, NotificationsComeInTheirOrder) {
    StandIn::knobs().blocksToMarkResult = 1;
    StandIn::knobs().blocksToMark[1] = {7};
    build();
    p.board.nand(0).setFactoryBad(3, 0, 5);
    p.board.nand(2).setFactoryBad(9, 0, 5);
    p.board.nand(0).setFactoryBad(9, 1, 5);
    StandIn::record().calls.clear();
    ASSERT_EQ(p.nand()->PowerUp(), 0);
    EXPECT_EQ(StandIn::record().calls,
              (std::vector<std::string>{"BB_InitialHandleBBMark()", "GetBlocksToMarkBad()", "NewDevicesNotify()",
                                        "ReportBadBlock(1, 3)", "ReportBadBlock(2, 7)", "ReportBadBlock(5, 9)",
                                        "ReportBackBadBlock()", "PostBadBlockInfo()", "BadBlocksReadNotify()"}));
    EXPECT_TRUE(logged("Skt4 bad blocks= < 2> 3, 9,"));
    ASSERT_EQ(p.nand()->PowerDown(), 0);
    EXPECT_EQ(p.host.liveBuffers(), held);
}

// The table copy of a power-up whose scheme names blocks to mark lives until power-down:
// found at the next power-up, it is reported; after the power-down all is well again.
TEST_F(SchemePowerUp, ASecondPowerUpWithoutPowerDownFindsTheTableCopy) {
    StandIn::knobs().blocksToMarkResult = 1;
    StandIn::knobs().blocksToMark[2] = {4};
    build();
    ASSERT_EQ(p.nand()->PowerUp(), 0);
    ExpectHostError([&] { p.nand()->PowerUp(); }, 553, "Memory Leak Detected");
    EXPECT_EQ(p.host.liveBuffers(), held);
    ASSERT_EQ(p.nand()->PowerDown(), 0);
    ASSERT_EQ(p.nand()->PowerUp(), 0);
    ASSERT_EQ(p.nand()->PowerDown(), 0);
    destroy();
}

TEST_F(SchemePowerUp, ASchemeRefusingABadBlockEndsThePowerUp) {
    StandIn::knobs().reportBadBlockAnswer = 1;
    build();
    p.board.nand(1).setFactoryBad(6, 0, 5);
    ExpectHostError([&] { p.nand()->PowerUp(); }, 553, "Unknown error calling ReportBadBlock");
    EXPECT_EQ(p.host.liveBuffers(), held);
    // Without a bad block the scheme is not asked.
    p.board.nand(1).clearMarks();
    ASSERT_EQ(p.nand()->PowerUp(), 0);
    ASSERT_EQ(p.nand()->PowerDown(), 0);
}

// --- the host's ID check with extra IDs ------------------------------------------------------

struct ExtraIdCase {
    const char* name;
    std::vector<uint8_t> id;  // what DUT 2 answers
    uint32_t addr;            // where its mismatch is reported; 0: none
    uint32_t expected;
};

class StdNandExtraIds : public StdNandPower, public ::testing::WithParamInterface<ExtraIdCase> {};

// The N-th extra ID is compared with the N-th ID word after the device ID and a mismatch
// reported at 0xED00 + N - 1, with the value expected.
TEST_P(StdNandExtraIds, EachIsComparedAndReportedAtItsOwnAddress) {
    const ExtraIdCase& c = GetParam();
    p.host.setOption("extra ID: check extra IDs", 2);
    p.host.setOption("extra ID: 1th ID value", 0x10);
    p.host.setOption("extra ID: 2th ID value", 0x20);
    build();
    for (int d = 0; d < 4; ++d) p.board.nand(d).setId({0xAD, 0xBA, 0x10, 0x20});
    ASSERT_EQ(p.nand()->PowerUp(), 0);
    EXPECT_TRUE(p.host.failures().empty());
    p.board.nand(2).setId(c.id);
    EXPECT_EQ(p.nand()->IDCheck(), 0);
    if (!c.addr) {
        EXPECT_TRUE(p.host.failures().empty());
    } else {
        ASSERT_EQ(p.host.failures().size(), 1u);
        EXPECT_EQ(p.host.failures()[0].op, 0u);
        EXPECT_EQ(p.host.failures()[0].dutMask, 0x4);
        EXPECT_EQ(p.host.failures()[0].addr, c.addr);
        EXPECT_EQ(p.host.failures()[0].expected, c.expected);
    }
    ASSERT_EQ(p.nand()->PowerDown(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, StdNandExtraIds,
                         ::testing::Values(ExtraIdCase{"BothMatch", {0xAD, 0xBA, 0x10, 0x20}, 0, 0},
                                           ExtraIdCase{"FirstDiffers", {0xAD, 0xBA, 0x11, 0x20}, 0xED00, 0x10},
                                           ExtraIdCase{"SecondDiffers", {0xAD, 0xBA, 0x10, 0x21}, 0xED01, 0x20}),
                         [](const ::testing::TestParamInfo<ExtraIdCase>& i) { return std::string(i.param.name); });

}  // namespace
