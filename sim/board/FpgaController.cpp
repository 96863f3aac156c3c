/*
 * Models the FPGA's register block as one big-endian byte array that the bus reads and writes, and
 * turns accesses to its data ports into NAND cycles on up to four sockets. A bus access is offered
 * to the extension first where it claims the cell, then handled as a port, then as plain cells.
 * Gang cycles run from a cached decoding, the plan, which is built on first use and dropped when
 * an input to it changes. Code that changes such an input must therefore go through touched() or
 * clear planValid_. The run and block methods shortcut the same paths and fall back to BusDevice
 * when their conditions fail.
 */
#include "sim/board/FpgaController.h"

#include <cstring>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/byteorder.h"
#include "sim/nand/NandDevice.h"

namespace sim {

namespace {
[[noreturn]] void widthFault(uint32_t off, unsigned width) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "FPGA port at offset 0x%X accessed with %u bits; ports are 16-bit", off, width);
    throw BusFault(buf);
}

// Group shift of a pin in the external-pin levels register (four bits, one per DUT).
int extPinShift(uint32_t pin) {
    // Pins 4 and 8 share one group. -1 means the pin has no group, so the chip enable then follows
    // the host's level alone.
    switch (pin) {
    case 225: return 0;
    case 226: return 4;
    case 227: return 8;
    case 228: return 12;
    case 4:
    case 8: return 16;
    case 26: return 20;
    default: return -1;
    }
}

// The enable-register bit that selects a level group.
uint16_t extPinEnableBit(int shift) {
    switch (shift) {
    case 0: return 0x8;
    case 4: return 0x10;
    case 8: return 0x20;
    case 12: return 0x40;
    case 16: return 0x4;
    case 20: return 0x8000;
    default: return 0;
    }
}
}  // namespace

// extCells_ has one bit per 4-byte cell, so each 64-bit word covers 256 bytes of the block.
FpgaController::FpgaController() : regs_(addr::kFpgaSize, 0), extCells_(addr::kFpgaSize / 4 / 64, 0) {
    bus().map(addr::kFpgaBase, addr::kFpgaSize, this);
    setVersion(0x0008);
    // All four sockets enabled after reset.
    setReg16(fpga::kRegSocket, 0xF000);
}

FpgaController::~FpgaController() { bus().unmap(this); }

// The pointer is kept but not owned, so the extension must outlive its use here. The claimed
// ranges are read once; a later change to them takes effect only when setExtension is called
// again. Null detaches and clears all claims.
void FpgaController::setExtension(FpgaExtension* e) {
    ext_ = e;
    std::fill(extCells_.begin(), extCells_.end(), 0);
    if (!e) return;
    for (const auto& r : e->claimedRanges()) {
        // An empty range has no last byte: the subtraction below would give the byte before it, or
        // wrap round at offset 0.
        if (r.second == 0 || r.first >= addr::kFpgaSize) continue;
        // The sum is taken in 64 bits so that a large size cannot wrap before it is clamped to the
        // block. Range (0x80, 0x10) gives last = 0x8F and marks cells 0x20 to 0x23; a partly
        // covered cell is claimed whole.
        const uint32_t last = std::min<uint64_t>(static_cast<uint64_t>(r.first) + r.second, addr::kFpgaSize) - 1;
        for (uint32_t c = r.first >> 2; c <= last >> 2; ++c) extCells_[c >> 6] |= uint64_t{1} << (c & 63);
    }
}

void FpgaController::setVersion(uint16_t version, uint8_t revision) {
    // Version 8 with revision 3 is stored as 0x03000008. This goes through setCell16, past the
    // check in write8 that makes the register read-only on the bus.
    setReg32(fpga::kRegVersion, static_cast<uint32_t>(revision) << 24 | version);
}

// The at() calls throw std::out_of_range for an offset outside the block; raw16 is the unchecked
// form for fixed offsets.
uint16_t FpgaController::cell16(uint32_t off) const { return static_cast<uint16_t>(regs_.at(off) << 8 | regs_.at(off + 1)); }

