// The host services wrapper: start-up, board generation and wait states, the register
// services, the aligned pool, the event log, errors, failure records and the clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/ToolDoor.h"
#include "lm/LM_Phapi.h"
#include "sim/ose/Kernel.h"
#include "support/HostError.h"
#include "support/SimProgrammer.h"
#include "nand/HYN_H9DA2GH1GHAMBR_FBGA137.h"
#include "platform/bus.h"
#include "platform/mpc850.h"
#include "sim/board/AddressMap.h"

using testsupport::DebugLinesStartingWith;
using testsupport::ExpectHostError;
using HostFixture = testsupport::BareProgrammerTest;
using Board = sim::Mpc850Model::Board;

namespace {

// Gives the tests a view of the registers that does not depend on the services under test. Reads
// take the simulated FPGA's registers directly by index, while setReg16 writes through the bus at
// the register's address.
class Phapi : public HostFixture {
protected:
    uint16_t reg16(uint32_t i) { return board.fpga.reg16(i); }
    uint32_t reg32(uint32_t i) { return board.fpga.reg32(i); }
    void setReg16(uint32_t i, uint16_t v) { bus::write16(sim::addr::regIndex(i), v); }
    std::vector<std::string> errorLines() { return DebugLinesStartingWith("Error at "); }
};

// --- board generation and wait states ---

struct BoardCase {
    Board board;
    unsigned ws;
    int generation;
    // The chip select whose option register holds the FPGA wait states: 3 on the first board
    // generation and 0 on the second.
    unsigned fpgaCs;
};

class BoardGeneration : public Phapi, public ::testing::WithParamInterface<BoardCase> {};

TEST_P(BoardGeneration, FoundFromTheChipSelectsAndWaitStatesSetThere) {
    const BoardCase& c = GetParam();
    // Has to come before registerHost(), because start-up determines the generation and remembers
    // the wait states it finds.
    board.cpu.setBoard(c.board, c.ws);
    registerHost();
    EXPECT_EQ(theLM_Phapi.BoardGeneration(), c.generation);
    // The chip select that serves the FPGA on the other generation. Its option must stay as it
    // was, or the call has written to the wrong register.
    const unsigned other = c.fpgaCs == 3 ? 0 : 3;
    const uint32_t otherBefore = board.cpu.chipSelectOption(other);

    theLM_Phapi.SetFPGAAccessWS(12);
    EXPECT_EQ(board.cpu.chipSelectOption(c.fpgaCs), 0xFFF000C0u);  // bits 4-7 only
    EXPECT_EQ(board.cpu.chipSelectOption(other), otherBefore);
    theLM_Phapi.SetFPGAAccessWS(0);
    EXPECT_EQ(board.cpu.chipSelectOption(c.fpgaCs), 0xFFF00000u);
    // After 12 and 0 have been written, -1 must bring back the value saved at start-up, not the
    // one set last.
    theLM_Phapi.SetFPGAAccessWS(-1);  // back to what start-up found
    EXPECT_EQ((board.cpu.chipSelectOption(c.fpgaCs) >> 4) & 0xF, c.ws);

    // The accepted range is -1 to 15, so 16 and -2 are the nearest values outside it.
    for (int bad : {16, -2, 100}) {
        SCOPED_TRACE(bad);
        ExpectHostError([&] { theLM_Phapi.SetFPGAAccessWS(bad); }, 39, "");
    }
    // A refused value raises 39 before anything is written, so the restored wait states are still
    // in place.
    EXPECT_EQ((board.cpu.chipSelectOption(c.fpgaCs) >> 4) & 0xF, c.ws);
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardGeneration,
                         ::testing::Values(BoardCase{Board::KVI, 3, 1, 3}, BoardCase{Board::KVI, 15, 1, 3},
                                           BoardCase{Board::KVII, 5, 2, 0}, BoardCase{Board::KVII, 0, 2, 0}),
                         [](const ::testing::TestParamInfo<BoardCase>& i) {
                             return std::string(i.param.board == Board::KVI ? "KVI" : "KVII") + "_WaitStates" +
                                    std::to_string(i.param.ws);
                         });

// The failed start-up leaves the generation at 0 and the module not initialised. A later wait
// state call therefore raises 37 too, with a text of its own.
TEST_F(Phapi, UnknownBoardRaises37AtStartUpAndOnWaitStates) {
    board.cpu.setBoard(Board::Unknown);
    HostError e = ExpectHostError([&] { registerHost(); }, 37, "unable to determine Controller Board type");
    EXPECT_EQ(theLM_Phapi.BoardGeneration(), 0);
    EXPECT_FALSE(LM_Phapi::m_initialized);
    e = ExpectHostError([&] { theLM_Phapi.SetFPGAAccessWS(3); }, 37, "unknown Controller Board type");
}

TEST_F(Phapi, FirstBoardPatchesBit15OfTheOptionRegister) {
    board.cpu.setBoard(Board::KVI, 3);
    registerHost();
    // Bit 15 is set after start-up, so it is SetFPGAAccessWS that has to find and clear it.
    // Writing 6 wait states must give 0xFFF00060, not 0xFFF08060.
    board.cpu.setChipSelectOption(3, board.cpu.chipSelectOption(3) | 0x8000u);
    theLM_Phapi.SetFPGAAccessWS(6);
    EXPECT_EQ(board.cpu.chipSelectOption(3), 0xFFF00060u);
    EXPECT_EQ(DebugLinesStartingWith("LM_Phapi::SetFPGAAccessWS"),
              (std::vector<std::string>{"LM_Phapi::SetFPGAAccessWS: patching mem controller setup"}));
}

TEST_F(Phapi, SecondBoardLeavesBit15) {
    board.cpu.setBoard(Board::KVII, 3);
    registerHost();
    board.cpu.setChipSelectOption(0, board.cpu.chipSelectOption(0) | 0x8000u);
    theLM_Phapi.SetFPGAAccessWS(6);
    // On the second generation the same starting bit survives: 6 goes into bits 4-7, 0x8000 stays
    // and no message is printed.
    EXPECT_EQ(board.cpu.chipSelectOption(0), 0xFFF08060u);
    EXPECT_TRUE(DebugLinesStartingWith("LM_Phapi::SetFPGAAccessWS").empty());
}

// --- start-up ---

std::vector<int> g_callbackOrder;
// The callback table takes plain function pointers, which carry no state. The template parameter
// gives each entry a function of its own, and the order is collected in a global.
template <int N>
void callback() { g_callbackOrder.push_back(N); }

TEST_F(Phapi, InitCallbacksRunOnceInOrderAndTheTableIsBounded) {
    g_callbackOrder.clear();
    void (*cbs[])() = {callback<0>, callback<1>, nullptr, callback<3>, callback<4>,
                       callback<5>, callback<6>, callback<7>, callback<8>, callback<9>};
    // The null entry takes a place like the others, so these ten calls fill the table and the next
    // one is refused with a message.
    for (auto cb : cbs) theLM_Phapi.InitCallbackSet(cb);
    EXPECT_TRUE(DebugLinesStartingWith("LM_Phapi::InitCallbackSet").empty());
    theLM_Phapi.InitCallbackSet(callback<10>);
    EXPECT_EQ(DebugLinesStartingWith("LM_Phapi::InitCallbackSet"),
              (std::vector<std::string>{"LM_Phapi::InitCallbackSet: Max exceeded"}));
    registerHost();
    registerHost();  // start-up runs once
    // Number 2 is missing because its entry was null, and 10 because it was never stored. A second
    // pass at the second registerHost() would show as repeated numbers.
    EXPECT_EQ(g_callbackOrder, (std::vector<int>{0, 1, 3, 4, 5, 6, 7, 8, 9}));
    auto lines = DebugLinesStartingWith("LM_Phapi: InitializeCallBack_");
    ASSERT_EQ(lines.size(), 10u);  // the empty entry is announced, then skipped
    for (int i = 0; i < 10; ++i) EXPECT_EQ(lines[i], "LM_Phapi: InitializeCallBack_" + std::to_string(i));
}

TEST_F(Phapi, DebugMessagesInEventlogOption) {
    registerHost();
    fc_printf("to the debug output %d\n", 1);
    EXPECT_TRUE(host.eventLog().empty());
    EXPECT_EQ(DebugLinesStartingWith("to the "), (std::vector<std::string>{"to the debug output 1"}));
    // The option is asked for at start-up even though this host does not have it, and a missing
    // option leaves the text on the debug output.
    EXPECT_TRUE(host.optionsAsked().count("Debug Messages in Eventlog"));

    // The option is read at start-up, which runs once, so a changed value takes effect after the
    // module state is reloaded and the host registered again.
    tooldoor::ReloadModuleState();
    host.setOption("Debug Messages in Eventlog", 1);
    registerHost();
    fc_printf("to the event log %d\n", 2);
    EXPECT_EQ(host.eventLog(), (std::vector<std::string>{"to the event log 2"}));

    tooldoor::ReloadModuleState();
    host.clearEventLog();
    host.setOption("Debug Messages in Eventlog", 0);  // present but zero
    registerHost();
    fc_printf("x\n");
    EXPECT_TRUE(host.eventLog().empty());
}

TEST_F(Phapi, FcPrintfCutsALongTextAtItsBuffer) {
    const std::string longText(5000, 'x');
    fc_printf("%s", longText.c_str());  // no host: the debug output
    // 5000 characters go in and 999 come out: the formatted text is cut, and nothing is written
    // past the buffer.
    EXPECT_EQ(sim::kernel::debugOutput(), std::string(999, 'x'));

    host.setOption("Debug Messages in Eventlog", 1);
    registerHost();
    fc_printf("%s%s", longText.c_str(), longText.c_str());
    ASSERT_EQ(host.eventLog().size(), 12u);  // 999 characters in lines of 85
    // 11 full lines of 85 make 935 characters, which leaves 64 of the 999 for the twelfth line.
    EXPECT_EQ(host.eventLog().back(), std::string(999 - 11 * 85, 'x'));
}

// --- register services ---

TEST_F(Phapi, SingleAndGangSocketModes) {
    registerHost();
    setReg16(6, 0xF800);  // all sockets, hardware byte swap on
    theLM_Phapi.SetSingleSktMode(3);
    // Socket 3 is DUT 2, counted from 0. Its mask 0x4 goes to the top four bits (0x4000), the read
    // field 2 adds 0x0200, and the byte swap bit 0x0800 stays: 0x4A00.
    EXPECT_EQ(reg16(6), 0x4A00);  // DUT 2 only, read DUT field 2, swap kept
    EXPECT_NE(reg16(5) & 0x200, 0);
    EXPECT_EQ(theLM_Phapi.ActiveDUTMaskGet(), 0x4);
    // Sockets are numbered differently from DUTs: DUT mask 0x4 becomes socket mask 0x2, and
    // further down 0xB becomes 0xD.
    EXPECT_EQ(theLM_Phapi.ActiveSocketMaskGet(), 0x2);
    uint16_t dut = 0, skt = 0;
    EXPECT_TRUE(theLM_Phapi.ActiveReadDUTGet(&dut));
    EXPECT_EQ(dut, 3);
    EXPECT_TRUE(theLM_Phapi.ActiveReadSocketGet(&skt));
    EXPECT_EQ(skt, 2);

    theLM_Phapi.SetSingleSktMode(0);
    // Mode 0 selects no socket. The mask and the read field are cleared and the swap bit alone
    // remains.
    EXPECT_EQ(reg16(6), 0x0800);
    // Single modes run from 0 to 4. The refused 5 must leave the register as the last valid call
    // set it.
    HostError e = ExpectHostError([&] { theLM_Phapi.SetSingleSktMode(5); }, 39);
    EXPECT_EQ(reg16(6), 0x0800);

    theLM_Phapi.SetGangSktMode(0xB);
    EXPECT_EQ(reg16(6), 0xB800);
    EXPECT_EQ(reg16(5) & 0x200, 0);
    // In gang mode no single DUT is the one being read, so the query answers false.
    EXPECT_FALSE(theLM_Phapi.ActiveReadDUTGet(&dut));
    EXPECT_EQ(theLM_Phapi.ActiveSocketMaskGet(), 0xD);
    // 16 needs a fifth mask bit, and there are four sockets, so it is refused and the register
    // keeps 0xB800.
    e = ExpectHostError([&] { theLM_Phapi.SetGangSktMode(16); }, 39);
    EXPECT_EQ(reg16(6), 0xB800);
    // The plain function initialises first when needed.
    EXPECT_EQ(ActiveDUTMaskGet(), 0xB);
    EXPECT_EQ(ActiveSocketMaskGet(), 0xD);
}

TEST_F(Phapi, AddressShiftFollowsTheByteSwap) {
    registerHost();
    // Bit 1 is set when the shift request equals the swap state and clear when they differ. The
    // swap therefore has to be set before the shift, as the loop does.
    struct { bool swap, on; bool bit1; } cases[] = {
        {false, false, true}, {false, true, false}, {true, true, true}, {true, false, false}};
    for (auto c : cases) {
        theLM_Phapi.EnableHWByteSwap(c.swap);
        EXPECT_EQ((reg16(6) & 0x800) != 0, c.swap);
        theLM_Phapi.EnableAddressShift(c.on);
        EXPECT_EQ((reg16(26) & 0x2) != 0, c.bit1) << c.swap << c.on;
    }
    struct { int s; uint16_t bits; } shifts[] = {{1, 0x400}, {0, 0x002}, {2, 0}, {-1, 0}};
    for (auto c : shifts) {
        // 0x0412 starts with both shift bits, 0x400 and 0x002, and the unrelated bit 0x010 set.
        // Each call must clear the stale shift bits and keep 0x010; values other than 0 and 1
        // leave both clear.
        setReg16(26, 0x0412);
        theLM_Phapi.Set32BitAddressShift(c.s);
        EXPECT_EQ(reg16(26), 0x0010 | c.bits) << c.s;
    }
}

TEST_F(Phapi, ModeBitsOscillatorScopeAndVersion) {
    registerHost();
    theLM_Phapi.SetNandLegacyMode(true);
    EXPECT_EQ(reg16(26) & 0x10, 0x10);
    theLM_Phapi.SetNandLegacyMode(false);
    EXPECT_EQ(reg16(26) & 0x10, 0);
    theLM_Phapi.SetGNGWSBit(true);
    EXPECT_EQ(reg16(5), 0x80);
    theLM_Phapi.SetGNGWSBit(false);
    EXPECT_EQ(reg16(5), 0);

    // Both registers start with other bits set, so a write that replaces the whole register
    // instead of its own field shows up.
    bus::write32(sim::addr::regIndex(8), 0x80000001u);
    bus::write32(sim::addr::regIndex(21), 0xAA00BB00u);
    // Switching on clears bit 31 of register 8, puts the frequency code 0x5A into bits 16-23 of
    // register 21 and sets 0x1000 in register 5. Switching off restores bit 31 and clears 0x1000.
    theLM_Phapi.OSC_Control_A31(true, static_cast<OSC_FREQ_E>(0x5A));
    EXPECT_EQ(reg32(8), 0x00000001u);
    EXPECT_EQ(reg32(21), 0xAA5ABB00u);
    EXPECT_EQ(reg16(5), 0x1000);
    theLM_Phapi.OSC_Control_A31(false, static_cast<OSC_FREQ_E>(0));
    EXPECT_EQ(reg32(8), 0x80000001u);
    EXPECT_EQ(reg16(5), 0);

    // The scope register sits at offset 0xC of the register block.
    const uint32_t scope = (sim::addr::regIndex(6) & 0xFFFF0000u) | 0xC;
    ScopePinSet(true);
    EXPECT_EQ(bus::read16(scope), 0x80);
    ScopePinSet(false);
    EXPECT_EQ(bus::read16(scope), 0);

    board.fpga.setVersion(0x1234, 7);
    EXPECT_EQ(theLM_Phapi.FPGAVerGet(), 0x1234);
    EXPECT_EQ(SingleSktBaseAddrGet(), sim::addr::kSingleSkt);
    EXPECT_EQ(GangSktBaseAddrGet(), sim::addr::kGangData);
}

// --- errors, failure records, clock ---

TEST_F(Phapi, ExceptionThrowWithoutAHostPrintsAndReturns) {
    // Without a host the call returns, so code after it keeps running and callers need a failure
    // path of their own. A null text drops the colon as well.
    LM_Phapi::ExceptionThrow(99, 12, "here.cpp", "what happened");
    LM_Phapi::ExceptionThrow(98, 13, "there.cpp", nullptr);
    ExcErrorMsg(32, 14, "x.cpp", "assert failed: y");
    EXPECT_EQ(errorLines(), (std::vector<std::string>{"Error at here.cpp line 12: what happened",
                                                     "Error at there.cpp line 13",
                                                     "Error at x.cpp line 14: assert failed: y"}));
    registerHost();
    HostError e = ExpectHostError([] { LM_Phapi::ExceptionThrow(99, 12, "here.cpp", "what happened"); }, 99);
    EXPECT_EQ(e.line(), 12);
    EXPECT_EQ(e.file(), "here.cpp");
    EXPECT_EQ(e.message(), "what happened");
}

TEST_F(Phapi, SocketFailureRecords) {
    registerHost();
    AlgorithmTypes::DEV_OP_E op;
    // Starts at 1 so that the zero expected below must have been written by the call.
    uint64_t addr = 1;
    for (int d = 0; d < 4; ++d) {
        theLM_Phapi.SocketFailStatusGet(d, op, addr);
        EXPECT_EQ(op, AlgorithmTypes::OP_NONE);
        EXPECT_EQ(addr, 0u);
    }
    // Mask 0x5 covers DUTs 0 and 2. The erase failure then replaces the record of DUT 2 alone,
    // while DUT 0 keeps its program failure with an address above 32 bits.
    theLM_Phapi.SocketFailStatusSet(AlgorithmTypes::PROGRAM, 0x5, 0x123456789ull);
    theLM_Phapi.SocketFailStatusSet(AlgorithmTypes::ERASE, 0x4, 0x40);
    struct { AlgorithmTypes::DEV_OP_E op; uint64_t addr; } want[] = {
        {AlgorithmTypes::PROGRAM, 0x123456789ull}, {AlgorithmTypes::OP_NONE, 0},
        {AlgorithmTypes::ERASE, 0x40}, {AlgorithmTypes::OP_NONE, 0}};
    for (int d = 0; d < 4; ++d) {
        theLM_Phapi.SocketFailStatusGet(d, op, addr);
        EXPECT_EQ(op, want[d].op) << d;
        EXPECT_EQ(addr, want[d].addr) << d;
    }
    // Valid DUT numbers are 0 to 3. Each end has its own assertion, and the text tells which one
    // failed.
    HostError e = ExpectHostError([&] { theLM_Phapi.SocketFailStatusGet(-1, op, addr); }, 32, "assert failed: nDUT>=0");
    e = ExpectHostError([&] { theLM_Phapi.SocketFailStatusGet(4, op, addr); }, 32,
                        "assert failed: nDUT<MAX_SOCKET_NUM");
    theLM_Phapi.SocketFailStatusClear();
    theLM_Phapi.SocketFailStatusGet(2, op, addr);
    EXPECT_EQ(op, AlgorithmTypes::OP_NONE);
}

TEST_F(Phapi, ClockMSCountsEachWrap) {
    sim::kernel::setClock(123456);
    EXPECT_EQ(theLM_Phapi.ClockMS(), 123u);
    sim::kernel::setClock(0xFFFFF000u);
    EXPECT_EQ(theLM_Phapi.ClockMS(), 4294963u);
    sim::kernel::advanceClock(0x2000);  // wraps to 0x1000
    // The 32-bit clock counts microseconds. The new reading 0x1000 = 4096 is 4 ms and lies below
    // the previous one, so a wrap is counted as 2^32 / 1000 = 4294967 ms, with the fraction
    // dropped.
    EXPECT_EQ(theLM_Phapi.ClockMS(), 4u + 4294967u);
    EXPECT_EQ(theLM_Phapi.ClockMS(), 4u + 4294967u);  // seen again: no new wrap
    sim::kernel::setClock(0xFFFFFFFFu);
    // The clock moved forward to its highest value, so the total still contains one wrap. The next
    // reading, 2000, is lower again and adds the second.
    EXPECT_EQ(theLM_Phapi.ClockMS(), 4294967u + 4294967u);
    sim::kernel::setClock(2000);
    EXPECT_EQ(theLM_Phapi.ClockMS(), 2u + 2u * 4294967u);
}

TEST_F(Phapi, SysEvtChkAsksTheHost) {
    EXPECT_EQ(SysEvtChk(), 0);  // no host: nothing pending
    registerHost();
    host.stopAfterChecks(2);
    // The host is set to ask for a stop at its second check, so the first call still answers 0.
    EXPECT_EQ(SysEvtChk(), 0);
    EXPECT_NE(SysEvtChk(), 0);
}

TEST_F(Phapi, MallocInfoTable) {
    int a = 0, b = 0;
    AddMallocInfo(&a, 16, "one.cpp");
    AddMallocInfo(&b, 32, std::string(300, 's').c_str());  // the source text is cut, not overrun
    RemoveMallocInfo(&a);
    // The second removal of the same pointer finds nothing. It prints one line and changes
    // nothing, which is the first of the three lines counted below.
    RemoveMallocInfo(&a);
    DumpMallocInfo();
    auto lines = sim::kernel::debugLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "DynPtrArray::Remove: element not in list");
    EXPECT_EQ(lines[1], "DumpMallocInfo:");
    EXPECT_EQ(lines[2].rfind("MALLOC: p=0x", 0), 0u);
    // The entry holds at least 100 characters of the 300-character source text, and the number
    // given as second argument is printed as the line.
    EXPECT_NE(lines[2].find(", " + std::string(100, 's') + " line 32"), std::string::npos);
    // Takes the entry out again, because the table would otherwise keep the address of a local
    // variable after this test ends.
    RemoveMallocInfo(&b);
}

