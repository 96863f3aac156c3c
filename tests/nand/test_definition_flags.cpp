// The flags of a device definition that the configured device leaves off, each seen where
// it acts: at the processor's interrupt mask, the chip enable, the commands the devices
// receive, the rows they are addressed at, or the controller's registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "include/ToolDoor.h"
#include "support/HostError.h"
#include "support/SimProgrammer.h"
#include "support/StandInScheme.h"

using testsupport::DeviceShape;
using testsupport::SimProgrammer;
using testsupport::StandIn;

namespace {

constexpr uint32_t kMaskIrqReads = 1u << 30;  // AlgOptions: interrupts masked around reads

// A small device in all four sockets, "None" chosen, the module built for `shape`.
struct Flagged {
    explicit Flagged(const DeviceShape& shape) : o(shape) {
        o.setActiveDuts(0xF);
        o.host.setImage(o.patternImage());
        o.host.setOption("Bad block handling type", 0);
    }
    int masks() const { return o.board.cpu.maskCount(); }
    uint32_t pages() const { return o.shape().blocks * o.shape().pagesPerBlock; }
    SimProgrammer o;
};

// AlgOptions bit 30: the read set-up of every page the standard path compares, verify and
// blank check alike, runs with the processor's external interrupts masked.
TEST(DefinitionFlags, ReadSetUpsOfComparedPagesMaskInterrupts) {
    struct Operation {
        const char* name;
        std::function<int(SimProgrammer&)> run;
    };
    const Operation ops[] = {{"BlankCheck", [](SimProgrammer& o) { return o.nand()->BlankCheck(); }},
                             {"Verify", [](SimProgrammer& o) { return o.verify(16); }}};
    for (uint32_t alg : {0u, kMaskIrqReads}) {
        DeviceShape s = DeviceShape::Small8();
        s.algOptions = alg;
        Flagged f(s);
        ASSERT_TRUE(f.o.start());
        for (const Operation& op : ops) {
            SCOPED_TRACE(std::string(op.name) + (alg ? " masked" : " unmasked"));
            if (std::string(op.name) == "Verify") {
                ASSERT_EQ(f.o.program(16), 0);
            }
            const int before = f.masks();
            EXPECT_EQ(op.run(f.o), 0);
            EXPECT_EQ(f.masks() - before, alg ? static_cast<int>(f.pages()) : 0);
            EXPECT_EQ(f.o.board.cpu.maskDepth(), 0);
            EXPECT_TRUE(f.o.board.cpu.interruptsEnabled());
        }
        EXPECT_TRUE(f.o.host.failures().empty());
        EXPECT_EQ(f.o.nand()->PowerDown(), 0);
    }
}

// --- commands the flags add or take away ----------------------------------------------------

enum class Step { PowerUp, Program, Verify, Read, Erase };

struct CommandCase {
    const char* name;
    uint32_t cmdOptions;
    Step step;
    int resets;  // 0xFF commands DUT 0 sees in the step, with the flag less without it
};

class CommandOptions : public ::testing::TestWithParam<CommandCase> {};

// Resets (0xFF) DUT 0 sees during one step of a job on 16 blocks of 4 pages.
int resetsIn(uint32_t cmdOptions, Step step) {
    DeviceShape s = DeviceShape::Small8();
    s.cmdOptions = cmdOptions;
    Flagged f(s);
    if (step == Step::PowerUp) {
        EXPECT_EQ(f.o.nand()->Initialize(), 0);
        f.o.board.nand(0).clearCommandsSeen();
        EXPECT_EQ(f.o.nand()->PowerUp(), 0);
    } else {
        EXPECT_TRUE(f.o.start());
        if (step != Step::Program && step != Step::Erase) {
            EXPECT_EQ(f.o.program(16), 0);
        }
        f.o.board.nand(0).clearCommandsSeen();
        int r = -1;
        switch (step) {
        case Step::Program: r = f.o.program(16); break;
        case Step::Verify: r = f.o.verify(16); break;
        case Step::Read: f.o.readAll(0, 0, 16, 16, &r); break;
        default: r = f.o.nand()->Erase(); break;
        }
        EXPECT_EQ(r, 0);
    }
    EXPECT_TRUE(f.o.host.failures().empty());
    const auto& seen = f.o.board.nand(0).commandsSeen();
    return static_cast<int>(std::count(seen.begin(), seen.end(), 0xFF));
}

TEST_P(CommandOptions, AddOrTakeAwayTheirResets) {
    const CommandCase& c = GetParam();
    EXPECT_EQ(resetsIn(c.cmdOptions, c.step) - resetsIn(0, c.step), c.resets);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, CommandOptions,
    ::testing::Values(CommandCase{"ResetBeforeEachProgramCommand", 1u << 0, Step::Program, 64},
                      CommandCase{"ResetAfterEachIdRound", 1u << 1, Step::PowerUp, 256},
                      CommandCase{"DieResetAfterEachVerifiedBlock", 1u << 4, Step::Verify, 16},
                      CommandCase{"OneResetAfterTheWholeErase", 1u << 3, Step::Erase, 1 - 16},
                      CommandCase{"ResetBeforeEachMarkRead", 1u << 6, Step::PowerUp, 32}),
    [](const ::testing::TestParamInfo<CommandCase>& i) { return std::string(i.param.name); });

// CmdOptions bit 2: a reset before every read command, each page of a read included.
TEST(DefinitionFlags, ResetBeforeEachReadCommand) {
    EXPECT_GE(resetsIn(1u << 2, Step::Read) - resetsIn(0, Step::Read), 64);
}

// --- chip enable and interrupts around the address cycles -------------------------------------

// Chip-enable drives and interrupt masks during one program of the 16 blocks.
struct ProgramTrace {
    int ceDrives = 0, masks = 0;
    bool imageLanded = false;
};

ProgramTrace programWith(uint32_t readOptions) {
    DeviceShape s = DeviceShape::Small8();
    s.readOptions = readOptions;
    Flagged f(s);
    ProgramTrace t;
    EXPECT_TRUE(f.o.start());
    f.o.host.clearCalls();
    const int before = f.masks();
    EXPECT_EQ(f.o.program(16), 0);
    t.masks = f.masks() - before;
    t.ceDrives = static_cast<int>(f.o.callsStartingWith("PinSet(8,").size());
    t.imageLanded = true;
    for (uint32_t b = 0; b < 16; ++b)
        for (uint32_t p = 0; p < 4; ++p)
            t.imageLanded = t.imageLanded && f.o.board.nand(3).page(b, p) == f.o.imageWords(b, p);
    EXPECT_EQ(f.o.board.cpu.maskDepth(), 0);
    return t;
}

TEST(DefinitionFlags, ChipEnableToggleAndInterruptMasksOfTheProgramPath) {
    const ProgramTrace plain = programWith(1);
    EXPECT_TRUE(plain.imageLanded);
    EXPECT_EQ(plain.masks, 0);
    // ReadOptions bit 16: CE high and low again after every command of an address set-up.
    const ProgramTrace toggled = programWith(1 | 1u << 16);
    EXPECT_TRUE(toggled.imageLanded);
    EXPECT_GE(toggled.ceDrives - plain.ceDrives, 2 * 64);
    // ReadOptions bit 8: every address cycle with interrupts masked, five a page at least.
    const ProgramTrace addr = programWith(1 | 1u << 8);
    EXPECT_TRUE(addr.imageLanded);
    EXPECT_GE(addr.masks, 5 * 64);
    // ReadOptions bit 4: each 8-bit page's data with interrupts masked.
    const ProgramTrace data = programWith(1 | 1u << 4);
    EXPECT_TRUE(data.imageLanded);
    EXPECT_EQ(data.masks, 64);
}

// --- the busy-poll delay ----------------------------------------------------------------------

// CmdOptions bits 8-11 = n: 50 x (2^n - 1) microseconds before busy polling, which the
// state machine of a revision-6 accelerated FPGA counts in 48 MHz clocks.
TEST(DefinitionFlags, BusyPollDelayReachesTheStateMachine) {
    for (uint32_t n : {0u, 3u}) {
        SCOPED_TRACE(n);
        DeviceShape s = DeviceShape::Small8();
        s.cmdOptions = n << 8;
        Flagged f(s);
        f.o.board.setFpgaVersion(0xF110, 6);
        ASSERT_EQ(f.o.nand()->Initialize(), 0);
        const uint32_t us = n ? 50u * ((1u << n) - 1) : 0;
        EXPECT_TRUE(f.o.debugHas(strprintf("m_uSdelayBusyPoll = #%d(uS)\n", static_cast<int>(us))));
        EXPECT_EQ(f.o.board.fpga.cell32(0xAC), us * 48);
        ASSERT_EQ(f.o.nand()->PowerUp(), 0);
        EXPECT_EQ(f.o.program(16), 0);
        EXPECT_EQ(f.o.verify(16), 0);
        EXPECT_TRUE(f.o.host.failures().empty());
    }
}

// --- the one-byte read command 0x50 ----------------------------------------------------------------

// A device whose read needs no second command byte: the mark scan reads the spare area with
// 0x50 from its first position, and a read sends 0x00 and no 0x30.
TEST(DefinitionFlags, OneByteReadCommandsAndTheSpareReadOf0x50) {
    DeviceShape s = DeviceShape::Small8();
    s.readOptions = 0;
    Flagged f(s);
    f.o.board.nand(2).setFactoryBad(6, 1, 5);
    ASSERT_EQ(f.o.nand()->Initialize(), 0);
    f.o.board.nand(0).clearCommandsSeen();
    ASSERT_EQ(f.o.nand()->PowerUp(), 0);
    auto seen = f.o.board.nand(0).commandsSeen();
    EXPECT_GE(std::count(seen.begin(), seen.end(), 0x50), 2 * 16);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0x30), 0);
    tooldoor::BadBlockList lists;
    ASSERT_TRUE(tooldoor::SchemeBadBlocks(f.o.alg, 2, lists));
    EXPECT_EQ(lists.listed, std::vector<uint32_t>{6});
    ASSERT_EQ(f.o.programWindow(0, 4), 0);
    f.o.board.nand(0).clearCommandsSeen();
    int r = -1;
    const std::vector<uint8_t> got = f.o.readAll(0, 0, 4, 4, &r);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), f.o.host.image().begin()));
    seen = f.o.board.nand(0).commandsSeen();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0x30), 0);
    EXPECT_GE(std::count(seen.begin(), seen.end(), 0x00), 16);
}