uint32_t FpgaController::cell32(uint32_t off) const {
    return static_cast<uint32_t>(cell16(off)) << 16 | cell16(off + 2);
}

void FpgaController::setCell16(uint32_t off, uint16_t v) {
    regs_.at(off) = static_cast<uint8_t>(v >> 8);
    regs_.at(off + 1) = static_cast<uint8_t>(v);
    touched(off, 2);
}

void FpgaController::setCells(uint32_t off, const uint8_t* src, uint32_t n) {
    // Comparing n with the space left, rather than off + n with the size, keeps the test right
    // when the sum would overflow 32 bits.
    if (off > regs_.size() || n > regs_.size() - off) throw BusFault("cell range outside the FPGA block");
    std::memcpy(regs_.data() + off, src, n);
    touched(off, n);
}

// The plan is dropped here, before the caller has written anything. The caller must finish writing
// through the pointer before the next gang cycle, or a plan rebuilt in between would hold the old
// decoding.
uint8_t* FpgaController::cellRun(uint32_t off, uint32_t n) {
    if (off > regs_.size() || n > regs_.size() - off || !stuck_.empty()) return nullptr;
    touched(off, n);
    return regs_.data() + off;
}

void FpgaController::setCell32(uint32_t off, uint32_t v) {
    setCell16(off, static_cast<uint16_t>(v >> 16));
    setCell16(off + 2, static_cast<uint16_t>(v));
}

// Splits mask and value into bytes, most significant first: width 16, mask 0x0180, value 0x0100
// makes bit 0 of the first byte stick at 1 and bit 7 of the second at 0. A second call on the same
// byte replaces its entry instead of merging with it.
void FpgaController::setStuckBits(uint32_t off, unsigned width, uint32_t mask, uint32_t value) {
    unsigned n = width / 8;
    for (unsigned i = 0; i < n; ++i) {
        unsigned shift = 8 * (n - 1 - i);
        uint8_t m = static_cast<uint8_t>(mask >> shift), v = static_cast<uint8_t>(value >> shift);
        if (!m) continue;
        // The value is cut to the mask so that the OR in storeByte cannot set a bit that is not
        // stuck.
        stuck_[off + i] = {m, static_cast<uint8_t>(v & m)};
        stuckLo_ = std::min(stuckLo_, off + i);
        stuckHi_ = std::max(stuckHi_, off + i);
    }
    // Storing each byte back over itself forces the stuck bits into the present contents at once,
    // and drops the plan if the cell matters to it.
    for (unsigned i = 0; i < n; ++i) storeByte(off + i, regs_.at(off + i));
}


void FpgaController::storeByte(uint32_t off, uint8_t v) {
    if (!stuck_.empty()) {
        auto it = stuck_.find(off);
        if (it != stuck_.end()) v = static_cast<uint8_t>((v & ~it->second.first) | it->second.second);
    }
    regs_.at(off) = v;
    touched(off, 1);
}

// --- pins and chip enables ---

void FpgaController::hostPinSet(uint32_t pin, uint32_t level) {
    hostPins_[pin] = level;
    // ceLevel_ mirrors the level of the CE pin so that the strobe path needs no map lookup;
    // setCePin reloads it when another pin takes the role.
    if (pin == cePin_) ceLevel_ = level;
    planValid_ = false;
}

void FpgaController::setCePin(uint32_t pin) {
    planValid_ = false;
    cePin_ = pin;
    ceShift_ = extPinShift(pin);
    ceLevel_ = hostPin(pin);
}

uint32_t FpgaController::hostPin(uint32_t pin) const {
    auto it = hostPins_.find(pin);
    return it == hostPins_.end() ? 1u : it->second;  // pins idle high
}

