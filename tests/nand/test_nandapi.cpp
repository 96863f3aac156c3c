/*
 * Exercises the NAND controller interface against a simulated board and host, and checks results
 * from both ends: the registers and host calls it leaves behind, and the pages and commands the
 * simulated devices receive. A shared fixture creates the controller object. Most tests then set
 * an FPGA version on the board, initialize, assign pins and pull chip enable low before sending
 * cycles, because each step builds on the one before. Parameterized tables cover FPGA recognition
 * and self-test faults, while the later tests cover pins, addressing, programming and comparing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "include/ToolDoor.h"
#include "lm/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "platform/bus.h"
#include "platform/byteorder.h"
#include "sim/board/Board.h"
#include "sim/host/SimHost.h"
#include "sim/ose/Kernel.h"
#include "support/HostError.h"
#include "support/SimProgrammer.h"

namespace {

using sim::NandGeometry;
using testsupport::ExpectHostError;

// Matches a whole element, not a substring, so log and call lines must be given complete,
// including a trailing newline where the log has one.
bool hasLine(const std::vector<std::string>& lines, const std::string& s) {
    return std::find(lines.begin(), lines.end(), s) != lines.end();
}

// The controller interface on the simulated board, with the host registered.
class NandApi : public ::testing::Test {
protected:
    // The default argument gives the class the default constructor that TEST_F needs, while a
    // derived fixture can still pass another geometry.
    explicit NandApi(const NandGeometry& g = NandGeometry::small16()) {
        board.setGeometry(g);
        theLM_Phapi.LMRegisterAPI(&host);
        api = NANDHardwareAPI::CreateObj();
    }
    // This body runs before the members are destroyed, so the simulated board and host still exist
    // while the object is released.
    ~NandApi() override { api->DeleteObj(); }

    // The version has to be on the board first, because Initialize reads it to choose the FPGA
    // kind. A failed ASSERT here returns from this helper only; the test body carries on.
    void init(uint16_t version, uint8_t revision = 0, bool legacy = false) {
        board.setFpgaVersion(version, revision);
        ASSERT_EQ(api->Initialize(&host, legacy), 0);
    }
    // The common pin set, in order: chip enable 8, WE 10, OE 187, ALE 188, CLE 189.
    void initPins() { api->InitPins(8, 10, 187, 188, 189); }

    // Command and address cycles as the device-access code sends them.
    void cmd(uint8_t c) {
        // CLE must be high during the write for the device to take the byte as a command, and low
        // again afterwards so that later writes are not latched as commands too.
        api->SetCLE(true);
        bus::write16(api->GangData(), c);
        api->SetCLE(false);
    }
    // Sends five address cycles, two zero column bytes and then three row bytes with the lowest
    // first, with a separate value for each socket. Row 0x012345 goes out as 0x45, 0x23, 0x01.
    void pageAddr(const uint32_t rows[4]) {
        const uint16_t zero[4] = {0, 0, 0, 0};
        api->AddrWriteSet(zero);
        api->AddrWriteSet(zero);
        for (int b = 0; b < 3; ++b) {
            uint16_t bytes[4];
            for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint16_t>((rows[i] >> (8 * b)) & 0xFF);
            api->AddrWriteSet(bytes);
        }
    }
    void pageAddrRow(uint32_t row) {
        const uint32_t rows[4] = {row, row, row, row};
        pageAddr(rows);
    }
    // Polls device status through the gang compare. Mask bits that are set are ignored, so 0xFFBF
    // leaves bit 6, the ready bit, to be compared with 0x40. A read of 0 means no socket differs.
    // The loop is bounded, so a device that never becomes ready gives false instead of a hang. The
    // mask stays changed on return.
    bool waitReady() {
        bus::write16(api->CompareReg(), 0x40);
        bus::write16(sim::addr::kGangCmpMask, static_cast<uint16_t>(~0x40));
        cmd(0x70);
        for (int i = 0; i < 100; ++i)
            if (bus::read16(api->GangData()) == 0) return true;
        return false;
    }
    // Loads one page into the data register of the devices and leaves them ready to output it from
    // column 0. The row is the same for all four sockets.
    void readSetup(uint32_t row) {
        cmd(0x00);
        pageAddrRow(row);
        cmd(0x30);
        ASSERT_TRUE(waitReady());
        // The status command in waitReady left the devices outputting status; a second 0x00
        // switches them back to page data. The mask is then cleared so that all 16 bits are
        // compared again.
        cmd(0x00);
        bus::write16(sim::addr::kGangCmpMask, 0);
    }

    // Must stay declared ahead of host and board: they are references into it, and members are
    // initialized in declaration order.
    testsupport::SimProgrammer p{testsupport::SimProgrammer::NotLoaded{}};
    sim::SimHost& host = p.host;
    sim::Board& board = p.board;
    NANDHardwareAPI* api = nullptr;
};

// --- FPGA kinds and revisions ---

struct KindCase {
    uint16_t version;
    uint8_t revision;
    uint32_t error;  // 0: accepted
    // Expected error text. For error 32 it must also turn up in the kernel debug output.
    const char* message;
    // The complete host event log in order. Refused FPGAs have entries too, since logging comes
    // before the refusal.
    std::vector<std::string> log;
    // Expected feature answers after Initialize. They stay false when an accelerated kind is
    // refused for its revision. The first also tells whether the self-tests should have run.
    bool accelerated, hl, dutCe;
};

class FpgaKinds : public NandApi, public ::testing::WithParamInterface<KindCase> {};

TEST_P(FpgaKinds, InitializeRecognisesTheKindAndAppliesItsRevisionRule) {
    const KindCase& c = GetParam();
    board.setFpgaVersion(c.version, c.revision);
    if (c.error) {
        ExpectHostError([&] { api->Initialize(&host, false); }, c.error, c.message);
    } else {
        EXPECT_EQ(api->Initialize(&host, false), 0);
    }
    EXPECT_EQ(host.eventLog(), c.log);
    EXPECT_EQ(api->SpeedUpInstalled(), c.accelerated);
    EXPECT_EQ(api->IsHLSupported(), c.hl);
    EXPECT_EQ(api->IsDUTSpecificCESupported(), c.dutCe);
    // The self-tests leave their names in the debug output, which shows whether they ran: only an
    // accepted accelerated FPGA gets that far.
    auto dbg = sim::kernel::debugLines();
    EXPECT_EQ(hasLine(dbg, "FPGARegisterTest"), c.accelerated);
    EXPECT_EQ(hasLine(dbg, "FPGATest_BRAM"), c.accelerated);
    if (c.error == 32) {
        EXPECT_NE(sim::kernel::debugOutput().find(c.message), std::string::npos);
    }
    // Holds on the error path as well, so a refusal must not leave a host buffer allocated.
    EXPECT_EQ(host.liveBuffers(), 0);
}

// The rows sit on both sides of each limit: 0xF110 is refused at revision 2 and accepted at 3,
// 0xF112 is refused at 1 and accepted at 2, and standard version 7 is refused while 8 passes.
// 0xF200 is accepted with no kind line and no extra features.
INSTANTIATE_TEST_SUITE_P(
    Table, FpgaKinds,
    ::testing::Values(
        KindCase{0x0007, 0, 553, "wrong FPGA version",
                 {"FPGA version (0x7; revision 0)\n",
                  "I expect to see a standard FPGA version 8 or higher, but this is version 0x7\n"},
                 false, false, false},
        KindCase{0x0008, 0, 0, "", {"FPGA version (0x8; revision 0)\n", "Using standard FPGA (0x8)\n"}, false, false, false},
        KindCase{0xF019, 0, 0, "", {"FPGA version (0xF019; revision 0)\n", "Using Nandx16 TSOP FPGA (0xF019)\n"},
                 false, false, false},
        KindCase{0xF110, 2, 32, "obsolete FPGA revision 0x2",
                 {"FPGA version (0xF110; revision 2)\n", "Using Nand accelerated FPGA (0xF110; revision 2)\n"},
                 false, false, false},
        KindCase{0xF110, 3, 0, "",
                 {"FPGA version (0xF110; revision 3)\n", "Using Nand accelerated FPGA (0xF110; revision 3)\n"},
                 true, false, false},
        KindCase{0xF111, 5, 0, "",
                 {"FPGA version (0xF111; revision 5)\n", "Using Nand accelerated FPGA (0xF111; revision 5)\n"},
                 true, false, true},
        KindCase{0xF112, 1, 32, "obsolete FPGA revision 0x1",
                 {"FPGA version (0xF112; revision 1)\n", "Using Nand-HL FPGA (0xF112; revision 1)\n"},
                 false, false, false},
        KindCase{0xF112, 2, 0, "",
                 {"FPGA version (0xF112; revision 2)\n", "Using Nand-HL FPGA (0xF112; revision 2)\n"},
                 true, true, false},
        KindCase{0xF200, 0, 0, "", {"FPGA version (0xF200; revision 0)\n"}, false, false, false}),
    [](const ::testing::TestParamInfo<KindCase>& i) {
        // Builds names such as vF110_r3; the revision is needed to keep names unique, as versions
        // repeat in the table.
        return strprintf("v%04X_r%d", i.param.version, i.param.revision);
    });

TEST_F(NandApi, HlFpgaMovesTheBlockRamAndSelfTestsLeaveWhatTheyUsedAsItWas) {
    // Nonzero marker values, so that a self-test which overwrote these registers without restoring
    // them would show.
    bus::write16(sim::addr::regIndex(7), 0x0123);
    bus::write16(sim::addr::regIndex(1), 0x4567);
    init(0xF112, 2);
    EXPECT_EQ(bus::read16(sim::addr::regIndex(7)), 0x0123);
    EXPECT_EQ(bus::read16(sim::addr::regIndex(1)), 0x4567);
    // The HL kind reports its revision through HLRevision alone; Revision stays 0.
    EXPECT_EQ(api->Revision(), 0);
    EXPECT_EQ(api->HLRevision(), 2);
    EXPECT_EQ(api->BramBase(), sim::addr::kFpgaBase + 0x18000);
    // The memory holds 4,608 words of 4 bytes, 0x4800 bytes in all, so offset 0x2400 is its
    // midpoint, word 2304.
    EXPECT_EQ(api->Bram3Base(), api->BramBase() + 0x2400);
    // The self-test ran over all 4,608 words (the host buffer sized for them) and cleared them.
    for (uint32_t k : {0u, 2047u, 4095u, 4607u}) EXPECT_EQ(bus::read32(api->BramBase() + 4 * k), 0u) << k;
    EXPECT_EQ(host.liveBuffers(), 0);
}

TEST_F(NandApi, NullHostAnswersOneAndTouchesNothing) {
    // The second argument is still taken over although the call is turned down, as the next check
    // shows.
    EXPECT_EQ(api->Initialize(nullptr, true), 1);
    EXPECT_TRUE(api->Legacy());
    host.clearCalls();
    // Destroying an object never set up is safe and calls nobody.
    NANDHardwareAPI* other = NANDHardwareAPI::CreateObj();
    other->DeleteObj();
    EXPECT_TRUE(host.calls().empty());
}

// --- self-test failures ---

struct SelfTestFault {
    uint16_t version;
    uint8_t revision;
    uint32_t offset;  // of the 16-bit cell in the FPGA block; its bit 0 sticks at 0
    const char* message;
};

class SelfTestFaults : public NandApi, public ::testing::WithParamInterface<SelfTestFault> {};

TEST_P(SelfTestFaults, StuckBitRaisesError32) {
    const SelfTestFault& f = GetParam();
    // The fault has to be in place before Initialize, since the self-tests run inside it.
    board.fpga.setStuckBits(f.offset, 16, 0x0001, 0);
    board.setFpgaVersion(f.version, f.revision);
    ExpectHostError([&] { api->Initialize(&host, false); }, 32, f.message);
    // A self-test that fails midway must still give its host buffer back.
    EXPECT_EQ(host.liveBuffers(), 0);
}

// Memory offsets are a block start plus 4 bytes per word, and the final 2 picks the second 16-bit
// cell of that word: 0x10000 + 4 * 101 + 2 is 0x10196. Word 4601 on the HL FPGA lies near the end
// of its 4,608 words, so it is caught only if the test covers the larger memory.
INSTANTIATE_TEST_SUITE_P(
    Cells, SelfTestFaults,
    ::testing::Values(
        SelfTestFault{0xF110, 3, sim::addr::regIndex(2) - sim::addr::kFpgaBase, "FPGARegisterTest failed - code 4\n"},
        SelfTestFault{0xF110, 3, sim::addr::kGangCmp - sim::addr::kFpgaBase, "FPGARegisterTest failed - code 1\n"},
        SelfTestFault{0xF110, 3, 0x10000 + 4 * 101 + 2, "Reset to solve: BRAM failed - code 1"},
        SelfTestFault{0xF110, 4, 0x14000 + 4 * 7 + 2, "Reset to solve: BRAM failed - code 2"},
        SelfTestFault{0xF112, 2, 0x18000 + 4 * 4601 + 2, "Reset to solve: BRAM failed - code 2"}),
    [](const ::testing::TestParamInfo<SelfTestFault>& i) {
        // The offset is part of the name because several cases share the same version and
        // revision.
        return strprintf("v%04X_r%d_at%05X", i.param.version, i.param.revision, i.param.offset);
    });

TEST_F(NandApi, AddressBlockFaultIsCode51) {
    // Stuck at one survives the counting phase only where the counts set the bit too;
    // the address block takes part in the random phase alone.
    board.fpga.setStuckBits(0x12000 + 4 * 3, 32, 0x80000000u, 0x80000000u);
    board.setFpgaVersion(0xF110, 3);
    ExpectHostError([&] { api->Initialize(&host, false); }, 32, "Reset to solve: BRAM failed - code 51");
}

// --- pins ---

TEST_F(NandApi, InitPinsTablesOnAcceleratedFpgaAndError33ForOtherPins) {
    init(0xF110, 3);
    struct Case {
        PIN_NAME_E we, oe, ale, cle;
        uint32_t sv1, sv2, pinControl, aleBit, cleBit;
    };
    // Pins 160 to 191 map to bits 0 to 31 of the first switch mask. In the first row OE 187, ALE
    // 188 and CLE 189 give bits 27, 28 and 29, together 0x38000000. WE 10 is outside that range
    // and shows up in the second mask instead.
    const Case cases[] = {
        {10, 187, 188, 189, 0x38000000u, 0x2, 0x0E400000u, 0x10000000u, 0x20000000u},
        {186, 5, 190, 177, 0x44020000u, 0x1, 0x20000000u, 0x40000000u, 0x20000u},
        {6, 9, 178, 189, 0x20040000u, 0x3, 0x0C000000u, 0x40000u, 0x20000000u},
    };
    for (const Case& c : cases) {
        // Starts with the latch bits high, so finding them low afterwards proves that InitPins
        // cleared them.
        bus::write32(api->ControlReg(), 0xFFFFFFF0u);
        api->InitPins(8, c.we, c.oe, c.ale, c.cle);
        EXPECT_EQ(api->SwitchMaskValue(1), c.sv1) << c.ale;
        EXPECT_EQ(api->SwitchMaskValue(2), c.sv2) << c.ale;
        EXPECT_EQ(bus::read32(api->PinControlReg()), c.pinControl) << c.ale;
        EXPECT_EQ(api->AleBit(), c.aleBit);
        EXPECT_EQ(api->CleBit(), c.cleBit);
        EXPECT_EQ(bus::read32(api->ControlReg()) & (c.aleBit | c.cleBit), 0u);  // latches left low
    }
    struct Bad {
        PIN_NAME_E we, oe, ale, cle;
        const char* message;
    };
    // Each role has its own set of accepted pins: 189 works as CLE but is refused as ALE, and 188
    // the other way round.
    const Bad bad[] = {
        {10, 150, 188, 189, "unsupported setting for OE pin"},
        {7, 187, 188, 189, "unsupported setting for WE pin"},
        {10, 187, 150, 189, "unsupported setting for ALE pin"},
        {10, 187, 189, 189, "unsupported setting for ALE pin"},
        {10, 187, 188, 188, "unsupported setting for CLE pin"},
    };
    for (const Bad& c : bad) {
        ExpectHostError([&] { api->InitPins(8, c.we, c.oe, c.ale, c.cle); }, 33, c.message);
    }
}

TEST_F(NandApi, InitPinsOnStandardFpgaUsesTheAddressBitsAndConfiguresThePins) {
    init(0x0008);
    // All ones beforehand makes the cleared bits visible: 0xF800 means the low 11 bits were reset
    // and the upper five kept.
    bus::write16(api->StrobeTimingReg(), 0xFFFF);
    host.clearCalls();
    api->InitPins(8, 10, 187, 188, 189);
    EXPECT_EQ(api->AleBit(), 1u << 28);
    EXPECT_EQ(api->CleBit(), 1u << 29);
    EXPECT_EQ(api->SwitchMaskValue(1), 0x08000000u);  // latch bits only on accelerated FPGAs
    EXPECT_EQ(bus::read16(api->StrobeTimingReg()), 0xF800);
    // Compares the whole list, so both the order of the host calls and the absence of extra ones
    // are checked.
    EXPECT_EQ(host.calls(), (std::vector<std::string>{"PinSetup(16)", "PinModeSet(188,1,0)", "PinModeSet(189,1,0)",
                                                       "PinModeSet(8,1,1)", "PinModeSet(10,4,1)",
                                                       "PinModeSet(187,4,1)"}));
    api->InitPins(8, 186, 5, 165, 164);
    EXPECT_EQ(api->AleBit(), 1u << 5);
    EXPECT_EQ(api->CleBit(), 1u << 4);
    // The strobe timing depends on the pins chosen: the same ten bits were 0 with the first pin
    // set.
    EXPECT_EQ(bus::read16(api->StrobeTimingReg()) & 0x3FF, 0x100);
}

TEST_F(NandApi, StandardFpgaRefusesPinsOutsideTheAddressBits) {
    init(0x0008);
    // 150 lies below the address-bit range and 192 is the first pin past its end. ALE 188 is valid
    // in the second case, so the error can come only from CLE.
    for (auto [ale, cle, msg] : {std::make_tuple(150u, 189u, "unsupported setting for ALE pin"),
                                 std::make_tuple(188u, 192u, "unsupported setting for CLE pin")}) {
        ExpectHostError([&] { api->InitPins(8, 10, 187, ale, cle); }, 33, msg);
    }
}

TEST_F(NandApi, LegacyInitPinsAndChipEnableInTheControlRegister) {
    init(0x0008, 0, true);
    // Preloads bits that InitPins is expected to change, so the values read back below cannot be
    // leftovers of a reset state.
    bus::write32(api->ControlReg(), 0xC0);
    bus::write32(sim::addr::regIndex(8), 0xC0);
    bus::write16(sim::addr::regIndex(9), 0x3);
    api->InitPins(8, 166, 167, 165, 164);
    EXPECT_EQ(api->AleBit(), 0x20u);
    EXPECT_EQ(api->CleBit(), 0x10u);
    // Pins 164 to 167 are bits 4 to 7, hence 0xF0 for CLE, ALE, WE and OE together.
    EXPECT_EQ(api->SwitchMaskValue(1), 0xF0u);
    EXPECT_EQ(bus::read32(sim::addr::regIndex(8)), 0x3Fu);
    EXPECT_EQ(bus::read16(sim::addr::regIndex(9)), 0u);
    EXPECT_EQ(bus::read16(sim::addr::regIndex(26)) & 0x110, 0x110);
    // CE low reaches the active sockets only.
    theLM_Phapi.SetGangSktMode(0x6);
    api->PinSet(8, PIN_HIGH);
    EXPECT_EQ(bus::read32(api->ControlReg()) & 0xF, 0xFu);
    api->PinSet(8, PIN_LOW);
    // The low four bits are one active-low chip enable per socket. Mask 0x6 selects sockets 1 and
    // 2, and 0xF without 0x6 leaves 0x9.
    EXPECT_EQ(bus::read32(api->ControlReg()) & 0xF, 0x9u);
    EXPECT_EQ(board.fpga.strobedDuts(), 0x6);
    cmd(0xFF);
    EXPECT_EQ(board.nand(1).commandsSeen(), std::vector<uint8_t>{0xFF});
    EXPECT_TRUE(board.nand(0).commandsSeen().empty());
    ExpectHostError([&] { api->PinSet(8, static_cast<PIN_LEVEL_E>(2)); }, 553);
    // Wrong legacy pins.
    ExpectHostError([&] { api->InitPins(8, 10, 167, 165, 164); }, 32, "");
    // Restoring the defaults leaves legacy mode.
    host.clearCalls();
    api->RestoreHWDefaults();
    EXPECT_EQ(bus::read16(sim::addr::regIndex(26)) & 0x110, 0);
    EXPECT_TRUE(hasLine(host.calls(), "PinDefaultSet(0)"));
}

TEST_F(NandApi, LegacyDataPinsDriveWithoutAStrobe) {
    init(0x0008, 0, true);
    api->InitPins(8, 166, 167, 165, 164);
    api->PinSet(8, PIN_LOW);
    cmd(0x80);
    pageAddrRow(0);
    api->SetDataPins(0x0000, true);
    api->SetDataPins(0, false);
    // Bit 6 is WE, pin 166. It stays high throughout, so the device never latches the driven value
    // and the program command finds no data.
    EXPECT_EQ(bus::read32(api->ControlReg()) & 0x40, 0x40u);
    EXPECT_EQ(bus::read32(sim::addr::regIndex(8)) & 0x40, 0u);
    cmd(0x10);
    EXPECT_EQ(board.nand(0).word(0, 0, 0), 0xFFFF);  // the driven 0 was never written
}

TEST_F(NandApi, PinSetOutsideLegacyGoesToTheHost) {
    init(0x0008);
    host.clearCalls();
    api->PinSet(8, PIN_LOW);
    api->PinSet(12, PIN_HIGH);
    // Outside legacy mode the level is passed on as 0 or 1 and the host does the switching, for
    // all four sockets at once.
    EXPECT_EQ(host.calls(), (std::vector<std::string>{"PinSet(8,0,0,0)", "PinSet(12,1,0,0)"}));
    EXPECT_EQ(board.fpga.strobedDuts(), 0xF);
}

TEST_F(NandApi, ExternalPinsNeedAnAcceleratedFpgaOfRevision5) {
    init(0x0008);
    // The first pass checks ExtPinSet and the second ExtPinEnable; both must raise the same
    // assertion.
    for (int on = 0; on < 2; ++on) {
        ExpectHostError([&] { if (on) api->ExtPinEnable(true);
            else api->ExtPinSet(8, PIN_LOW, 1); }, 32, "assert failed: IsDUTSpecificCESupported()==true");
    }
}

TEST_F(NandApi, ExternalPinsGiveEachDutItsOwnChipEnable) {
    init(0xF111, 5);
    initPins();
    bus::write16(sim::addr::regIndex(5), 0x0014);  // groups of pins 4/8 and 226
    api->ExtPinEnable(true);
    // Enabling starts the two selected groups with all four chip enables high, so no device is
    // selected until ExtPinSet lowers one.
    EXPECT_EQ(bus::read32(sim::addr::kFpgaBase + 0xA8), 0xF00F0u);
    // Enabling adds bit 0x4000 and keeps the group bits; disabling further down takes away just
    // that bit.
    EXPECT_EQ(bus::read16(sim::addr::regIndex(5)), 0x4014);
    api->ExtPinSet(8, PIN_LOW, 0x4);
    EXPECT_EQ(board.fpga.strobedDuts(), 0x4);
    cmd(0xFF);
    EXPECT_EQ(board.nand(2).commandsSeen(), std::vector<uint8_t>{0xFF});
    EXPECT_TRUE(board.nand(3).commandsSeen().empty());
    // A mask wider than four DUTs stays in its own group.
    api->ExtPinSet(225, PIN_LOW, 0xFF);
    // The 0xB is left from the call for pin 8, where 0xF lost bit 0x4. Any spill from the 0xFF
    // mask would have changed a neighbouring group.
    EXPECT_EQ(bus::read32(sim::addr::kFpgaBase + 0xA8), 0xB00F0u);
    // One case has a pin without an external group, the other a level that is neither low nor
    // high.
    for (auto [pin, level] : {std::make_pair(99u, PIN_LOW), std::make_pair(8u, static_cast<PIN_LEVEL_E>(3))}) {
        ExpectHostError([&] { api->ExtPinSet(pin, level, 1); }, 39);
    }
    api->ExtPinEnable(false);
    EXPECT_EQ(bus::read16(sim::addr::regIndex(5)), 0x0014);
}

TEST(GetAdxRegValue, AddressBitOfPins160To191) {
    EXPECT_EQ(GetAdxRegValue(159), 0u);
    EXPECT_EQ(GetAdxRegValue(160), 1u);
    EXPECT_EQ(GetAdxRegValue(188), 1u << 28);
    EXPECT_EQ(GetAdxRegValue(191), 1u << 31);
    EXPECT_EQ(GetAdxRegValue(192), 0u);
}

// --- cycles and data ---

TEST_F(NandApi, PerSocketAddressStrobeDeliversEachSocketItsRowAndGangDataReachesEnabledSocketsOnly) {
    init(0x0008);
    initPins();
    api->PinSet(8, PIN_LOW);
    // Marker value: sending per-socket addresses uses this register, and the check at the end
    // expects it back.
    bus::write16(api->PerSocketSelectReg(), 0x1234);
    theLM_Phapi.SetGangSktMode(0xB);  // DUT 2 left out
    // Four different rows show that each socket gets its own address. With four pages per block,
    // row 6 is block 1, page 2, and row 62 is block 15, page 2.
    const uint32_t rows[4] = {1, 6, 9, 62};
    cmd(0x80);
    pageAddr(rows);
    uint8_t data[6];
    for (uint32_t k = 0; k < 3; ++k) be::setWord(data, k, static_cast<uint16_t>(0xA100 + k));
    api->DataWriteBuff16(data, 3);
    cmd(0x10);
    ASSERT_TRUE(waitReady());
    for (int i = 0; i < 4; ++i) {
        auto& d = board.nand(i);
        EXPECT_EQ(d.programmedPages(), i == 2 ? 0u : 1u) << i;
        if (i == 2) continue;
        EXPECT_EQ(d.lastRow(), rows[i]);
        EXPECT_EQ(d.word(rows[i] / 4, rows[i] % 4, 0), 0xA100);  // word 0 = data[0] << 8 | data[1]
        EXPECT_EQ(d.word(rows[i] / 4, rows[i] % 4, 2), 0xA102);
    }
    EXPECT_EQ(bus::read16(api->PerSocketSelectReg()), 0x1234);
    // The per-socket data registers must be back at 0 once the address cycles are done.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bus::read16(api->SocketDataReg(i)), 0) << i;
}

TEST_F(NandApi, ComparesAnswerTheFailingSocketsAndCountBitErrors) {
    init(0x0008);
    initPins();
    api->PinSet(8, PIN_LOW);
    std::vector<uint16_t> words(8);
    uint8_t buf[16];
    for (uint32_t k = 0; k < 8; ++k) {
        words[k] = static_cast<uint16_t>(0x1111 * k);
        be::setWord(buf, k, words[k]);
    }
    for (int i = 0; i < 4; ++i) board.nand(i).loadPage(0, 3, words);
    // DUT 2 gets one wrong bit at element 5; DUT 1 gets two at element 2 and one more at element
    // 6. DUTs 0 and 3 stay correct.
    board.nand(2).addBitFlip(0, 3, 5, 0x0100);
    board.nand(1).addBitFlip(0, 3, 2, 0x0003);
    board.nand(1).addBitFlip(0, 3, 6, 0x8000);

    readSetup(3);
    // The result has one bit per failing socket: DUTs 1 and 2 give 0x2 | 0x4 = 0x6.
    EXPECT_EQ(api->DataCompareBuff16(buf, 8), 0x6);

    // Filled with 7 so that the zeros expected for passing sockets must have been written by the
    // compare.
    uint32_t first[4] = {7, 7, 7, 7};
    // A compare reads the devices forward through the page, so each one needs a new read setup to
    // start at element 0 again.
    readSetup(3);
    EXPECT_EQ(api->DataCompareBuff16(buf, 8, 0, first), 0x6);
    EXPECT_EQ(first[0], 0u);
    // An entry holds the element index in its low bits and the bit error count from bit 24 up:
    // element 2 with 2 wrong bits.
    EXPECT_EQ(first[1], 2u | 2u << 24);
    EXPECT_EQ(first[2], 5u | 1u << 24);
    EXPECT_EQ(first[3], 0u);

    // Allowance 2: DUT 1 passes it only at element 6; DUT 2 never.
    readSetup(3);
    EXPECT_EQ(api->DataCompareBuff16(buf, 8, 2, first), 0x2);
    // The count is a running total over the page. Element 2 brings DUT 1 to 2, still within the
    // allowance, and element 6 makes it 3. DUT 2 ends with 1 and passes.
    EXPECT_EQ(first[1], 6u | 3u << 24);
    EXPECT_EQ(first[2], 0u);

    // Null entries are allowed.
    readSetup(3);
    EXPECT_EQ(api->DataCompareBuff16(buf, 8, 0, nullptr), 0x6);
}

class NandApi8 : public NandApi {
protected:
    NandApi8() : NandApi(NandGeometry::small8()) {}
};

TEST_F(NandApi8, EightBitWritesAndComparesIgnoreTheHighByte) {
    init(0x0008);
    initPins();
    api->PinSet(8, PIN_LOW);
    const uint8_t data[5] = {0x00, 0x7F, 0x80, 0xFE, 0x55};
    cmd(0x80);
    pageAddrRow(2);
    api->DataWriteBuff8(data, 5);
    cmd(0x10);
    ASSERT_TRUE(waitReady());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(board.nand(i).word(0, 2, 3), 0xFE);
    board.nand(3).addBitFlip(0, 2, 4, 0x01);
    readSetup(2);
    // Has to follow readSetup, which clears the mask. The devices drive only the low byte, so the
    // high byte must be left out of the compare.
    bus::write16(sim::addr::kGangCmpMask, 0xFF00);
    EXPECT_EQ(api->DataCompareBuff8(data, 5), 0x8);
    uint32_t first[4];
    readSetup(2);
    bus::write16(sim::addr::kGangCmpMask, 0xFF00);
    EXPECT_EQ(api->DataCompareBuff8(data, 5, 0, first), 0x8);
    EXPECT_EQ(first[3], 4u | 1u << 24);  // the pulled-up high byte is not counted
}

}  // namespace
