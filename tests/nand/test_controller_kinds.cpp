// One job on the standard, the state-machine and the accelerated controller: the devices and
// the socket failure reports must come out the same, down to the on-chip ECC state of each
// programmed page, with blocks the host does not flag, pre-programmed blocks and pages past
// the largest bit-error allowance.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "support/SimProgrammer.h"
#include "support/StandInScheme.h"

namespace {

using testsupport::DeviceShape;
using testsupport::SimProgrammer;
using testsupport::StandIn;

struct ControllerKind {
    const char* name;
    uint16_t version;
    uint8_t revision;
    uint32_t srcMode;   // the accelerated pass takes windows from the host's stream only
    const char* passText;
};

const ControllerKind kKinds[] = {
    {"Standard", 0x0008, 0, 1, "StdNand::Program() blk 0 to 15\n"},
    {"StateMachine", 0xF110, 6, 1, "StdNand::Program_SM() blk 0 to 11\n"},
    {"HyperLift", 0xF112, 2, 4, "StdNand::Program_HL() blk 0 to 11\n"},
};

constexpr uint32_t kBlocks = 16;
constexpr uint32_t kPages = 8;
constexpr uint32_t kUnflagged = 5;      // the host does not flag it for programming
constexpr uint32_t kPreProgrammed = 3;  // the scheme programs it first, at blocks 12 and 13
constexpr uint32_t kOnesBlock = 14;     // the scheme's block of 0xFF, written with on-chip ECC on

// What a user of the programmer sees of the job.
struct Outcome {
    int program = -1, verify = -1, powerDown = -1;
    std::vector<std::vector<uint16_t>> pages;   // DUT-major, then block, then page
    std::vector<uint32_t> programCounts;
    std::vector<bool> withEcc;
    std::vector<std::tuple<uint32_t, uint8_t, uint32_t>> failures;  // operation, DUTs, address
    bool pathTaken = false;
};

// Flips one bit in each of `n` data bytes of DUT `dut`'s page.
void flipBits(SimProgrammer& o, int dut, uint32_t block, uint32_t page, int n) {
    for (int i = 0; i < n; ++i) o.board.nand(dut).addBitFlip(block, page, 10 + 20 * static_cast<uint32_t>(i), 0x01);
}

Outcome runJob(const ControllerKind& kind) {
    StandIn::reset();
    SimProgrammer o(DeviceShape::Small8(kBlocks, kPages));
    sim::NandGeometry g = o.shape().devices();
    g.onChipEcc = true;  // the devices record the ECC state each page was programmed with
    o.board.setGeometry(g);
    o.board.setFpgaVersion(kind.version, kind.revision);
    o.setActiveDuts(0xF);
    o.host.setImage(o.patternImage());
    o.host.setOption("Error bits allowed in one page", 14);
    o.host.setBlockAttr(FlashProgAPI::BLOCK_ATTR_PROGRAM, kUnflagged, false);
    StandIn::Knobs& k = StandIn::knobs();
    k.progBlocks = 12;
    k.preProg = {{kPreProgrammed, {12, 13, 12, 13}}, {kBlocks + 4, {kOnesBlock, kOnesBlock, kOnesBlock, kOnesBlock}}};
    k.onChipEccBlocks = {kBlocks - 1};  // where the pre-programming places a block of 0xFF
    o.board.nand(1).failProgramAt(7, 2);

    Outcome out;
    if (!o.start(StandIn::kId)) return out;
    if (kind.srcMode == 4) {
        // The host opens its stream at the image's start.
        uint64_t state = 1, pos = 0, arg = 0;
        o.host.MassStorageCmd(FlashProgAPI::MS_CMD_SEEK, state, pos, arg);
    }
    ImagePageInfo w = o.host.window(0, kBlocks, o.blockBytes(), kind.srcMode);
    out.program = o.nand()->Program(w);
    out.pathTaken = o.debugHas(kind.passText);
    flipBits(o, 0, 2, 1, 14);   // within the allowance
    flipBits(o, 2, 4, 3, 15);   // the controller's "15 or more"
    flipBits(o, 3, 9, 6, 80);
    ImagePageInfo v = o.host.window(0, kBlocks, o.blockBytes(), kind.srcMode);
    out.verify = o.nand()->Verify(v);
    out.powerDown = o.nand()->PowerDown();
    for (int d = 0; d < 4; ++d)
        for (uint32_t b = 0; b < kBlocks; ++b)
            for (uint32_t p = 0; p < kPages; ++p) {
                out.pages.push_back(o.board.nand(d).page(b, p));
                out.programCounts.push_back(o.board.nand(d).programCount(b, p));
                out.withEcc.push_back(o.board.nand(d).programmedWithEcc(b, p));
            }
    for (const auto& f : o.host.failures()) out.failures.emplace_back(f.op, f.dutMask, f.addr);
    StandIn::reset();
    return out;
}

std::size_t at(int dut, uint32_t block, uint32_t page) {
    return (static_cast<std::size_t>(dut) * kBlocks + block) * kPages + page;
}

TEST(ControllerKinds, TheSameJobLeavesTheSameDevicesAndReports) {
    std::vector<Outcome> outcomes;
    for (const ControllerKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        outcomes.push_back(runJob(kind));
        const Outcome& o = outcomes.back();
        EXPECT_TRUE(o.pathTaken);
        EXPECT_EQ(o.program, 0);
        EXPECT_EQ(o.verify, 0);
        EXPECT_EQ(o.powerDown, 0);
        // DUT 1's failed page; then the pages past the allowance, 14 bit errors passing.
        EXPECT_EQ(o.failures, (std::vector<std::tuple<uint32_t, uint8_t, uint32_t>>{
                                  {3, 0x2, 7u << 12 | 2}, {5, 0x4, 4u << 12 | 3}, {5, 0x8, 9u << 12 | 6}}));
        ASSERT_EQ(o.pages.size(), at(4, 0, 0));
        for (int d = 0; d < 4; ++d)
            for (uint32_t p = 0; p < kPages; ++p) {
                // Neither the unflagged block nor the pre-programmed one at its own place.
                EXPECT_EQ(o.programCounts[at(d, kUnflagged, p)], 0u) << "DUT " << d << " page " << p;
                EXPECT_EQ(o.programCounts[at(d, kPreProgrammed, p)], 0u) << "DUT " << d << " page " << p;
                EXPECT_EQ(o.programCounts[at(d, d % 2 ? 13 : 12, p)], 1u) << "DUT " << d << " page " << p;
                // Only the scheme's block of 0xFF asks for the devices' own ECC.
                for (uint32_t b = 0; b < kBlocks; ++b)
                    EXPECT_EQ(o.withEcc[at(d, b, p)], b == kOnesBlock) << "DUT " << d << " block " << b << " page " << p;
            }
    }
    ASSERT_EQ(outcomes.size(), 3u);
    for (std::size_t i = 1; i < outcomes.size(); ++i) {
        SCOPED_TRACE(kKinds[i].name);
        EXPECT_EQ(outcomes[i].failures, outcomes[0].failures);
        EXPECT_EQ(outcomes[i].programCounts, outcomes[0].programCounts);
        EXPECT_EQ(outcomes[i].withEcc, outcomes[0].withEcc);
        ASSERT_EQ(outcomes[i].pages.size(), outcomes[0].pages.size());
        for (std::size_t n = 0; n < outcomes[0].pages.size(); ++n)
            ASSERT_EQ(outcomes[i].pages[n], outcomes[0].pages[n]) << "page " << n;
    }
}

}  // namespace