// Looks only at the chip enable, which is active low, and not at the enable bits in the socket
// register; gangDuts combines both. With CE pin 227 the group shift is 8, so DUT 2 follows level
// bit 10, provided enable bits 0x4000 and 0x20 are both set.
bool FpgaController::chipEnabled(int dut) const {
    if (legacyMode()) return (raw32(regOff(fpga::kRegControl)) & (1u << dut)) == 0;
    const int shift = ceShift_;
    const uint16_t en = raw16(regOff(fpga::kRegExtPinEnable));
    if (shift >= 0 && (en & 0x4000) && (en & extPinEnableBit(shift)))
        return (raw32(fpga::kExtPinLevels) & (1u << (shift + dut))) == 0;
    return ceLevel_ == 0;   // hostPin(cePin_), kept at hand: it is asked on every strobe
}

#define SIM_HOT inline __attribute__((always_inline))

// gangDuts is an inline function defined in this source file, so callers elsewhere need this
// ordinary function to reach it.
uint8_t FpgaController::strobedDuts() const { return gangDuts(); }

SIM_HOT uint8_t FpgaController::gangDuts() const {
    // Asked on every gang cycle: the four chip enables at once.
    const uint32_t active = static_cast<uint32_t>(regs_[regOff(fpga::kRegSocket)] >> 4);
    if (!active) return 0;
    if (legacyMode()) return static_cast<uint8_t>(active & ~raw32(regOff(fpga::kRegControl)) & 0xF);
    const int shift = ceShift_;
    const uint16_t en = raw16(regOff(fpga::kRegExtPinEnable));
    // The shift brings the CE pin's group down to bits 0-3, and inverting it turns low levels into
    // set bits. For pin 8, levels 0x000A0000 give 0xA, inverted 0x5: DUTs 0 and 2 are strobed if
    // the socket register enables them.
    if (shift >= 0 && (en & 0x4000) && (en & extPinEnableBit(shift)))
        return static_cast<uint8_t>(active & ~(raw32(fpga::kExtPinLevels) >> shift) & 0xF);
    return ceLevel_ == 0 ? static_cast<uint8_t>(active) : 0;
}

// --- cycles ---

void FpgaController::command(uint8_t mask, uint8_t cmd) {
    for (int i = 0; i < 4; ++i)
        if ((mask & (1u << i)) && sockets_[i]) sockets_[i]->command(cmd);
}

void FpgaController::address(uint8_t mask, const uint8_t perDut[4]) {
    for (int i = 0; i < 4; ++i)
        if ((mask & (1u << i)) && sockets_[i]) sockets_[i]->address(perDut[i]);
}

void FpgaController::dataWrite(uint8_t mask, const uint16_t perDut[4]) {
    for (int i = 0; i < 4; ++i)
        if ((mask & (1u << i)) && sockets_[i]) sockets_[i]->writeData(perDut[i]);
}

uint16_t FpgaController::dataRead(int dut) {
    // Masking with 3 keeps any index inside the four-entry array, so DUT 5 would address socket 1.
    NandDevice* d = sockets_[dut & 3];
    return d ? d->readData() : 0xFFFF;
}

void FpgaController::dataWriteRun(int dut, const uint16_t* values, uint32_t n) {
    if (NandDevice* d = sockets_[dut & 3]) d->writeDataRun(values, n);
}

void FpgaController::dataReadRun(int dut, uint16_t* out, uint32_t n) {
    NandDevice* d = sockets_[dut & 3];
    if (d) d->readDataRun(out, n);
    else std::fill_n(out, n, uint16_t{0xFFFF});
}

