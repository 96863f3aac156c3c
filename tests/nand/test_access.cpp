// The device access primitives as the devices in the sockets see them, through the
// operations that use them.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/SimProgrammer.h"
#include "support/StandInScheme.h"

using testsupport::DeviceShape;
using testsupport::kNoBlock;
using testsupport::SimProgrammer;
using testsupport::StandIn;

namespace {

class StdNandAccess : public ::testing::Test {
protected:
    void SetUp() override { StandIn::reset(); }
    void TearDown() override { StandIn::reset(); }
    // The module for `shape`, the stand-in scheme built and the devices powered up.
    void start(const DeviceShape& shape, const sim::NandGeometry* devices = nullptr) {
        p.load(&shape, true, devices);
        ASSERT_TRUE(p.start(StandIn::kId));
    }
    SimProgrammer p{SimProgrammer::NotLoaded{}};
};

struct AleCase {
    uint32_t style;
    unsigned colCycles, rowCycles;
};

class StdNandAleStyles : public StdNandAccess, public ::testing::WithParamInterface<AleCase> {};

// Each socket gets its own row in one strobe per cycle; the device decodes the cycles by its
// own column and row widths, so a wrong count or order shows as a wrong row.
TEST_P(StdNandAleStyles, EachSocketReceivesItsOwnRowAndColumnZero) {
    const AleCase& c = GetParam();
    sim::NandGeometry g = sim::NandGeometry::configured();
    g.colCycles = c.colCycles;
    g.rowCycles = c.rowCycles;
    DeviceShape s = DeviceShape::Small16(2048, 64);
    s.aleStyle = c.style;
    // Two row cycles reach rows below 65,536; three reach the whole device.
    const uint32_t blocks[4] = {5, 300, 1000, c.rowCycles == 3 ? 2047u : 1023u};
    const uint32_t others[4] = {9, 8, 7, 6};
    auto& k = StandIn::knobs();
    k.translate = [&](uint32_t logical, uint32_t* phys) {
        for (int d = 0; d < 4; ++d) phys[d] = logical == 7 ? blocks[d] : logical == 3 ? others[d] : phys[d];
    };
    k.progBlocks = 8;
    k.schemeErase = true;
    start(s, &g);
    // A read of logical block 7 gives each socket's own block from its first word on.
    for (int d = 0; d < 4; ++d)
        for (uint32_t pg = 0; pg < 64; ++pg) p.board.nand(d).loadPage(blocks[d], pg, p.pattern(d, blocks[d], pg));
    for (int d = 0; d < 4; ++d) {
        int r = -1;
        const std::vector<uint8_t> got = p.readAll(d, 7, 1, 1, &r);
        ASSERT_EQ(r, 0);
        EXPECT_TRUE(got == p.patternBlock(d, blocks[d])) << "DUT " << d;
    }
    // The row alone, as erase sends it, of logical block 3.
    for (uint32_t l = 0; l < 8; ++l) p.host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_ERASE, l, l == 3);
    ASSERT_EQ(p.nand()->Erase(), 0);
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(p.board.nand(d).eraseCount(others[d]), 1u) << "DUT " << d;
        EXPECT_TRUE(p.board.nand(d).isProgrammed(blocks[d], 0)) << "DUT " << d;  // untouched
    }
}

INSTANTIATE_TEST_SUITE_P(AllStyles, StdNandAleStyles,
                         ::testing::Values(AleCase{0, 1, 2}, AleCase{1, 1, 3}, AleCase{2, 2, 2}, AleCase{3, 2, 3},
                                           AleCase{4, 2, 2}, AleCase{5, 2, 3}, AleCase{6, 2, 3},
                                           AleCase{7, 2, 3}),
                         [](const ::testing::TestParamInfo<AleCase>& i) { return "Style" + std::to_string(i.param.style); });

