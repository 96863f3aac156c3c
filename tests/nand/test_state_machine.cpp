// The controller's page state machine driven through the controller interface.
#include <cstdio>

#include "StateMachineFixture.h"

namespace {

using namespace smtest;
using sim::NandGeometry;

// --- pages through the state machine land as through the gang port ---

struct WidthCase {
    const char* name;
    NandGeometry geo;
};

class SmWidthTest : public SmFixture, public ::testing::WithParamInterface<WidthCase> {
protected:
    SmWidthTest() : SmFixture(GetParam().geo) {}
};

TEST_P(SmWidthTest, ProgramLandsAsTheStandardPathAndVerifies) {
    const auto data = pattern(7);
    const uint32_t stdRow = 1 * geo().pagesPerBlock + 2, smRow = 2 * geo().pagesPerBlock + 2;
    standardProgram(stdRow, data);

    api.SM_Clear();
    api.SM_SetSwitchMask(2, 1);
    // Alternating address sets and buffers, as the page loop does.
    EXPECT_EQ(smProgram(smAddress(smRow), data, false), 0);
    EXPECT_EQ(smProgram(smAddress(smRow + 1), pattern(8), true), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(board.nand(i).page(2, 2), board.nand(i).page(1, 2)) << "DUT " << i;
        EXPECT_EQ(board.nand(i).page(2, 2), asWords(data)) << "DUT " << i;
        EXPECT_EQ(board.nand(i).page(2, 3), asWords(pattern(8))) << "DUT " << i;
        EXPECT_EQ(board.nand(i).programCount(2, 2), 1u);
    }
    EXPECT_EQ(smVerify(smAddress(smRow), data, true), 0);
    EXPECT_EQ(smVerify(smAddress(stdRow), data, false), 0);
    EXPECT_EQ(api.SM_BitErrors(), 0u);
    api.SM_ResetSwitchMask();
}

TEST_P(SmWidthTest, EachSocketItsOwnBlockAndItsOwnData) {
    // The scheme maps one logical block to another physical block on each socket.
    const uint32_t ppb = geo().pagesPerBlock;
    const uint32_t rows[4] = {3 * ppb, 5 * ppb, 6 * ppb, 9 * ppb};
    const std::vector<uint8_t> d[4] = {pattern(1), pattern(2), pattern(3), pattern(4)};
    const std::vector<uint8_t>* per[4] = {&d[0], &d[1], &d[2], &d[3]};

    api.SM_Clear();
    api.SM_SetSwitchMask(2, 1);
    // One buffer for all sockets, each at its own row.
    EXPECT_EQ(smProgram(smAddress(rows), d[0]), 0);
    // One buffer per socket: the processor drives the page between the machine's pages.
    api.SM_ResetSwitchMask();
    const uint32_t next[4] = {rows[0] + 1, rows[1] + 1, rows[2] + 1, rows[3] + 1};
    perSocketProgram(next, per);
    api.SM_SetSwitchMask(2, 1);

    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(board.nand(i).page(rows[i] / ppb, 0), asWords(d[0])) << i;
        EXPECT_EQ(board.nand(i).page(rows[i] / ppb, 1), asWords(d[i])) << i;
        EXPECT_EQ(board.nand(i).programmedPages(), 2u) << i;
    }
    // The machine verifies each socket's page against that socket's buffer.
    for (unsigned i = 0; i < 4; ++i) {
        setActive(static_cast<uint16_t>(1u << i));
        EXPECT_EQ(smVerify(smAddress(next), d[i]), 0) << i;
        EXPECT_EQ(smVerify(smAddress(next), d[(i + 1) % 4]), 1u << i) << i;
    }
    setActive(0xF);
    EXPECT_EQ(smVerify(smAddress(next), d[2]), 0xB);
}

INSTANTIATE_TEST_SUITE_P(Widths, SmWidthTest,
                         ::testing::Values(WidthCase{"x8", NandGeometry::small8()}, WidthCase{"x16", NandGeometry::small16()}),
                         [](const ::testing::TestParamInfo<WidthCase>& i) { return std::string(i.param.name); });

// --- results ---

class SmResultTest : public SmFixture {
protected:
    SmResultTest() {
        api.SM_Clear();
        api.SM_SetSwitchMask(2, 1);
    }
};