// Issues one write cycle to the sockets in mask, as a command, address or data according to the
// latch bits in the control register. When the per-socket select register holds exactly 0xFFFF,
// each socket takes its value from its own data register, index 0 to 3, and gangValue is ignored.
SIM_HOT void FpgaController::strobe(uint8_t mask, uint16_t gangValue) {
    const bool legacy = legacyMode();
    // In legacy mode, data drive without strobe: the pins take the value, no socket a cycle.
    if (legacy && (raw32(regOff(fpga::kRegLegacyPinA)) & 0x40)) return;
    const uint32_t ctrl = raw32(regOff(fpga::kRegControl));
    const bool perSocket = raw16(regOff(fpga::kRegPerSocketSelect)) == 0xFFFF;
    const uint32_t cle = legacy ? 0x10u : cleBit_, ale = legacy ? 0x20u : aleBit_;
    if (!perSocket && !(ctrl & (cle | ale))) {
        // The common case, a gang data cycle.
        for (int i = 0; i < 4; ++i)
            if ((mask & (1u << i)) && sockets_[i]) sockets_[i]->writeData(gangValue);
        return;
    }
    uint16_t values[4];
    for (int i = 0; i < 4; ++i) values[i] = perSocket ? raw16(regOff(static_cast<uint32_t>(i))) : gangValue;
    // Command latch wins when both latch bits are set. Command and address cycles carry only the
    // low byte of each value.
    if (ctrl & cle) {
        for (int i = 0; i < 4; ++i)
            if ((mask & (1u << i)) && sockets_[i]) sockets_[i]->command(static_cast<uint8_t>(values[i]));
    } else if (ctrl & ale) {
        uint8_t bytes[4];
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(values[i]);
        address(mask, bytes);
    } else {
        // Only per-socket data gets here, as gang data has already returned above.
        dataWrite(mask, values);
    }
}

// Decodes the registers into the list of strobed sockets and one flag, planData_, for the fast
// paths. Every condition read here must also clear planValid_ when it changes, through touched()
// for cells or in the setter for members; otherwise gang cycles keep using the old decoding.
void FpgaController::makePlan() const {
    planValid_ = true;
    planN_ = 0;
    const bool legacy = legacyMode();
    const bool drive = legacy && (raw32(regOff(fpga::kRegLegacyPinA)) & 0x40);
    const uint32_t ctrl = raw32(regOff(fpga::kRegControl));
    const bool perSocket = raw16(regOff(fpga::kRegPerSocketSelect)) == 0xFFFF;
    // This bit alters only what reads compare with, but one flag serves both directions, so writes
    // take the slower path through strobe too, with the same data cycles.
    const bool own = (raw16(regOff(fpga::kRegLegacyConfig)) & 0x8) != 0;
    const uint32_t latches = legacy ? 0x30u : (aleBit_ | cleBit_);
    const uint8_t mask = gangDuts();
    bool present = true;
    for (int i = 0; i < 4; ++i) {
        if (!(mask & (1u << i))) continue;
        // A strobed but empty socket puts a null in the list. That clears planData_, and the fast
        // paths touch planSock_ only when it is set.
        if (!sockets_[i]) present = false;
        planSock_[planN_] = sockets_[i];
        planIdx_[planN_++] = static_cast<uint8_t>(i);
    }
    // Reads need the same conditions, with the compare against the compare port.
    planData_ = !drive && !perSocket && !(ctrl & latches) && !own && present;
}

SIM_HOT void FpgaController::gangWrite(uint16_t v) {
    if (!planValid_) makePlan();
    if (planData_) {
        // With no DUT strobed the list is empty and planData_ can still be true: a write then does
        // nothing and a read returns 0.
        for (unsigned k = 0; k < planN_; ++k) planSock_[k]->writeData(v);
        return;
    }
    strobe(gangDuts(), v);
}