// --- 8-bit marks on a 16-bit device -----------------------------------------------------------------

struct EightBitMarkCase {
    const char* name;
    uint32_t lowByteFirst;  // the host's flag: 16-bit image words held low byte first
    uint16_t markWord;      // DUT 1's spare word 2 of block 3
    bool found;
};

class EightBitMarks : public ::testing::TestWithParam<EightBitMarkCase> {};

// The mark is one byte of spare word 2: its high byte, or its low byte where the host holds
// image words low byte first; the image check looks at that byte of an image page.
TEST_P(EightBitMarks, AreOneByteOfSpareWordTwo) {
    const EightBitMarkCase& c = GetParam();
    DeviceShape s = DeviceShape::Small16();
    s.use8BitMarks = true;
    Flagged f(s);
    f.o.host.setConfigFlag(FlashProgAPI::CONFIG_IMAGE_LOW_BYTE_FIRST, c.lowByteFirst);
    f.o.board.nand(1).setFactoryBad(3, 0, 2, c.markWord);
    ASSERT_TRUE(f.o.start(1));
    tooldoor::BadBlockList lists;
    ASSERT_TRUE(tooldoor::SchemeBadBlocks(f.o.alg, 1, lists));
    EXPECT_EQ(lists.listed, c.found ? std::vector<uint32_t>{3} : std::vector<uint32_t>{});
    // An image page holding a mark in that byte is refused.
    std::vector<uint8_t> img = f.o.patternImage();
    img[2 * f.o.blockBytes() + 2 * 1024 + 4 + c.lowByteFirst] = 0x00;
    f.o.host.setImage(img);
    const std::string text = strprintf("m_DataWidth = 16, m_bUse8BitBadBlockMarking = 1, adjustedBBMarkOffset = %d, "
                                       "m_BadBlkmarkOffset = 2\n", static_cast<int>(4 + c.lowByteFirst));
    testsupport::ExpectHostError([&] { f.o.programWindow(2, 1); }, 553, text);
    EXPECT_EQ(f.o.nand()->PowerDown(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, EightBitMarks,
                         ::testing::Values(EightBitMarkCase{"HighByteMarked", 0, 0x00FF, true},
                                           EightBitMarkCase{"LowByteIsNotTheMark", 0, 0xFF00, false},
                                           EightBitMarkCase{"LowByteFirstReadsTheLowByte", 1, 0xFF00, true}),
                         [](const ::testing::TestParamInfo<EightBitMarkCase>& i) { return std::string(i.param.name); });

// --- several dies --------------------------------------------------------------------------------

struct DiesCase {
    const char* name;
    bool subtract;            // SUBTRACT_STARTBLK: a die's blocks counted from its own first
    std::vector<uint32_t> listed;  // blocks found bad where DUT 1's device block 2 is marked
    uint32_t block9At;        // the device block logical block 9 lands on
};

class SeveralDies : public ::testing::TestWithParam<DiesCase> {};

// Two dies, blocks 0-7 and 8-15, on one chip enable: every die is identified and scanned in
// turn, and with the start block subtracted die 1's blocks address the device from its block 0.
TEST_P(SeveralDies, EachDieIsScannedAndAddressedFromItsTable) {
    const DiesCase& c = GetParam();
    DeviceShape s = DeviceShape::Small8();
    s.algOptions = 1u << 8 | (c.subtract ? 1u << 12 : 0);
    s.dies = {{0xBA, 8, 0, 7}, {0xBA, 8, 8, 15}};
    Flagged f(s);
    f.o.board.nand(1).setFactoryBad(2, 0, 5);
    ASSERT_EQ(f.o.nand()->Initialize(), 0);
    EXPECT_TRUE(f.o.debugHas("StdNand::Initialize DieNumber = #2\n"));
    EXPECT_EQ(f.o.debugHas("SUBTRACT_STARTBLK for die block translate = true\n"), c.subtract);
    ASSERT_EQ(f.o.nand()->PowerUp(), 0);
    tooldoor::BadBlockList lists;
    ASSERT_TRUE(tooldoor::SchemeBadBlocks(f.o.alg, 1, lists));
    EXPECT_EQ(lists.listed, c.listed);
    EXPECT_EQ(std::count(f.o.host.eventLog().begin(), f.o.host.eventLog().end(), "StdNand::IDCheckLoop: count = 256"),
              1);
    ASSERT_EQ(f.o.programWindow(9, 1), 0);
    for (uint32_t p = 0; p < 4; ++p) EXPECT_EQ(f.o.board.nand(0).page(c.block9At, p), f.o.imageWords(9, p));
    EXPECT_TRUE(f.o.host.failures().empty());
    EXPECT_EQ(f.o.nand()->PowerDown(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, SeveralDies,
                         ::testing::Values(DiesCase{"WholeDeviceNumbers", false, {2}, 9},
                                           DiesCase{"StartBlockSubtracted", true, {2, 10}, 1}),
                         [](const ::testing::TestParamInfo<DiesCase>& i) { return std::string(i.param.name); });

}  // namespace
