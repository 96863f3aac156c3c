// Erase of the whole device around bad blocks, or of what the scheme uses.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/SimProgrammer.h"
#include "support/StandInScheme.h"

using testsupport::DeviceShape;
using testsupport::SimProgrammer;
using testsupport::StandIn;

namespace {

constexpr uint32_t kMarkSpareByte = 5;  // 8-bit device

// Compares whole recorded strings, so the arguments must match exactly: "DutStateSet(4,1)" does
// not match a call with another socket.
bool called(const SimProgrammer& o, const std::string& c) {
    auto& calls = o.host.calls();
    return std::find(calls.begin(), calls.end(), c) != calls.end();
}

// The parameter is the value given to "Bad block handling type": 0 runs without a scheme, 1 skips
// bad blocks.
class FullErase : public ::testing::TestWithParam<uint32_t> {};

TEST_P(FullErase, LeavesOutTheSocketsWhereABlockIsBadUnlessTheSchemeIsNone) {
    const uint32_t scheme = GetParam();
    SimProgrammer o(DeviceShape::Small8());
    o.host.setOption("Bad block handling type", scheme);
    o.board.nand(3).setFactoryBad(5, 0, kMarkSpareByte);
    ASSERT_TRUE(o.start());
    // Every block has to hold data before the erase, otherwise a block that was skipped would look
    // the same as one that was erased.
    o.fillDevices();
    // Drops the calls recorded during start-up, so a DutStateSet found later can only come from
    // the erase.
    o.host.clearCalls();
    ASSERT_EQ(o.nand()->Erase(), 0);
    for (int d = 0; d < 4; ++d)
        for (uint32_t b = 0; b < 16; ++b) {
            // With a scheme, one of the 64 socket and block pairs keeps its data: block 5 on DUT
            // 3. Page 1 is read because the factory mark sits in page 0.
            bool kept = scheme != 0 && d == 3 && b == 5;
            EXPECT_EQ(o.board.nand(d).isProgrammed(b, 1), kept) << "DUT " << d << " block " << b;
        }
    // Socket 1 (DUT 3) is left out around block 5 and given back.
    EXPECT_EQ(called(o, "DutStateSet(4,1)"), scheme != 0);
    EXPECT_EQ(called(o, "DutStateSet(1,1)"), scheme != 0);
    EXPECT_TRUE(o.host.failures().empty());
    EXPECT_TRUE(o.debugHas("StdNand::EraseFullDevice()"));
}

INSTANTIATE_TEST_SUITE_P(Schemes, FullErase, ::testing::Values(0u, 1u),
                         [](const ::testing::TestParamInfo<uint32_t>& i) { return i.param ? "Skip" : "None"; });

TEST(StdNandErase, TheHostsEraseFlagsHoldOnlyBelowTheProgramCount) {
    SimProgrammer o(DeviceShape::Small8());
    o.host.setOption("Bad block handling type", 1);  // "Skip Bad Blocks": 12 blocks programmed
    ASSERT_TRUE(o.start());
    o.fillDevices();
    // Block 4 lies below the 12 programmed blocks, so its cleared flag keeps it. Block 13 lies
    // above them, so it is erased despite the same flag.
    o.host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_ERASE, 4, false);
    o.host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_ERASE, 13, false);
    ASSERT_EQ(o.nand()->Erase(), 0);
    for (int d = 0; d < 4; ++d) {
        EXPECT_TRUE(o.board.nand(d).isProgrammed(4, 0));
        EXPECT_FALSE(o.board.nand(d).isProgrammed(13, 0));
        EXPECT_FALSE(o.board.nand(d).isProgrammed(3, 0));
    }
}