// Reads each strobed socket, keeps its word in its read-back register, and returns one bit per DUT
// that differs from the compare value. A set bit in the mask port is ignored: mask 0xFF00, compare
// 0x00A5 and DUT 2 reading 0xFFA4 differ in bit 0, so the result is 0x4.
SIM_HOT uint16_t FpgaController::gangRead() {
    if (!planValid_) makePlan();
    if (planData_) {
        const uint16_t care = static_cast<uint16_t>(~raw16(fpga::kGangCmpMask));
        const uint16_t cmp = raw16(fpga::kGangCmp);
        uint16_t seen[4];
        for (unsigned k = 0; k < planN_; ++k) seen[k] = planSock_[k]->readData();
        uint8_t* cells = regs_.data();
        uint16_t flags = 0;
        for (unsigned k = 0; k < planN_; ++k) {
            const uint32_t rb = regOff(fpga::kRegReadBack0 + planIdx_[k]);
            cells[rb] = static_cast<uint8_t>(seen[k] >> 8);
            cells[rb + 1] = static_cast<uint8_t>(seen[k]);
            if ((seen[k] ^ cmp) & care) flags = static_cast<uint16_t>(flags | (1u << planIdx_[k]));
        }
        return flags;
    }
    return gangReadSlow();
}

namespace {
// Elements [from, from + m) of a run (see bus::writeElements16) as values.
void elements(const uint8_t* data, uint32_t from, uint32_t m, unsigned size, uint16_t* out) {
    // One-byte elements get a zero upper byte: 0xA5 becomes 0x00A5. In a compare, a socket reading
    // 0xFFA5 is then flagged unless the mask port covers the upper byte.
    if (size == 2) {
        be::words(data + 2 * std::size_t{from}, out, m);
        return;
    }
    for (uint32_t i = 0; i < m; ++i) out[i] = data[from + i];
}
}  // namespace

// Runs on the gang port in plain data mode go to each strobed socket as one run; the
// decoding cannot change inside a run, as no run writes a cell it depends on.
void FpgaController::writeElements16(uint32_t port, const uint8_t* data, uint32_t n, unsigned size) {
    const uint32_t off = port - addr::kFpgaBase;
    if (off != fpga::kGangData || extTakes(off)) return BusDevice::writeElements16(port, data, n, size);
    if (!planValid_) makePlan();
    if (!planData_) return BusDevice::writeElements16(port, data, n, size);
    uint16_t chunk[512];
    for (uint32_t done = 0; done < n;) {
        const uint32_t m = std::min<uint32_t>(n - done, 512);
        elements(data, done, m, size, chunk);
        // Each socket takes the whole chunk before the next socket starts; the order of words
        // within a socket stays that of single writes.
        for (unsigned k = 0; k < planN_; ++k) planSock_[k]->writeDataRun(chunk, m);
        done += m;
    }
}

// Stands for n pairs of a write to the compare port and a read of the gang port, and returns the
// OR of their mismatch flags. A run of zero elements returns 0 and leaves the registers as they
// were.
uint16_t FpgaController::compareElements16(uint32_t cmpPort, uint32_t readPort, const uint8_t* data, uint32_t n,
                                           unsigned size) {
    const uint32_t cmp = cmpPort - addr::kFpgaBase, rd = readPort - addr::kFpgaBase;
    if (cmp != fpga::kGangCmp || rd != fpga::kGangData || !stuck_.empty() || extTakes(cmp) || extTakes(rd))
        return BusDevice::compareElements16(cmpPort, readPort, data, n, size);
    if (!planValid_) makePlan();
    if (!planData_) return BusDevice::compareElements16(cmpPort, readPort, data, n, size);
    const uint16_t care = static_cast<uint16_t>(~raw16(fpga::kGangCmpMask));
    uint16_t expected[512], seen[512];
    uint16_t flags = 0;
    for (uint32_t done = 0; done < n;) {
        const uint32_t m = std::min<uint32_t>(n - done, 512);
        elements(data, done, m, size, expected);
        for (unsigned k = 0; k < planN_; ++k) {
            planSock_[k]->readDataRun(seen, m);
            uint16_t diff = 0;
            for (uint32_t i = 0; i < m; ++i) diff = static_cast<uint16_t>(diff | ((seen[i] ^ expected[i]) & care));
            if (diff) flags = static_cast<uint16_t>(flags | (1u << planIdx_[k]));
            // Only the last word is visible after a run, so the read-back and compare cells are
            // set once. With n = 1300 the chunks are 512, 512 and 276, and only the third stores
            // them.
            if (done + m == n) rawSet16(regOff(fpga::kRegReadBack0 + planIdx_[k]), seen[m - 1]);
        }
        if (done + m == n) rawSet16(fpga::kGangCmp, expected[m - 1]);
        done += m;
    }
    return flags;
}