TEST_F(SmResultTest, FailedProgramStatusReachesTheResultOnceAndHoldsUntilTheNextStart) {
    board.nand(2).failProgramAt(4, 1);
    const uint32_t row = 4 * geo().pagesPerBlock + 1;
    EXPECT_EQ(smProgram(smAddress(row), pattern(1)), 0x4);
    EXPECT_EQ(api.reg(0x8C), 0x4u);  // kept in the compare result
    // Collected once: asking again with nothing started reports nothing new.
    EXPECT_EQ(api.SM_ProgData_GetResult(), 0);
    EXPECT_EQ(api.SM_VerData_GetResult(), 0);
    // The next start clears it.
    EXPECT_EQ(smProgram(smAddress(row + 1), pattern(2)), 0);
    EXPECT_EQ(api.reg(0x8C), 0u);
}

TEST_F(SmResultTest, VerifyMismatchGivesTheSocketAndItsBitErrors) {
    const uint32_t row = 3 * geo().pagesPerBlock;
    const auto data = pattern(5);
    EXPECT_EQ(smProgram(smAddress(row), data), 0);
    board.nand(1).addBitFlip(3, 0, 10, 0x07);  // three bits
    board.nand(3).addBitFlip(3, 0, 20, 0xFF);  // eight bits in one byte ...
    board.nand(3).addBitFlip(3, 0, 30, 0xFF);  // ... and eight more: the count saturates
    EXPECT_EQ(smVerify(smAddress(row), data), 0xA);
    EXPECT_EQ(api.SM_BitErrors(), 0xF030u);
    // A program that verifies itself as it goes reports the mismatch as a failure.
    api.SM_SetInterleavedVerify(true);
    board.nand(0).addBitFlip(3, 1, 0, 0x01);
    EXPECT_EQ(smProgram(smAddress(row + 1), data), 0x1);
    EXPECT_EQ(api.SM_BitErrors(), 0x1u);
}

TEST_F(SmResultTest, HlStartIsRefusedWhileTheMachineRuns) {
    board.nand(0).setStuckBusy(true);
    const auto addr = smAddress(0u);
    api.SM_SetNandAddr(addr.data(), false);
    api.SM_DataWriteBuff8(16, false);
    const auto e = ExpectHostError([&] { api.HL_StartOp(AlgorithmTypes::PROGRAM, 16, 0, true, false, false); }, 32,
                                   "HL_StartOp: SM is busy!");
}

// --- time-outs after the poll limits ---

class SmTimeoutTest : public SmFixture {
protected:
    SmTimeoutTest() {
        api.SM_Clear();
        api.SM_SetSwitchMask(2, 1);
    }
    // Devices that stay busy for the given number of status reads.
    void slowDevices(uint32_t programPolls, uint32_t readPolls) {
        NandGeometry g = NandGeometry::small8();
        g.programBusyPolls = programPolls;
        g.readBusyPolls = readPolls;
        board.setGeometry(g);
        setActive(0x1);
        sm().setSocketTimeoutPolls(0);  // the machine itself waits as long as the socket
    }
};

TEST_F(SmTimeoutTest, ProgramWaitsOneMillionAndOnePolls) {
    slowDevices(1000000, 1);
    const uint32_t before = sm().controlPolls();
    // Ready at the last allowed poll: passes.
    EXPECT_EQ(smProgram(smAddress(0u), pattern(1)), 0);
    EXPECT_EQ(sm().controlPolls() - before, 1000001u + 1);  // plus the start's read-modify-write
    // One poll more: the machine is still busy when the module gives up.
    slowDevices(1000001, 1);
    EXPECT_EQ(smProgram(smAddress(1u), pattern(1)), 0xFF);
    EXPECT_TRUE(hasDebugLine("ProgData_GetResult: SM timeout\n"));
    EXPECT_FALSE(sm().busy());  // the reset pulse stopped it
}

TEST_F(SmTimeoutTest, CompareWaitsOneHundredThousandAndOnePolls) {
    slowDevices(1, 100000);
    EXPECT_EQ(smProgram(smAddress(0u), pattern(1)), 0);
    EXPECT_EQ(smVerify(smAddress(0u), pattern(1)), 0);
    slowDevices(1, 100001);
    EXPECT_EQ(smProgram(smAddress(0u), pattern(1)), 0);
    EXPECT_EQ(smVerify(smAddress(0u), pattern(1)), 0xFF);
    EXPECT_TRUE(hasDebugLine("VerData_GetResult: SM timeout\n"));
}