// --- event log ---

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> posted;
};

class EventLogSplit : public Phapi, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(EventLogSplit, PostsEachPieceInLinesOfAtMost85) {
    registerHost();
    Post2EvtLog(GetParam().text.c_str());
    EXPECT_EQ(host.eventLog(), GetParam().posted);
}

const std::string A85(85, 'a'), B85(85, 'b'), C30(30, 'c');
// A piece ends at the next LF or, where no LF is left, at the next CR. Breaks in front of a piece
// are skipped, so a run of them posts no empty lines. Pieces longer than 85 are cut: 86 characters
// give lines of 85 and 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventLogSplit,
    ::testing::Values(
        SplitCase{"long", A85 + B85 + C30, {A85, B85, C30}},
        SplitCase{"exactly85", A85, {A85}},
        SplitCase{"eightySix", A85 + "z", {A85, "z"}},
        SplitCase{"lines", "one\ntwo\n", {"one", "two"}},
        SplitCase{"runs", "one\n\r\n\r\ntwo\n\n\nthree", {"one", "two", "three"}},
        SplitCase{"leadingBreaks", "\n\r\nx", {"x"}},
        SplitCase{"onlyBreaks", "\n\r\n\n", {}},
        // The cut is at the first LF: a CR in front of it stays with the piece.
        SplitCase{"crlf", "one\r\ntwo\r\n", {"one\r", "two\r"}},
        SplitCase{"empty", "", {}},
        SplitCase{"crOnly", "one\rtwo\r", {"one", "two"}},
        // A CR before the first LF stays in the piece the LF ends.
        SplitCase{"crBeforeLf", "a\rb\nc", {"a\rb", "c"}},
        SplitCase{"longLine", A85 + B85 + "\n" + C30 + "\n", {A85, B85, C30}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Phapi, EventLogWithoutAHostPostsNothing) {
    Post2EvtLog("nobody to tell\n");
    EXPECT_TRUE(host.eventLog().empty());
}

// --- the aligned pool ---

class Pool : public Phapi {
protected:
    // The pool is static and outlives the fixture, so buffers left by one test would reduce the
    // room and the count for the next.
    ~Pool() override { freeAllPooled(); }
    static void freeAllPooled() {
        while (LM_Phapi::AlignedBufLive() > 0) LM_Phapi::AlignedBufFree(nullptr);
    }
    static uintptr_t at(void* p) { return reinterpret_cast<uintptr_t>(p); }
};

// The target's step is 4 bytes; only where pointers are 64-bit is it a pointer's size.
constexpr std::size_t kTargetStep = sizeof(void*) == 4 ? 4 : 8;

TEST_F(Pool, FiguresOfTheTarget) {
    // The figure is exact where pointers have 4 bytes. On 64-bit builds the pooled objects are
    // larger, so there the target's size is a lower bound.
    if (sizeof(void*) == 4) EXPECT_EQ(kAlignedPoolSize, 14336u);
    else EXPECT_GE(kAlignedPoolSize, 14336u);
    EXPECT_EQ(kAlignedPoolStep, kTargetStep);
    EXPECT_EQ(kAlignedPoolMaxBuffers, 14);
}

TEST_F(Pool, SizesRoundUpToTheStepAndZeroTakesOneStep) {
    void* a = LM_Phapi::AlignedBufGet(0);
    void* b = LM_Phapi::AlignedBufGet(5);
    void* c = LM_Phapi::AlignedBufGet(1);
    void* d = LM_Phapi::AlignedBufGet(1);
    EXPECT_EQ(at(a) % kTargetStep, 0u);
    EXPECT_EQ(at(b) - at(a), kTargetStep);
    // 5 bytes take 8 with either step: two steps of 4 or one of 8. A request for 0 still takes a
    // step, so its address differs from that of the next buffer.
    EXPECT_EQ(at(c) - at(b), (5 + kTargetStep - 1) / kTargetStep * kTargetStep);
    EXPECT_EQ(at(d) - at(c), kTargetStep);
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 4);
}