void FpgaController::writeBlock32(uint32_t addr, const uint8_t* data, uint32_t words) {
    const uint32_t off = addr - addr::kFpgaBase;
    // An address below the block wraps to a large offset and fails the size test, and 4ull keeps
    // the byte count from overflowing. Starting at kBram or above also means that no cell the plan
    // depends on is written, so touched() is not called.
    bool plain = off >= fpga::kBram && off <= regs_.size() && 4ull * words <= regs_.size() - off && stuck_.empty();
    // Any cell the extension may take near the range: the word-by-word path decides.
    for (uint32_t g = off >> 8; plain && ext_ && g <= (off + 4 * words - 1) >> 8; ++g) plain = extCells_[g] == 0;
    if (!plain) return BusDevice::writeBlock32(addr, data, words);
    // Block RAM holds the bytes as they stand: big-endian words are their bytes.
    std::memcpy(regs_.data() + off, data, 4ull * words);
}

// Runs on the single-socket port read the selected socket's data as one run: a read
// changes nothing the port's decoding depends on. The read-back register keeps the last word.
void FpgaController::readElements16(uint32_t port, uint8_t* out, uint32_t n, unsigned size) {
    const uint32_t off = port - addr::kFpgaBase;
    if (off != fpga::kSingleSkt || extTakes(off) || !stuck_.empty()) return BusDevice::readElements16(port, out, n, size);
    // The two low bits of the register's first byte select the socket, while its high nibble holds
    // the gang enables: 0x5200 selects socket 2 here and enables DUTs 0 and 2 for gang cycles.
    const int dut = (reg16(fpga::kRegSocket) >> 8) & 3;
    // A disabled socket gets no read cycle and its read-back register stays unchanged, as in
    // portRead.
    if (!chipEnabled(dut)) {
        for (uint32_t k = 0; k < n; ++k) setElement(out, k, size, 0xFFFF);
        return;
    }
    uint16_t chunk[512];
    for (uint32_t done = 0; done < n;) {
        const uint32_t m = std::min<uint32_t>(n - done, 512);
        dataReadRun(dut, chunk, m);
        if (size == 2) be::setWords(out + 2 * std::size_t{done}, chunk, m);
        else
            for (uint32_t i = 0; i < m; ++i) out[done + i] = static_cast<uint8_t>(chunk[i]);
        done += m;
        if (done == n) setReg16(fpga::kRegReadBack0 + static_cast<uint32_t>(dut), chunk[m - 1]);
    }
}

// Handles the reads the plan rules out: legacy drive mode, own-data compare, per-socket select,
// active latch bits or an empty strobed socket. In legacy drive mode no socket sees a cycle and
// the read-back registers keep their values.
uint16_t FpgaController::gangReadSlow() {
    if (legacyMode() && (raw32(regOff(fpga::kRegLegacyPinA)) & 0x40)) return 0xFFFF;
    const uint8_t mask = gangDuts();
    // Legacy configuration bit 0x8: each socket compares with its own socket data.
    const bool own = (raw16(regOff(fpga::kRegLegacyConfig)) & 0x8) != 0;
    const uint16_t care = static_cast<uint16_t>(~raw16(fpga::kGangCmpMask));
    const uint16_t cmp = raw16(fpga::kGangCmp);
    uint16_t seen[4];
    // Entries of seen for unstrobed DUTs stay unset; the loop below skips them by the same mask.
    // An empty socket reads as all ones and is still compared, so it can raise its flag.
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << i)) seen[i] = sockets_[i] ? sockets_[i]->readData() : 0xFFFF;
    uint16_t flags = 0;
    uint8_t* cells = regs_.data();
    for (int i = 0; i < 4; ++i) {
        if (!(mask & (1u << i))) continue;
        const uint32_t rb = regOff(fpga::kRegReadBack0 + static_cast<uint32_t>(i));
        cells[rb] = static_cast<uint8_t>(seen[i] >> 8);
        cells[rb + 1] = static_cast<uint8_t>(seen[i]);
        const uint16_t expected = own ? static_cast<uint16_t>(cells[4 * i + addr::kRegIndexBase] << 8 |
                                                              cells[4 * i + addr::kRegIndexBase + 1])
                                      : cmp;
        if ((seen[i] ^ expected) & care) flags = static_cast<uint16_t>(flags | (1u << i));
    }
    return flags;
}

