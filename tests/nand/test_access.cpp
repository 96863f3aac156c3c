// The device access primitives as the devices in the sockets see them.
#include <gtest/gtest.h>

#include <algorithm>

#include "InitRig.h"
#include "support/SimProgrammer.h"

using initrig::RigNand;
using initrig::rigConfig;
using testsupport::SimProgrammer;

namespace {

class StdNandAccess : public ::testing::Test {
protected:
    void SetUp() override {
        rigConfig() = {};
        p.host.setOption("Bad block handling type", 1);
    }
    void TearDown() override { rigConfig() = {}; }
    std::unique_ptr<RigNand> make(const RigNand::Shape& s) {
        auto r = std::make_unique<RigNand>(&p.host, s);
        EXPECT_EQ((*r)->Initialize(), 0);
        return r;
    }
    SimProgrammer p;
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
    p.board.setGeometry(g);
    RigNand::Shape s;
    s.blocks = 2048;
    s.pagesPerBlock = 64;
    s.dataWords = 1024;
    s.spareWords = 32;
    s.width = 16;
    s.aleStyle = c.style;
    auto rig = make(s);
    // Two row cycles reach rows below 65,536; three reach the whole device.
    uint32_t blocks[4] = {5, 300, 1000, c.rowCycles == 3 ? 2047u : 1023u};
    (*rig)->CELow();
    ASSERT_EQ((*rig)->BlkAddSet(0x00, false, 7, blocks, 63, 300, false), 0);
    (*rig)->SendCommand(0x30);
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(p.board.nand(d).lastRow(), blocks[d] * 64 + 63) << "DUT " << d;
        EXPECT_EQ(p.board.nand(d).lastColumn(), 0u) << "DUT " << d;
    }
    // Row only, as erase sends it.
    uint32_t others[4] = {9, 8, 7, 6};
    ASSERT_EQ((*rig)->BlkAddSet(0x60, false, 7, others, 0, 300, true), 0);
    (*rig)->SendCommand(0xFF);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(p.board.nand(d).lastRow(), others[d] * 64) << "DUT " << d;
}

INSTANTIATE_TEST_SUITE_P(AllStyles, StdNandAleStyles,
                         ::testing::Values(AleCase{0, 1, 2}, AleCase{1, 1, 3}, AleCase{2, 2, 2}, AleCase{3, 2, 3},
                                           AleCase{4, 2, 2}, AleCase{5, 2, 3}, AleCase{6, 2, 3},
                                           AleCase{7, 2, 3}));

TEST_F(StdNandAccess, BlockNoDieHoldsIsNoBlockOnThatSocket) {
    p.board.setGeometry(sim::NandGeometry::small8());
    p.host.setOption("Bad block handling type", initrig::kRigSchemeId);
    rigConfig().translate = [](uint32_t logical, uint32_t* phys) {
        phys[1] = logical + 1;
        phys[2] = 0xFFFFFFFFu;
        phys[3] = 16 + logical;  // past the 16-block device
    };
    auto rig = make({});
    uint32_t phys[4], dieBlocks[4], dies[4];
    (*rig)->BlockNumTranslate(3, phys, dieBlocks, dies);
    EXPECT_EQ(dieBlocks[0], 3u);
    EXPECT_EQ(dieBlocks[1], 4u);
    EXPECT_EQ(dieBlocks[2], 0xFFFFFFFFu);
    EXPECT_EQ(dieBlocks[3], 0xFFFFFFFFu);
    EXPECT_EQ(phys[3], 19u);
    EXPECT_EQ((*rig)->NoBlockDutMask(dieBlocks), 0xC);
    // The address of a socket without a block never carries a row past the device.
    (*rig)->CELow();
    ASSERT_EQ((*rig)->BlkAddSet(0x00, false, 3, dieBlocks, 2, 300, false), 0);
    (*rig)->SendCommand(0x30);
    EXPECT_EQ(p.board.nand(1).lastRow(), 4u * 4 + 2);
    EXPECT_LT(p.board.nand(2).lastRow(), 16u * 4);
    EXPECT_LT(p.board.nand(3).lastRow(), 16u * 4);
}

TEST_F(StdNandAccess, BlockOutsideTheSchemesCountsKeepsTheCallersBlocks) {
    p.board.setGeometry(sim::NandGeometry::small8());
    auto rig = make({});
    uint32_t phys[4] = {1, 2, 3, 4}, dieBlocks[4];
    (*rig)->BlockNumTranslate(16, phys, dieBlocks, nullptr);
    EXPECT_EQ(phys[0], 1u);
    EXPECT_EQ(dieBlocks[3], 4u);
}

struct BusyCase {
    int hostAnswer;
    int result;
};

class StdNandBusyTimeout : public StdNandAccess, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(StdNandBusyTimeout, IsReportedOnceForTheStuckSocketsAndTheHostDecides) {
    p.board.setGeometry(sim::NandGeometry::small8());
    auto rig = make({});
    int answer = GetParam().hostAnswer;
    p.host.setFailAnswer([answer](const sim::SocketFailure&) { return answer; });
    p.board.nand(1).setStuckBusy(true);
    p.board.nand(2).setStuckBusy(true);
    (*rig)->CELow();
    EXPECT_EQ((*rig)->BusyWait(5, AlgorithmTypes::PROGRAM, 0x3002, true), GetParam().result);
    ASSERT_EQ(p.host.failures().size(), 1u);
    const sim::SocketFailure& f = p.host.failures()[0];
    EXPECT_EQ(f.op, 3u);
    EXPECT_EQ(f.dutMask, 0x6);
    EXPECT_EQ(f.addr, 0x3002u);
    // Without a report the wait carries on silently.
    EXPECT_EQ((*rig)->BusyWait(5, AlgorithmTypes::PROGRAM, 0x3002, false), 0);
    EXPECT_EQ(p.host.failures().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(HostAnswers, StdNandBusyTimeout, ::testing::Values(BusyCase{1, 0}, BusyCase{0, 1}));

TEST_F(StdNandAccess, SetChipECCSendsTheFeatureOnlyWhenTheStateChanges) {
    sim::NandGeometry g = sim::NandGeometry::small8();
    g.onChipEcc = true;
    p.board.setGeometry(g);
    auto rig = make({});
    (*rig)->CELow();
    (*rig)->SetChipECC(15);
    for (int d = 0; d < 4; ++d) EXPECT_TRUE(p.board.nand(d).eccOn()) << d;
    for (int d = 0; d < 4; ++d) p.board.nand(d).clearCommandsSeen();
    (*rig)->SetChipECC(15);
    auto& seen = p.board.nand(0).commandsSeen();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0xEF), 0);
    (*rig)->SetChipECC(0);
    for (int d = 0; d < 4; ++d) EXPECT_FALSE(p.board.nand(d).eccOn()) << d;
}

TEST_F(StdNandAccess, IsBlockBadRefusesABlockPastTheDevice) {
    p.board.setGeometry(sim::NandGeometry::small8());
    auto rig = make({});
    HostError e = initrig::expectHostError([&] { (*rig)->IsBlockBad(0, 16); });
    EXPECT_EQ(e.code(), 32u);
    EXPECT_EQ(e.message(), "assert failed: nBlockNum<m_DevBlocks");
}

}  // namespace