TEST_F(Pool, ReleaseIsLastInFirstOutWhateverIsGiven) {
    void* first = LM_Phapi::AlignedBufGet(16);
    void* second = LM_Phapi::AlignedBufGet(16);
    LM_Phapi::AlignedBufFree(first);  // releases the second
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 1);
    // Getting the address of the second buffer again proves that it was the one released, although
    // the first was handed in.
    EXPECT_EQ(LM_Phapi::AlignedBufGet(16), second);
    LM_Phapi::AlignedBufFree(second);
    LM_Phapi::AlignedBufFree(first);
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
    LM_Phapi::AlignedBufFree(first);  // nothing live: nothing happens
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
    EXPECT_EQ(LM_Phapi::AlignedBufGet(16), first);
}

TEST_F(Pool, FifteenthBufferRaises31) {
    registerHost();
    // 14 buffers of 8 bytes use 112 bytes, far less than the pool holds. The next refusal
    // therefore comes from the number of buffers, not from the space.
    for (int i = 0; i < 14; ++i) ASSERT_NE(LM_Phapi::AlignedBufGet(8), nullptr);
    HostError e = ExpectHostError([] { LM_Phapi::AlignedBufGet(8); }, 31, "too many elements allocated");
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 14);
}

TEST_F(Pool, RequestsPastThePoolEndRaise31WithTheSize) {
    registerHost();
    void* whole = LM_Phapi::AlignedBufGet(kAlignedPoolSize);
    EXPECT_NE(whole, nullptr);
    LM_Phapi::AlignedBufFree(whole);

    // One byte more than the pool is refused, and the message gives the size as requested, before
    // rounding.
    HostError e = ExpectHostError([] { LM_Phapi::AlignedBufGet(kAlignedPoolSize + 1); }, 31,
                                  strprintf("unable to alloc %d bytes", static_cast<int>(kAlignedPoolSize + 1)));

    ASSERT_NE(LM_Phapi::AlignedBufGet(8), nullptr);
    EXPECT_NE(LM_Phapi::AlignedBufGet(kAlignedPoolSize - 8), nullptr);
    LM_Phapi::AlignedBufFree(nullptr);
    // With 8 bytes in use, a request for the pool size less 8 fits exactly. Less 7 is one byte too
    // many and must be refused, leaving the first buffer live.
    e = ExpectHostError([] { LM_Phapi::AlignedBufGet(kAlignedPoolSize - 7); }, 31);
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 1);
}