void FpgaController::portWrite(uint32_t off, uint16_t v) {
    switch (off) {
    case fpga::kGangData:
        gangWrite(v);
        break;
    case fpga::kSingleSkt: {
        int dut = (reg16(fpga::kRegSocket) >> 8) & 3;
        // A zero mask makes strobe issue no cycle when the selected socket's chip enable is high.
        strobe(chipEnabled(dut) ? static_cast<uint8_t>(1u << dut) : 0, v);
        break;
    }
    default:  // compare and compare-mask ports hold their value
        if (stuck_.empty()) {
            rawSet16(off, v);
        } else {
            storeByte(off, static_cast<uint8_t>(v >> 8));
            storeByte(off + 1, static_cast<uint8_t>(v));
        }
        break;
    }
}

uint16_t FpgaController::portRead(uint32_t off) {
    switch (off) {
    case fpga::kGangData:
        return gangRead();
    case fpga::kSingleSkt: {
        int dut = (reg16(fpga::kRegSocket) >> 8) & 3;
        if (!chipEnabled(dut)) return 0xFFFF;
        uint16_t v = dataRead(dut);
        setReg16(fpga::kRegReadBack0 + static_cast<uint32_t>(dut), v);
        return v;
    }
    default:
        return cell16(off);
    }
}

// --- bus ---

uint8_t FpgaController::read8(uint32_t a) {
    uint32_t off = a - addr::kFpgaBase;
    uint32_t v = 0;
    // An extension that returns false declines the access, which then goes on to the normal
    // decoding.
    if (extTakes(off) && ext_->read(*this, off, 8, v)) return static_cast<uint8_t>(v);
    if (isPort(off)) widthFault(off, 8);
    return regs_.at(off);
}

void FpgaController::write8(uint32_t a, uint8_t v) {
    uint32_t off = a - addr::kFpgaBase;
    if (extTakes(off) && ext_->write(*this, off, v, 8)) return;
    if (isPort(off)) widthFault(off, 8);
    if (off >= addr::regIndex(fpga::kRegVersion) - addr::kFpgaBase &&
        off < addr::regIndex(fpga::kRegVersion) - addr::kFpgaBase + 4)
        return;  // the version register is read-only
    storeByte(off, v);
}

uint16_t FpgaController::read16(uint32_t a) {
    uint32_t off = a - addr::kFpgaBase;
    if (off == fpga::kGangData && !extTakes(off)) return gangRead();
    uint32_t v = 0;
    if (extTakes(off) && ext_->read(*this, off, 16, v)) return static_cast<uint16_t>(v);
    if (isPort(off)) {
        // Each port occupies four bytes but is accessed only at its first one, so a 16-bit access
        // at any other offset in the port range faults too.
        if (off & 3) widthFault(off, 16);
        return portRead(off);
    }
    return cell16(off);
}