TEST(StdNandErase, UsingTheSchemeErasesEachSocketsOwnPhysicalBlock) {
    SimProgrammer o(DeviceShape::Small8());
    o.host.setOption("Bad block handling type", StandIn::kId);
    StandIn::knobs().schemeErase = true;
    StandIn::knobs().progBlocks = 8;
    // Each socket gets a different physical block for the same logical one: logical 3 is block 3
    // on DUT 0 and block 6 on DUT 3.
    StandIn::knobs().translate = [](uint32_t l, uint32_t* phys) {
        for (uint32_t d = 0; d < 4; ++d) phys[d] = l + d;
        if (l == 6) phys[2] = 0xFFFFFFFFu;  // no block on DUT 2
    };
    ASSERT_TRUE(o.start());
    o.fillDevices();
    ASSERT_EQ(o.nand()->Erase(), 0);
    for (uint32_t d = 0; d < 4; ++d)
        for (uint32_t b = 0; b < 16; ++b) {
            // Logical blocks 0 to 7 land on d to d + 7. DUT 2 thus loses blocks 2 to 9 except 8,
            // which logical 6 would have reached.
            bool erased = b >= d && b < d + 8 && !(d == 2 && b == 8);
            EXPECT_EQ(o.board.nand(static_cast<int>(d)).isProgrammed(b, 0), !erased) << "DUT " << d << " block " << b;
        }
    EXPECT_TRUE(o.host.failures().empty());
    // DUT 2 is socket 2 here, as DUT 3 is socket 1 above: the number is 4 - d.
    EXPECT_TRUE(called(o, "DutStateSet(4,2)"));
    EXPECT_TRUE(called(o, "DutStateSet(1,2)"));
    EXPECT_TRUE(o.debugHas("StdNand::EraseUsingBBM()"));
}

// A host answer of 0 ends the erase with result 10; an answer of 1 lets it go on and return 0.
struct FailCase {
    bool otherSocketLeftOut;
    int hostAnswer;
    int result;
};

class EraseFailure : public ::testing::TestWithParam<FailCase> {};

// A socket left out of the block for its bad block must not excuse another socket's failure.
TEST_P(EraseFailure, IsReportedWithTheBlockAndCountsWhenTheHostSaysSo) {
    const FailCase c = GetParam();
    SimProgrammer o(DeviceShape::Small8());
    o.host.setOption("Bad block handling type", 1);
    // The bad block has the same number as the failing one, so both sockets matter in the same
    // erase step.
    if (c.otherSocketLeftOut) o.board.nand(0).setFactoryBad(7, 0, kMarkSpareByte);
    ASSERT_TRUE(o.start());
    o.board.nand(2).failEraseAt(7);
    o.host.setFailAnswer([&](const sim::SocketFailure&) { return c.hostAnswer; });
    EXPECT_EQ(o.nand()->Erase(), c.result);
    // Exactly one report is expected even with DUT 0 left out, since a skipped socket is no
    // failure.
    ASSERT_EQ(o.host.failures().size(), 1u);
    const auto& f = o.host.failures()[0];
    EXPECT_EQ(f.op, 2u);
    // One bit per DUT: 1 << 2 is 0x4, so DUT 2 alone is blamed.
    EXPECT_EQ(f.dutMask, 0x4);
    // The block number starts at bit 12, giving 0x7000 for block 7 with the page bits zero.
    EXPECT_EQ(f.addr, 7u << 12);
    // A failure that ends the erase leaves the later blocks alone.
    EXPECT_EQ(o.board.nand(1).eraseCount(8), c.result ? 0u : 1u);
    // A left-out socket must not receive the erase command at all, so its count stays 0 rather
    // than 1.
    EXPECT_EQ(o.board.nand(0).eraseCount(7), c.otherSocketLeftOut ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, EraseFailure,
                         ::testing::Values(FailCase{false, 0, 10}, FailCase{true, 0, 10}, FailCase{false, 1, 0},
                                           FailCase{true, 1, 0}),
                         [](const ::testing::TestParamInfo<FailCase>& i) {
                             // The host answer alone yields two names for four cases; the suffix
                             // keeps them unique, as the framework requires.
                             return std::string(i.param.hostAnswer ? "HostGoesOn" : "HostEnds") +
                                    (i.param.otherSocketLeftOut ? "_AnotherSocketLeftOut" : "");
                         });

}  // namespace