TEST_F(SmTimeoutTest, StuckSocketsTimeOutInBothNibblesWithTheCompareResult) {
    const auto data = pattern(3);
    EXPECT_EQ(smProgram(smAddress(0u), data), 0);
    board.nand(2).addBitFlip(0, 0, 5, 0x10);
    board.nand(0).setStuckBusy(true);
    board.nand(1).setStuckBusy(true);
    const uint32_t before = sm().controlPolls();
    // The machine gives DUTs 0 and 1 up (control 0x30); DUT 2 miscompared.
    EXPECT_EQ(smVerify(smAddress(0u), data), 0x37);
    EXPECT_EQ(sm().controlPolls() - before, 100001u + 1 + 2);  // start, polls, reset pulse
    EXPECT_TRUE(hasDebugLine("VerData_GetResult: DUT timeout, mask 0x3\n"));
    // The same on a program: DUT 3 stuck.
    board.nand(0).setStuckBusy(false);
    board.nand(1).setStuckBusy(false);
    board.nand(3).setStuckBusy(true);
    EXPECT_EQ(smProgram(smAddress(1u), data), 0x88);
    EXPECT_TRUE(hasDebugLine("ProgData_GetResult: DUT timeout, mask 0x8\n"));
    EXPECT_EQ(api.reg(0x80) & 0xFF, 0u);
}

// --- set-up and clear ---

TEST_F(SmResultTest, InitialisationWritesTheConfigurationAndRefusesOtherWidths) {
    NAND_API_PARMS p{0x1234, 5, 16, 3, 1, 10};
    api.SM_InitNandParameters(&p);
    EXPECT_EQ(api.reg(0x84), 5u | 0x10 | 0x400 | 0x3000);
    EXPECT_EQ(api.reg(0x88), 0x1234u);
    EXPECT_EQ(api.reg(0xAC), 480u);
    EXPECT_EQ(api.SwitchMaskValue(0), 0xFFFFu);
    EXPECT_TRUE(hasDebugLine("NandAPI params: PageSize=4660\tNumAddrBytes=5\tTwoByteReadCmd=1\tWaitStates=3\n"));
    EXPECT_TRUE(hasDebugLine("*m_SM_BUSYWAIT_REG = #480(clks at 48Mhz)\n"));

    p.DataWidth = 12;
    const auto e = ExpectHostError([&] { api.SM_InitNandParameters(&p); }, 32, "unsupported data width");

    p.DataWidth = 8;
    board.fpga.setStuckBits(0x84, 32, 0x1, 0);
    ExpectHostError([&] { api.SM_InitNandParameters(&p); }, 32, "SM_COUNT_REG verify fail");
    board.fpga.clearStuckBits();
    board.fpga.setStuckBits(0x88, 32, 0x8000, 0x8000);
    ExpectHostError([&] { api.SM_InitNandParameters(&p); }, 32, "m_SM_START_ADDR_REG verify fail");
}

class SmRevision5Test : public SmFixture {
protected:
    SmRevision5Test() : SmFixture(NandGeometry::small8(), {0xF110, 5}) {}
};

TEST_F(SmRevision5Test, BusyPollDelayIsOnlyWarnedAbout) {
    NAND_API_PARMS p{100, 5, 8, 0, 1, 7};
    api.SM_InitNandParameters(&p);
    EXPECT_EQ(api.reg(0xAC), 0u);
    EXPECT_TRUE(hasDebugLine("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #7!!!!!\n"));
}

TEST_F(SmResultTest, ClearWaitsOneTimerTickAcrossTheWrap) {
    // Steps that wrap the 16-bit counter between two reads still count as a tick.
    for (uint16_t step : {0x8000, 0xFFFF, 0x0001}) {
        board.cpu.setTimerStep(step);
        bus::write32(0xFA800088u, 0x20001234u);
        api.SM_Clear();
        EXPECT_EQ(api.reg(0x80), 0u);
        EXPECT_EQ(api.reg(0x88), 0u);
    }
}

TEST_F(SmResultTest, ClearRaisesWhatDidNotReset) {
    struct Case {
        uint32_t control, compQ, bitErrors;
        const char* text;
    };
    const Case cases[] = {{0x1, 0x1, 0x1, "Clear: SM busy fail"},
                          {0x100000, 0, 0, "Clear: SM reset failed"},
                          {0, 0x2, 0x1, "Clear: Compare result reset failed"},
                          {0, 0, 0x10, "Clear: BitError result reset failed"}};
    for (const auto& c : cases) {
        sm().setStuckBits(c.control, c.compQ, c.bitErrors);
        const auto e = ExpectHostError([&] { api.SM_Clear(); }, 32, c.text);
        sm().setStuckBits(0, 0, 0);
        bus::write32(0xFA800080u, 0);
    }
}