void FpgaController::write16(uint32_t a, uint16_t v) {
    uint32_t off = a - addr::kFpgaBase;
    // The unsigned difference wraps to a large number for offsets below the gang port, so one
    // comparison checks both ends of the range.
    if (off - fpga::kGangData < 8 && !extTakes(off)) {
        // Gang data and compare ports: every data word passes here.
        if (off == fpga::kGangData) gangWrite(v);
        else if (off == fpga::kGangCmp && stuck_.empty()) rawSet16(off, v);
        else portWrite(off, v);
        return;
    }
    constexpr uint32_t kVersionOff = addr::kRegIndexBase + 4 * fpga::kRegVersion;
    // Both bytes are tested because an odd offset can straddle two cells: 0x103 touches cells 0x40
    // and 0x41, which may differ in who claims them.
    if (stuck_.empty() && off + 1 < regs_.size() && !isPort(off) && !isPort(off + 1) &&
        (off + 2 <= kVersionOff || off >= kVersionOff + 4) && !extTakes(off) && !extTakes(off + 1)) {
        // A plain register: what the two byte writes would do.
        rawSet16(off, v);
        touched(off, 2);
        return;
    }
    if (extTakes(off) && ext_->write(*this, off, v, 16)) return;
    if (isPort(off)) {
        if (off & 3) widthFault(off, 16);
        portWrite(off, v);
        return;
    }
    // Reached for stuck bits, the version register, the end of the block or a declined claim.
    // write8 decides for each byte, so a write that overlaps the version register loses only the
    // bytes inside it, and an extension that declined 16 bits is asked again with 8.
    write8(a, static_cast<uint8_t>(v >> 8));
    write8(a + 1, static_cast<uint8_t>(v));
}

uint32_t FpgaController::read32(uint32_t a) {
    uint32_t off = a - addr::kFpgaBase;
    uint32_t v = 0;
    if (extTakes(off) && ext_->read(*this, off, 32, v)) return v;
    if (isPort(off)) widthFault(off, 32);
    // The reads below use a plain pointer, so the bounds are checked here instead of by at().
    if (off + 3 >= regs_.size()) throw BusFault("FPGA access past the block");
    const uint8_t* p = regs_.data() + off;
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void FpgaController::write32(uint32_t a, uint32_t v) {
    uint32_t off = a - addr::kFpgaBase;
    if (off >= fpga::kBram && off + 3 < regs_.size() && stuck_.empty() && !extTakes(off)) {
        // Block RAM: no port, no read-only cell, nothing the gang port depends on.
        uint8_t* p = regs_.data() + off;
        p[0] = static_cast<uint8_t>(v >> 24);
        p[1] = static_cast<uint8_t>(v >> 16);
        p[2] = static_cast<uint8_t>(v >> 8);
        p[3] = static_cast<uint8_t>(v);
        return;
    }
    if (extTakes(off) && ext_->write(*this, off, v, 32)) return;
    if (isPort(off)) widthFault(off, 32);
    constexpr uint32_t kVersionOff = addr::kRegIndexBase + 4 * fpga::kRegVersion;
    // The range from stuckLo_ to stuckHi_ replaces a map lookup. With the only stuck byte at
    // 0x410, a write at 0x40C ends at 0x40F and stays plain, while one at 0x410 goes through the
    // halves. Bytes between two stuck ones also take that path, with the same result.
    bool plain = (off + 4 <= kVersionOff || off >= kVersionOff + 4) && off + 3 < regs_.size() &&
                 (stuck_.empty() || off + 3 < stuckLo_ || off > stuckHi_);
    if (plain) {
        touched(off, 4);
        uint8_t* p = regs_.data() + off;
        p[0] = static_cast<uint8_t>(v >> 24);
        p[1] = static_cast<uint8_t>(v >> 16);
        p[2] = static_cast<uint8_t>(v >> 8);
        p[3] = static_cast<uint8_t>(v);
        return;
    }
    // The upper half goes to the lower address, and each half is decoded afresh by write16,
    // including another offer to the extension where it claims the cell.
    write16(a, static_cast<uint16_t>(v >> 16));
    write16(a + 2, static_cast<uint16_t>(v));
}

}  // namespace sim