TEST_F(Pool, HugeRequestDoesNotWrapIntoThePool) {
    registerHost();
    ASSERT_NE(LM_Phapi::AlignedBufGet(64), nullptr);
    // In 32-bit arithmetic 0xFFFFFFFF wraps to 0 when rounded up, 0xFFFFFFC0 plus the 64 bytes in
    // use gives 0, and 0x80000000 is negative as a signed number. A check on the wrapped result
    // would let them through.
    for (uint32_t huge : {0xFFFFFFFFu, 0xFFFFFFC0u, 0x80000000u}) {
        SCOPED_TRACE(huge);
        ExpectHostError([&] { LM_Phapi::AlignedBufGet(huge); }, 31);
    }
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 1);
}

TEST_F(Pool, WithoutAHostARefusalPrintsAndAnswersNull) {
    EXPECT_EQ(LM_Phapi::AlignedBufGet(kAlignedPoolSize + 1), nullptr);
    for (int i = 0; i < 14; ++i) ASSERT_NE(LM_Phapi::AlignedBufGet(8), nullptr);
    EXPECT_EQ(LM_Phapi::AlignedBufGet(8), nullptr);
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 14);
    auto lines = errorLines();
    // One line for the oversized request and one for the fifteenth buffer. Both answer null, and
    // neither changes the live count.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(": unable to alloc " + std::to_string(kAlignedPoolSize + 1) + " bytes"),
              std::string::npos);
    EXPECT_NE(lines[1].find(": too many elements allocated"), std::string::npos);
}

TEST_F(Pool, FullPoolBeforeAnyHostMeansNoAlgorithm) {
    while (LM_Phapi::AlignedBufLive() < kAlignedPoolMaxBuffers) LM_Phapi::AlignedBufGet(4);
    // Taken with the pool already full, so the comparison after AlgoCreate() shows whether the
    // failed attempt left heap memory behind.
    long heap = sim::kernel::heapLive();
    EXPECT_EQ(AlgoCreate(), nullptr);
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), kAlignedPoolMaxBuffers);
    EXPECT_EQ(sim::kernel::heapLive(), heap);
    // The pool has room for buffers but not for the object.
    freeAllPooled();
    // Leaves 64 bytes and 13 free entries, so this time the object fails for lack of space. The
    // missing constructor line below shows that the refusal came before the constructor ran.
    ASSERT_NE(LM_Phapi::AlignedBufGet(kAlignedPoolSize - 64), nullptr);
    EXPECT_EQ(AlgoCreate(), nullptr);
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 1);
    EXPECT_TRUE(DebugLinesStartingWith("StdNand CtorInit").empty());
}

}  // namespace