TEST_F(SmResultTest, AnInvalidCompareResultIsRaised) {
    EXPECT_EQ(smProgram(smAddress(0u), pattern(1)), 0);
    sm().setStuckBits(0, 0x100, 0);
    api.SM_DataCompareBuff8(16, false, true);
    ExpectHostError([&] { api.SM_VerData_GetResult(); }, 32, "VerData_GetResult: invalid SM_COMP_Q_REG");
    EXPECT_TRUE(hasDebugLine("VerData_GetResult: SM_COMP_Q_REG return 0x100\n"));
}

TEST_F(SmResultTest, DefaultsClearTheRegistersOrRaise) {
    for (uint32_t off : {0x84u, 0x88u, 0x90u, 0x94u, 0x98u, 0xA0u}) bus::write32(0xFA800000u + off, 0x55);
    api.SetFPGADefaults();
    for (uint32_t off : {0x84u, 0x88u, 0x90u, 0x94u, 0x98u, 0xA0u}) EXPECT_EQ(api.reg(off), 0u) << off;
    board.fpga.setStuckBits(0x98, 32, 0x4, 0x4);
    ExpectHostError([&] { api.SetFPGADefaults(); }, 32, "SetFPGADefaults: Register reset fail");
}

TEST_F(SmResultTest, SwitchMasksAndDataInput) {
    api.SM_SetSwitchMask(2, 1);
    EXPECT_EQ(api.reg(0x90), 0xFFu);
    EXPECT_EQ(api.reg(0x94), 0x3C000000u);
    EXPECT_EQ(api.reg(0x80) & 0x20000, 0x20000u);
    EXPECT_EQ(bus::read32(0xFA800218u) >> 30, 2u);
    api.SM_ResetSwitchMask();
    EXPECT_EQ(api.reg(0x90) | api.reg(0x94) | api.reg(0x98), 0u);
    EXPECT_EQ(api.reg(0x80), 0u);
    EXPECT_EQ(bus::read32(0xFA800218u) >> 30, 0u);
    ExpectHostError([&] { api.HL_SetBRAM_Mux(1); }, 32, "assert failed: false");
    ExpectHostError([&] { api.HL_DataInputSel(2); }, 32, "assert failed: false");
    // Without the data lines the machine reaches no socket: every one times out.
    const auto addr = smAddress(0u);
    api.SM_SetNandAddr(addr.data(), false);
    api.SM_DataWriteBuff8(16, false);
    EXPECT_EQ(api.SM_ProgData_GetResult(), 0xFF);
    EXPECT_EQ(board.nand(0).programmedPages(), 0u);
}

// --- block RAM ---

struct BramCase {
    Kind kind;
    uint32_t secondAt;  // offset of the second buffer from the first
};

class SmBramTest : public SmFixture, public ::testing::WithParamInterface<BramCase> {
protected:
    SmBramTest() : SmFixture(NandGeometry::small8(), GetParam().kind) {}
};

TEST_P(SmBramTest, CopiesExactlyTheBytesGivenIntoEitherBuffer) {
    for (uint32_t first : {0u, GetParam().secondAt})
        for (uint32_t i = 0; i < 16; ++i) bus::write8(api.bram() + first + i, 0xEE);
    // Six bytes on the heap: a whole-word copy would read two bytes past them.
    std::vector<uint8_t> six = {1, 2, 3, 4, 5, 6};
    api.CopyData2BRAM(six.data(), false, 6);
    api.CopyData2BRAM(six.data(), true, 5);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(bus::read8(api.bram() + i), i < 6 ? i + 1 : 0xEE) << i;
        EXPECT_EQ(bus::read8(api.bram() + GetParam().secondAt + i), i < 5 ? i + 1 : 0xEE) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SmBramTest,
                         ::testing::Values(BramCase{{0xF110, 3}, 0x1000}, BramCase{{0xF111, 4}, 0x4000},
                                           BramCase{{0xF112, 2}, 0x2400}),
                         [](const ::testing::TestParamInfo<BramCase>& i) {
                             char name[32];
                             std::snprintf(name, sizeof name, "Fpga%04X_Rev%u", unsigned{i.param.kind.version},
                                           unsigned{i.param.kind.revision});
                             return std::string(name);
                         });

}  // namespace