TEST_F(StdNandAccess, ABlockNoDieHoldsIsNoBlockOnThatSocket) {
    StandIn::knobs().translate = [](uint32_t logical, uint32_t* phys) {
        phys[1] = logical + 1;
        phys[2] = kNoBlock;
        phys[3] = 16 + logical;  // past the 16-block device
    };
    start(DeviceShape::Small8());
    uint32_t phys[4], dieBlocks[4], dies[4];
    p.nand()->BlockNumTranslate(3, phys, dieBlocks, dies);
    EXPECT_EQ(std::vector<uint32_t>(dieBlocks, dieBlocks + 4), (std::vector<uint32_t>{3, 4, kNoBlock, kNoBlock}));
    EXPECT_EQ(phys[3], 19u);
    p.fillDevices();
    // Each socket reads its own block; the sockets without one read erased.
    for (int d = 0; d < 4; ++d) {
        int r = -1;
        const std::vector<uint8_t> got = p.readAll(d, 3, 1, 1, &r);
        ASSERT_EQ(r, 0);
        const auto want = d >= 2 ? std::vector<uint8_t>(p.blockBytes(), 0xFF) : p.patternBlock(d, dieBlocks[d]);
        EXPECT_TRUE(got == want) << "DUT " << d;
    }
}

TEST_F(StdNandAccess, ABlockOutsideTheSchemesCountsKeepsTheCallersBlocks) {
    start(DeviceShape::Small8());
    uint32_t phys[4] = {1, 2, 3, 4}, dieBlocks[4];
    p.nand()->BlockNumTranslate(16, phys, dieBlocks, nullptr);
    EXPECT_EQ(phys[0], 1u);
    EXPECT_EQ(dieBlocks[3], 4u);
}

class StdNandBusyTimeout : public StdNandAccess, public ::testing::WithParamInterface<int> {};

// A reset waits for the devices; sockets still busy after the time-out are reported together
// and the host decides whether the operation goes on.
TEST_P(StdNandBusyTimeout, IsReportedForTheStuckSocketsAndTheHostDecides) {
    start(DeviceShape::Small8());
    const int answer = GetParam();
    p.host.setFailAnswer([answer](const sim::SocketFailure&) { return answer; });
    p.board.nand(1).setStuckBusy(true);
    p.board.nand(2).setStuckBusy(true);
    p.host.clearFailures();
    const int r = p.nand()->IDCheck();
    ASSERT_FALSE(p.host.failures().empty());
    const sim::SocketFailure& f = p.host.failures().back();
    EXPECT_EQ(f.op, AlgorithmTypes::READ);
    EXPECT_EQ(f.dutMask, 0x6);
    EXPECT_EQ(f.addr, 0u);
    EXPECT_EQ(r, answer ? StdNand::IDCHECK_OK : StdNand::IDCHECK_RESET_FAILED);
}

INSTANTIATE_TEST_SUITE_P(HostAnswers, StdNandBusyTimeout, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "GoesOn" : "Ends"; });

// The program pass switches the device's on-chip ECC per block as the scheme asks, sending
// the feature only when the state changes.
TEST_F(StdNandAccess, OnChipEccFollowsTheSchemePerBlockAndIsSentOnlyOnAChange) {
    sim::NandGeometry g = DeviceShape::Small8().devices();
    g.onChipEcc = true;
    StandIn::knobs().onChipEccBlocks = {1, 2};
    start(DeviceShape::Small8(), &g);
    p.host.setImage(p.patternImage());
    for (int d = 0; d < 4; ++d) p.board.nand(d).clearCommandsSeen();
    ASSERT_EQ(p.programWindow(0, 4), 0);
    for (int d = 0; d < 4; ++d)
        for (uint32_t b = 0; b < 4; ++b)
            EXPECT_EQ(p.board.nand(d).programmedWithEcc(b, 2), b == 1 || b == 2) << "DUT " << d << " block " << b;
    auto& seen = p.board.nand(0).commandsSeen();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0xEF), 2);
    EXPECT_FALSE(p.board.nand(0).eccOn());
}

}  // namespace
