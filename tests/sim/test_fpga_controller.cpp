/*
 * Drives a simulated board of four NAND sockets through plain bus reads and writes and checks what
 * reaches the devices and what comes back. A cycle is made by setting a latch bit, writing the
 * gang port and clearing the bit; chip enable, the active mask and the per-socket select decide
 * which devices see it and with what value. These settings persist between accesses, so the order
 * of writes matters throughout. The last part plays one sequence twice on fresh boards, word by
 * word and through the bus's run functions, and requires equal results.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "platform/bus.h"
#include "sim/board/Board.h"
#include "sim/host/SimHost.h"

namespace {

using namespace sim;

// Latch bits in register 4: while one is set, a write to the gang port is an address or a command
// cycle instead of data.
constexpr uint32_t kAle = 0x10000000u, kCle = 0x20000000u;

class FpgaControllerTest : public ::testing::Test {
protected:
    FpgaControllerTest() : board(NandGeometry::small16()) {
        board.attach(host);
        host.PinSet(8, 0, 0, 0);  // chip enable low
    }
    // The latch bit must be cleared again, or the next data word would be taken as another
    // command.
    void cmd(uint8_t c) {
        bus::set32(addr::regIndex(4), kCle);
        bus::write16(addr::kGangData, c);
        bus::clr32(addr::regIndex(4), kCle);
    }
    void addrCycle(uint8_t a) {
        bus::set32(addr::regIndex(4), kAle);
        bus::write16(addr::kGangData, a);
        bus::clr32(addr::regIndex(4), kAle);
    }
    // Each DUT its own byte: socket data registers with the per-socket select at 0xFFFF.
    void addrPerSocket(const uint8_t b[4]) {
        for (uint32_t i = 0; i < 4; ++i) bus::write16(addr::regIndex(i), b[i]);
        bus::write16(addr::regIndex(7), 0xFFFF);
        // The 0 does not reach the devices: with the select on, each DUT takes the low byte of its
        // own register.
        addrCycle(0);
        // Left on, the select would make later gang writes send the socket registers instead of
        // the written value.
        bus::write16(addr::regIndex(7), 0);
    }
    // Two column cycles of 0, then the row in three cycles, low byte first: row 0x0102 goes out as
    // 02, 01, 00.
    void fullAddr(uint32_t row) {
        addrCycle(0);
        addrCycle(0);
        for (int i = 0; i < 3; ++i) addrCycle(static_cast<uint8_t>(row >> (8 * i)));
    }
    // The mask sits in the top four bits, so 0x5 becomes 0x5000. The write replaces the whole
    // register, which also sets the read DUT back to 0.
    void setActive(uint16_t mask) { bus::write16(addr::regIndex(6), static_cast<uint16_t>(mask << 12)); }

    SimHost host;  // outlives the board, which detaches from it
    Board board;
};

TEST_F(FpgaControllerTest, CleAndAleBitsMakeCommandAndAddressCycles) {
    cmd(0x90);
    addrCycle(0x00);
    bus::write16(addr::kGangCmp, 0x00AD);
    bus::write16(addr::kGangCmpMask, 0x0000);
    // A gang read returns one bit per socket whose value differs from the compare value, so 0
    // means that the sockets agree with it.
    EXPECT_EQ(bus::read16(addr::kGangData), 0u);  // every socket answered the maker ID
    // Registers 13 to 16 keep what DUTs 0 to 3 answered in the last gang read.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(board.fpga.reg16(13 + i), 0x00AD) << i;
    bus::write16(addr::kGangCmp, 0x00AA);
    EXPECT_EQ(bus::read16(addr::kGangData), 0xFu);  // device ID 0xBA differs everywhere
    // Legacy configuration moves the latches to 0x20 / 0x10 and CE to control bits 0-3.
    bus::set16(addr::regIndex(26), 0x100);
    // The enables are active low: 0xE is 1110, and the clear bit 0 selects DUT 0.
    bus::write32(addr::regIndex(4), 0xE);  // only DUT 0's chip enable low
    board.nand(0).clearCommandsSeen();
    board.nand(1).clearCommandsSeen();
    // In this layout 0x10 is the command latch; set32 leaves the chip enable bits below it alone.
    bus::set32(addr::regIndex(4), 0x10);
    bus::write16(addr::kGangData, 0xFF);
    bus::clr32(addr::regIndex(4), 0x10);
    EXPECT_EQ(board.nand(0).commandsSeen(), std::vector<uint8_t>{0xFF});
    EXPECT_TRUE(board.nand(1).commandsSeen().empty());
}

TEST_F(FpgaControllerTest, CyclesReachOnlyEnabledSocketsWithChipEnableLow) {
    setActive(0x5);  // DUTs 0 and 2
    cmd(0x80);
    // Row 1 is block 0, page 1. DUTs 1 and 3 miss the whole sequence, from the first command to
    // the confirm.
    fullAddr(1);
    bus::write16(addr::kGangData, 0x1234);
    cmd(0x10);
    EXPECT_TRUE(board.nand(0).isProgrammed(0, 1));
    EXPECT_FALSE(board.nand(1).isProgrammed(0, 1));
    EXPECT_TRUE(board.nand(2).isProgrammed(0, 1));
    EXPECT_FALSE(board.nand(3).isProgrammed(0, 1));
    // Chip enable high: nobody.
    setActive(0xF);
    host.PinSet(8, 1, 0, 0);
    cmd(0x80);
    fullAddr(2);
    cmd(0x10);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(board.nand(i).isProgrammed(0, 2));
}

TEST_F(FpgaControllerTest, PerSocketSelectStrobesEachSocketsOwnByte) {
    cmd(0x80);
    // Row 5 is block 1, page 1, so DUT 3 lands in another block than the rest, and a shared row
    // would be noticed.
    const uint8_t zero[4] = {0, 0, 0, 0}, rows[4] = {1, 2, 3, 5};
    addrPerSocket(zero);
    addrPerSocket(zero);
    // The third cycle carries the row's low byte; the two before it are the column, the two after
    // it the upper row bytes.
    addrPerSocket(rows);
    addrPerSocket(zero);
    addrPerSocket(zero);
    // The select is off again, so this one word goes to the four sockets alike, each at its own
    // row.
    bus::write16(addr::kGangData, 0x00AA);
    cmd(0x10);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(board.nand(i).lastRow(), rows[i]);
        EXPECT_EQ(board.nand(i).word(rows[i] / 4, rows[i] % 4, 0), 0x00AA);
        // Exactly one page per device: nothing was written at another socket's row as well.
        EXPECT_EQ(board.nand(i).programmedPages(), 1u);
    }
}

TEST_F(FpgaControllerTest, GangReadComparesUnmaskedBitsAndKeepsEachValue) {
    board.nand(1).setId({0xAD, 0xBB});
    board.nand(3).setPresent(false);
    cmd(0x90);
    addrCycle(0);
    // Each read moves the devices on by one ID byte. Without this one the compare below would meet
    // the maker byte.
    bus::read16(addr::kGangData);  // maker byte
    bus::write16(addr::kGangCmp, 0x00BA);
    bus::write16(addr::kGangCmpMask, 0xFF00);
    EXPECT_EQ(bus::read16(addr::kGangData), 0xAu);  // DUT 1 wrong, DUT 3 empty (0xFFFF)
    EXPECT_EQ(board.fpga.reg16(14), 0x00BB);
    EXPECT_EQ(board.fpga.reg16(16), 0xFFFF);
    // A mask bit of 1 ignores the bit.
    cmd(0x90);
    addrCycle(0);
    bus::read16(addr::kGangData);
    bus::write16(addr::kGangCmpMask, 0xFF01);
    // 0xBA and 0xBB differ in bit 0 alone, which is now masked, so DUT 1 drops out and the empty
    // socket remains.
    EXPECT_EQ(bus::read16(addr::kGangData), 0x8u);
}

TEST_F(FpgaControllerTest, LegacyConfigBit8ComparesEachSocketWithItsOwnData) {
    cmd(0x90);
    addrCycle(0);
    // DUTs 1 and 3 get a wrong value on purpose, which makes the expected result 1010, or 0xA.
    const uint16_t expected[4] = {0x00AD, 0x00AC, 0x00AD, 0x0000};
    for (uint32_t i = 0; i < 4; ++i) bus::write16(addr::regIndex(i), expected[i]);
    // No socket answers 0x1111: if the common compare value were still used, the result would be
    // 0xF.
    bus::write16(addr::kGangCmp, 0x1111);
    bus::write16(addr::kGangCmpMask, 0);
    bus::set16(addr::regIndex(26), 0x8);
    EXPECT_EQ(bus::read16(addr::kGangData), 0xAu);
    bus::clr16(addr::regIndex(26), 0x8);
}

TEST_F(FpgaControllerTest, SingleSocketPortAnswersTheReadDut) {
    board.nand(2).setId({0x98, 0xDC});
    cmd(0x90);
    addrCycle(0);
    // The top digit keeps the four sockets active, and the 2 below it picks the DUT that the
    // single-socket port reads.
    bus::write16(addr::regIndex(6), 0xF200);  // read DUT 2
    EXPECT_EQ(bus::read16(addr::kSingleSkt), 0x0098);
    EXPECT_EQ(bus::read16(addr::kSingleSkt), 0x00DC);
    bus::write16(addr::regIndex(6), 0xF000);
    EXPECT_EQ(bus::read16(addr::kSingleSkt), 0x00AD);  // reads of DUT 2 did not move DUT 0
}

TEST_F(FpgaControllerTest, ExternalPinLevelsDriveEachDutsChipEnable) {
    // With the host's pin high, an enabled DUT can only come from the registers set next.
    host.PinSet(8, 1, 0, 0);
    bus::write16(addr::regIndex(5), 0x4004);
    bus::write32(addr::kFpgaBase + 0xA8, 0xB0000);  // CE low on DUT 2 only
    EXPECT_EQ(board.fpga.strobedDuts(), 0x4);
    cmd(0xFF);
    EXPECT_EQ(board.nand(2).commandsSeen(), std::vector<uint8_t>{0xFF});
    EXPECT_TRUE(board.nand(0).commandsSeen().empty());
    bus::clr16(addr::regIndex(5), 0x4000);
    EXPECT_EQ(board.fpga.strobedDuts(), 0x0);  // back to the host's pin: high
}

TEST_F(FpgaControllerTest, RegistersKeepTheirBitsAndTheVersionIsReadOnly) {
    board.setFpgaVersion(0xF110, 3);
    // The version fills the low half and the 3 the top byte. The write below must leave both
    // unchanged.
    EXPECT_EQ(bus::read32(addr::regIndex(12)), 0x0300F110u);
    bus::write32(addr::regIndex(12), 0);
    EXPECT_EQ(bus::read32(addr::regIndex(12)), 0x0300F110u);
    // One cell, two views: a 16-bit access is the high half of the 32-bit word.
    bus::write32(addr::regIndex(21), 0x12345678u);
    EXPECT_EQ(bus::read16(addr::regIndex(21)), 0x1234u);
    bus::write16(addr::regIndex(21), 0xABCD);
    EXPECT_EQ(bus::read32(addr::regIndex(21)), 0xABCD5678u);
    // Block RAM and the state machine's configuration are plain memory.
    bus::write32(addr::kFpgaBase + 0x10000, 0xCAFEF00Du);
    bus::write32(addr::kFpgaBase + 0x84, 0x405);
    EXPECT_EQ(bus::read32(addr::kFpgaBase + 0x10000), 0xCAFEF00Du);
    EXPECT_EQ(bus::read32(addr::kFpgaBase + 0x84), 0x405u);
    // The last word of the 0x4800-byte page RAM: reachable, and 0 at the start.
    EXPECT_EQ(bus::read32(addr::kHlPageRam + 0x47FC), 0u);
}

TEST_F(FpgaControllerTest, PortsAreSixteenBitOnly) {
    // Accesses of another width must throw rather than be split or widened.
    EXPECT_THROW(bus::read32(addr::kGangData), BusFault);
    EXPECT_THROW(bus::write8(addr::kGangCmp, 1), BusFault);
}

TEST_F(FpgaControllerTest, StuckBitsHoldWhateverIsWritten) {
    // The offset is counted from the FPGA's base, not a bus address. The 0x0001 names the bits
    // held at 0, so 0xFFFF reads back as 0xFFFE.
    board.fpga.setStuckBits(addr::regIndex(2) - addr::kFpgaBase, 16, 0x0001, 0);
    bus::write16(addr::regIndex(2), 0xFFFF);
    EXPECT_EQ(bus::read16(addr::regIndex(2)), 0xFFFE);
    board.fpga.clearStuckBits();
    bus::write16(addr::regIndex(2), 0xFFFF);
    EXPECT_EQ(bus::read16(addr::regIndex(2)), 0xFFFF);
}

TEST_F(FpgaControllerTest, ExtensionSeesAccessesFirst) {
    struct Sm : FpgaExtension {
        uint32_t started = 0;
        bool write(FpgaController& f, uint32_t off, uint32_t v, unsigned) override {
            // Returning false hands the access on to the controller; returning true means it has
            // been dealt with. Only the start register is taken here.
            if (off != fpga::kSmControl) return false;
            started = v;
            // An extension can issue device cycles itself through the controller, and these reach
            // the sockets strobed at that moment.
            f.command(f.strobedDuts(), 0xFF);
            return true;
        }
    } sm;
    board.fpga.setExtension(&sm);
    bus::write32(addr::kFpgaBase + fpga::kSmControl, 0x100);
    // The extension is a local of this test while the board belongs to the fixture, so it must be
    // detached before it goes out of scope.
    board.fpga.setExtension(nullptr);
    EXPECT_EQ(sm.started, 0x100u);
    EXPECT_EQ(board.nand(3).commandsSeen(), std::vector<uint8_t>{0xFF});
}

// The gang port is decoded once for a run of data words: every change of what it depends
// on between two words must reach the next word.
TEST_F(FpgaControllerTest, ChangesBetweenDataWordsReachTheNextWord) {
    cmd(0x80);
    fullAddr(1);
    bus::write16(addr::kGangData, 0x1111);  // column 0 on every socket
    setActive(0xB);                         // DUT 2 off
    bus::write16(addr::kGangData, 0x2222);
    host.PinSet(8, 1, 0, 0);                // chip enable high: no socket
    bus::write16(addr::kGangData, 0x3333);
    host.PinSet(8, 0, 0, 0);
    setActive(0xF);
    bus::write16(addr::regIndex(1), 0x0044);  // per-socket data: DUT 1 takes its own word
    bus::write16(addr::regIndex(7), 0xFFFF);
    // The written 0x5555 appears nowhere in the result: DUT 1 takes 0x0044 and the others take 0
    // from their registers.
    bus::write16(addr::kGangData, 0x5555);
    bus::write16(addr::regIndex(7), 0);
    bus::write16(addr::kGangData, 0x6666);
    cmd(0x10);
    // A device's column moves only when it is strobed. DUT 2 missed 0x2222, so its later words
    // land one column earlier and its fourth word stays erased at 0xFFFF. No device saw 0x3333, so
    // it leaves no gap.
    const std::vector<uint16_t> want[4] = {{0x1111, 0x2222, 0, 0x6666},
                                           {0x1111, 0x2222, 0x0044, 0x6666},
                                           {0x1111, 0, 0x6666, 0xFFFF},
                                           {0x1111, 0x2222, 0, 0x6666}};
    for (int d = 0; d < 4; ++d) {
        const auto p = board.nand(d).page(0, 1);
        std::vector<uint16_t> got(p.begin(), p.begin() + 4);
        EXPECT_EQ(got, want[d]) << d;
    }
    // Reads: the compare mask and an empty socket between words.
    cmd(0x00);
    fullAddr(1);
    cmd(0x30);
    bus::write16(addr::kGangCmp, 0x1111);
    // Column 0 holds 0x1111 on the four sockets. Each gang read below moves on by one column.
    EXPECT_EQ(bus::read16(addr::kGangData), 0u);
    board.setSocketPresent(3, false);
    bus::write16(addr::kGangCmp, 0x2222);
    bus::write16(addr::kGangCmpMask, 0xFFFF);
    EXPECT_EQ(bus::read16(addr::kGangData), 0u);  // nothing compared
    bus::write16(addr::kGangCmpMask, 0x0000);
    bus::write16(addr::kGangCmp, 0x6666);
    EXPECT_EQ(bus::read16(addr::kGangData), 0xBu);  // column 2: only DUT 2 holds 0x6666; DUT 3 answers all ones
    EXPECT_EQ(board.fpga.reg16(16), 0xFFFF);
}

TEST_F(FpgaControllerTest, HostPowerStateSwitchesTheDevices) {
    host.PowerStateSet(0);
    EXPECT_FALSE(board.nand(0).powered());
    host.PowerStateSet(1);
    EXPECT_TRUE(board.nand(3).powered());
}

}  // namespace

// The bus's access runs must leave the board exactly as the loops of single accesses do,
// whether the controller takes a run at once or decodes it word by word.
namespace runs {

// The conditions under which a run may have to be decoded word by word: sockets taking their own
// data, words landing as commands, a missing or disabled socket, masked compare bits, and a
// compare register that does not keep what is written to it.
enum class Setup { Plain, PerSocketSelect, CommandLatch, EmptySocket, Mask, StuckCompare, TwoSockets };

// What one playing leaves behind, gathered so that two playings can be compared as a whole.
struct Outcome {
    std::vector<uint16_t> pages[4];
    uint16_t readBack[4];
    uint16_t compare;
    uint16_t flags;
    std::vector<uint8_t> bram;
    bool operator==(const Outcome& o) const {
        for (int d = 0; d < 4; ++d)
            if (pages[d] != o.pages[d] || readBack[d] != o.readBack[d]) return false;
        return compare == o.compare && flags == o.flags && bram == o.bram;
    }
};

// Programs page 1 of block 2 with `data`, reads it back compared with `expect`, writes
// `data` to block RAM; with `useRuns` through the runs, else word by word.
Outcome play(Setup s, bool eightBit, const std::vector<uint8_t>& data, const std::vector<uint8_t>& expect,
             bool useRuns) {
    SimHost host;
    Board board(eightBit ? NandGeometry::small8() : NandGeometry::small16());
    board.attach(host);
    host.PinSet(8, 0, 0, 0);
    // Bytes per element in the buffers: one on the 8-bit device, two on the 16-bit one. The bus
    // accesses are 16 bits wide in both cases.
    const unsigned size = eightBit ? 1 : 2;
    const uint32_t n = static_cast<uint32_t>(data.size() / size);
    auto latch = [](uint32_t bit, uint8_t v) {
        bus::set32(addr::regIndex(4), bit);
        bus::write16(addr::kGangData, v);
        bus::clr32(addr::regIndex(4), bit);
    };
    auto address = [&](uint32_t row) {
        for (uint8_t a : {uint8_t{0}, uint8_t{0}, uint8_t(row), uint8_t(row >> 8), uint8_t(row >> 16)})
            latch(kAle, a);
    };
    // Block 2, page 1 at four pages per block.
    const uint32_t row = 2 * 4 + 1;
    // The setups differ in when they take hold. Socket presence and the active mask are set before
    // the program command, so the sockets concerned miss the whole sequence; the select and the
    // latch come after the address and touch the data alone.
    if (s == Setup::EmptySocket) board.setSocketPresent(2, false);
    if (s == Setup::TwoSockets) bus::write16(addr::regIndex(6), static_cast<uint16_t>(0x5 << 12));
    latch(kCle, 0x80);
    address(row);
    if (s == Setup::PerSocketSelect) {
        // The sockets get 0, 0x10, 0x20 and 0x30, so their pages differ from each other and from
        // the data passed to the run.
        for (uint32_t i = 0; i < 4; ++i) bus::write16(addr::regIndex(i), static_cast<uint16_t>(0x10 * i));
        bus::write16(addr::regIndex(7), 0xFFFF);
    }
    if (s == Setup::CommandLatch) bus::set32(addr::regIndex(4), kCle);
    // With one element there is no head and the run is a single word; with 8 the run carries the
    // last 5.
    const uint32_t head = n > 3 ? 3 : 0;  // a few single words first: runs follow plain accesses
    for (uint32_t k = 0; k < head; ++k) bus::write16(addr::kGangData, element(data.data(), k, size));
    if (useRuns) {
        bus::writeElements16(addr::kGangData, data.data() + head * size, n - head, size);
    } else {
        for (uint32_t k = head; k < n; ++k) bus::write16(addr::kGangData, element(data.data(), k, size));
    }
    // Both registers must be back at 0 before the confirm command: with the select still on, the
    // sockets would take their own register values in its place.
    bus::write16(addr::regIndex(4), 0);
    bus::write16(addr::regIndex(7), 0);
    latch(kCle, 0x10);
    latch(kCle, 0x00);
    address(row);
    latch(kCle, 0x30);
    if (s == Setup::Mask) bus::write16(addr::kGangCmpMask, 0x00F0);
    // Set after programming, so it touches the compare alone. The compare register then loses bit
    // 0x0100 of each value written, and a run must compare with what the register holds, not with
    // the buffer.
    if (s == Setup::StuckCompare) board.fpga.setStuckBits(fpga::kGangCmp, 16, 0x0100, 0);
    Outcome o{};
    const uint32_t m = static_cast<uint32_t>(expect.size() / size);
    if (useRuns) {
        o.flags = bus::compareElements16(addr::kGangCmp, addr::kGangData, expect.data(), m, size);
    } else {
        for (uint32_t k = 0; k < m; ++k) {
            bus::write16(addr::kGangCmp, element(expect.data(), k, size));
            // A read tells just about its own word, so the bits are gathered: a socket that
            // differed once stays marked.
            o.flags = static_cast<uint16_t>(o.flags | bus::read16(addr::kGangData));
        }
    }
    board.fpga.clearStuckBits();
    // At most 2048 words, 8 KiB. The one-element case has 2 bytes of data, which makes 0 words,
    // and the block RAM is then not written.
    const uint32_t bramWords = static_cast<uint32_t>(data.size() / 4 < 2048 ? data.size() / 4 : 2048);
    if (useRuns) {
        bus::writeBlock32(addr::kFpgaBase + fpga::kBram, data.data(), bramWords);
    } else {
        for (uint32_t k = 0; k < bramWords; ++k)
            bus::write32(addr::kFpgaBase + fpga::kBram + 4 * k,
                         static_cast<uint32_t>(element(data.data(), 2 * k, 2)) << 16 | element(data.data(), 2 * k + 1, 2));
    }
    for (int d = 0; d < 4; ++d) {
        o.pages[d] = board.nand(d).page(2, 1);
        o.readBack[d] = board.fpga.reg16(16 + d);
    }
    o.compare = board.fpga.compareValue();
    const uint8_t* cells = board.fpga.cellData(fpga::kBram, 4 * bramWords);
    o.bram.assign(cells, cells + 4 * bramWords);
    return o;
}

}  // namespace runs

TEST(BusRuns, RunsLeaveTheBoardAsSingleAccessesDo) {
    using runs::Setup;
    struct Case {
        Setup setup;
        bool eightBit;
        uint32_t elements;  // beyond a page end reads all ones and writes are dropped
        // The changed element is in the expected data, not in what is programmed, so the sockets
        // that hold the data should differ from it alike.
        int flipAt;         // element of the expected data made to differ, or -1
    };
    // 1056 words or 2112 bytes fill a page. The case of 1200 runs 144 words past its end, and its
    // changed element, 1100, lies in that part.
    const Case cases[] = {
        {Setup::Plain, false, 1056, -1},   {Setup::Plain, false, 1056, 700},    {Setup::Plain, false, 1200, 1100},
        {Setup::Plain, true, 2112, 5},     {Setup::Plain, false, 1, -1},        {Setup::PerSocketSelect, false, 600, 4},
        {Setup::CommandLatch, false, 8, -1}, {Setup::EmptySocket, false, 1056, -1}, {Setup::Mask, false, 1056, 10},
        {Setup::StuckCompare, false, 1056, 3}, {Setup::TwoSockets, true, 900, 899},
    };
    for (const Case& c : cases) {
        const unsigned size = c.eightBit ? 1 : 2;
        std::vector<uint8_t> data(c.elements * size);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
        std::vector<uint8_t> expect = data;
        // The first byte of an element is its high one, so a 16-bit value changes by 0x1100 and an
        // 8-bit value by 0x11.
        if (c.flipAt >= 0) expect[static_cast<std::size_t>(c.flipAt) * size] ^= 0x11;
        // Each playing builds its own host and board, so nothing carries over from one to the
        // other.
        const runs::Outcome loops = runs::play(c.setup, c.eightBit, data, expect, false);
        const runs::Outcome fast = runs::play(c.setup, c.eightBit, data, expect, true);
        EXPECT_TRUE(fast == loops) << "setup " << static_cast<int>(c.setup) << ", " << c.elements << " elements";
        EXPECT_EQ(fast.flags, loops.flags);
        // Equality alone would also hold if both ways missed the difference. For a change within
        // the page of a plain setup, the four sockets must be flagged.
        if (c.setup == Setup::Plain && c.flipAt >= 0 && c.flipAt < 1056) {
            EXPECT_EQ(fast.flags, 0xFu);
        }
    }
}

// A read run of the single-socket port gives what the word-by-word reads give, leaves the
// read-back register and the device where they leave them.
TEST(BusRuns, SingleSocketReadRunsGiveWhatSingleReadsGive) {
    struct Case {
        const char* what;
        bool eightBit;
        uint32_t elements;  // past the page end reads all ones
        bool chipEnabled;
        bool present;
    };
    const Case cases[] = {{"a 16-bit page", false, 1056, true, true}, {"an 8-bit page", true, 2112, true, true},
                          {"past the page end", false, 1200, true, true}, {"chip enable high", false, 16, false, true},
                          {"an empty socket", false, 16, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const unsigned size = c.eightBit ? 1 : 2;
        auto play = [&](bool useRuns) {
            SimHost host;
            Board board(c.eightBit ? NandGeometry::small8() : NandGeometry::small16());
            board.attach(host);
            host.PinSet(8, 0, 0, 0);
            // Only DUT 2 gets known contents, put straight into its page without any bus cycles.
            std::vector<uint16_t> words(board.nand(2).geometry().pageWords());
            const uint16_t mask = board.nand(2).geometry().busMask();
            // The mask keeps the words within the device's bus width. Word 0 is 5 for either
            // width, which the last check relies on.
            for (std::size_t k = 0; k < words.size(); ++k) words[k] = static_cast<uint16_t>((k * 0x9E37 + 5) & mask);
            board.nand(2).loadPage(3, 1, words);
            board.setSocketPresent(2, c.present);
            auto latch = [](uint32_t bit, uint8_t v) {
                bus::set32(addr::regIndex(4), bit);
                bus::write16(addr::kGangData, v);
                bus::clr32(addr::regIndex(4), bit);
            };
            latch(kCle, 0x00);
            // Row 13 is block 3, page 1, the page loaded above.
            for (uint8_t a : {uint8_t{0}, uint8_t{0}, uint8_t{3 * 4 + 1}, uint8_t{0}, uint8_t{0}}) latch(kAle, a);
            latch(kCle, 0x30);
            bus::write16(addr::regIndex(6), 0xF200);  // read DUT 2
            // Raised only after the page has been addressed: the reads then find a device that is
            // ready but not enabled.
            if (!c.chipEnabled) host.PinSet(8, 1, 0, 0);
            // The filler makes a byte that a run failed to write stand out against the
            // word-by-word result.
            std::vector<uint8_t> out(c.elements * size, 0xAA);
            if (useRuns) {
                bus::readElements16(addr::kSingleSkt, out.data(), c.elements, size);
            } else {
                for (uint32_t k = 0; k < c.elements; ++k) setElement(out.data(), k, size, bus::read16(addr::kSingleSkt));
            }
            // Enabled again, the device answers the closing read with its next word, which shows
            // how far the reads moved its column.
            host.PinSet(8, 0, 0, 0);
            return std::make_tuple(out, board.fpga.reg16(16 + 2), bus::read16(addr::kSingleSkt));
        };
        const auto loops = play(false), fast = play(true);
        EXPECT_TRUE(std::get<0>(fast) == std::get<0>(loops));
        EXPECT_EQ(std::get<1>(fast), std::get<1>(loops));  // the read-back register
        EXPECT_EQ(std::get<2>(fast), std::get<2>(loops));  // the next word the device gives
        if (c.chipEnabled && c.present) {
            // The low byte comes last in an element, so word 0 shows its 5 at index 0 or 1. This
            // keeps the test from passing when both ways return the same wrong data.
            EXPECT_EQ(std::get<0>(fast)[size - 1], 5);  // the page's first word came through
        }
    }
}
