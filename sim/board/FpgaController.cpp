#include "sim/board/FpgaController.h"

#include <algorithm>
#include <cstdio>
#include <string>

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

FpgaController::FpgaController() : regs_(addr::kFpgaSize, 0) {
    bus().map(addr::kFpgaBase, addr::kFpgaSize, this);
    setVersion(0x0008);
    // All four sockets enabled after reset.
    setReg16(fpga::kRegSocket, 0xF000);
}

FpgaController::~FpgaController() { bus().unmap(this); }

void FpgaController::setVersion(uint16_t version, uint8_t revision) {
    setReg32(fpga::kRegVersion, static_cast<uint32_t>(revision) << 24 | version);
}

uint16_t FpgaController::cell16(uint32_t off) const { return static_cast<uint16_t>(regs_.at(off) << 8 | regs_.at(off + 1)); }

uint32_t FpgaController::cell32(uint32_t off) const {
    return static_cast<uint32_t>(cell16(off)) << 16 | cell16(off + 2);
}

void FpgaController::setCell16(uint32_t off, uint16_t v) {
    regs_.at(off) = static_cast<uint8_t>(v >> 8);
    regs_.at(off + 1) = static_cast<uint8_t>(v);
}

void FpgaController::setCell32(uint32_t off, uint32_t v) {
    setCell16(off, static_cast<uint16_t>(v >> 16));
    setCell16(off + 2, static_cast<uint16_t>(v));
}

void FpgaController::setStuckBits(uint32_t off, unsigned width, uint32_t mask, uint32_t value) {
    unsigned n = width / 8;
    for (unsigned i = 0; i < n; ++i) {
        unsigned shift = 8 * (n - 1 - i);
        uint8_t m = static_cast<uint8_t>(mask >> shift), v = static_cast<uint8_t>(value >> shift);
        if (!m) continue;
        stuck_[off + i] = {m, static_cast<uint8_t>(v & m)};
        stuckLo_ = std::min(stuckLo_, off + i);
        stuckHi_ = std::max(stuckHi_, off + i);
    }
    for (unsigned i = 0; i < n; ++i) storeByte(off + i, regs_.at(off + i));
}


void FpgaController::storeByte(uint32_t off, uint8_t v) {
    if (!stuck_.empty()) {
        auto it = stuck_.find(off);
        if (it != stuck_.end()) v = static_cast<uint8_t>((v & ~it->second.first) | it->second.second);
    }
    regs_.at(off) = v;
}

// --- pins and chip enables ---

void FpgaController::hostPinSet(uint32_t pin, uint32_t level) {
    hostPins_[pin] = level;
    if (pin == cePin_) ceLevel_ = level;
}

void FpgaController::setCePin(uint32_t pin) {
    cePin_ = pin;
    ceLevel_ = hostPin(pin);
}

uint32_t FpgaController::hostPin(uint32_t pin) const {
    auto it = hostPins_.find(pin);
    return it == hostPins_.end() ? 1u : it->second;  // pins idle high
}

bool FpgaController::chipEnabled(int dut) const {
    if (legacyMode()) return (reg32(fpga::kRegControl) & (1u << dut)) == 0;
    int shift = extPinShift(cePin_);
    uint16_t en = reg16(fpga::kRegExtPinEnable);
    if (shift >= 0 && (en & 0x4000) && (en & extPinEnableBit(shift)))
        return (cell32(fpga::kExtPinLevels) & (1u << (shift + dut))) == 0;
    return ceLevel_ == 0;   // hostPin(cePin_), kept at hand: it is asked on every strobe
}

uint8_t FpgaController::strobedDuts() const {
    uint8_t mask = 0;
    uint16_t active = activeDutMask();
    if (!active) return 0;
    for (int i = 0; i < 4; ++i)
        if ((active & (1u << i)) && chipEnabled(i)) mask = static_cast<uint8_t>(mask | (1u << i));
    return mask;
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
    NandDevice* d = sockets_[dut & 3];
    return d ? d->readData() : 0xFFFF;
}

void FpgaController::strobe(uint8_t mask, uint16_t gangValue) {
    // In legacy mode, data drive without strobe: the pins take the value, no socket a cycle.
    if (legacyMode() && (reg32(fpga::kRegLegacyPinA) & 0x40)) return;
    uint16_t values[4];
    bool perSocket = reg16(fpga::kRegPerSocketSelect) == 0xFFFF;
    for (int i = 0; i < 4; ++i) values[i] = perSocket ? reg16(static_cast<uint32_t>(i)) : gangValue;
    uint32_t ctrl = reg32(fpga::kRegControl);
    if (ctrl & cleBit()) {
        for (int i = 0; i < 4; ++i)
            if ((mask & (1u << i)) && sockets_[i]) sockets_[i]->command(static_cast<uint8_t>(values[i]));
    } else if (ctrl & aleBit()) {
        uint8_t bytes[4];
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(values[i]);
        address(mask, bytes);
    } else {
        dataWrite(mask, values);
    }
}

void FpgaController::portWrite(uint32_t off, uint16_t v) {
    switch (off) {
    case fpga::kGangData:
        strobe(strobedDuts(), v);
        break;
    case fpga::kSingleSkt: {
        int dut = (reg16(fpga::kRegSocket) >> 8) & 3;
        strobe(chipEnabled(dut) ? static_cast<uint8_t>(1u << dut) : 0, v);
        break;
    }
    default:  // compare and compare-mask ports hold their value
        storeByte(off, static_cast<uint8_t>(v >> 8));
        storeByte(off + 1, static_cast<uint8_t>(v));
        break;
    }
}

uint16_t FpgaController::portRead(uint32_t off) {
    switch (off) {
    case fpga::kGangData: {
        if (legacyMode() && (reg32(fpga::kRegLegacyPinA) & 0x40)) return 0xFFFF;
        uint8_t mask = strobedDuts();
        // Legacy configuration bit 0x8: each socket compares with its own socket data.
        bool own = (reg16(fpga::kRegLegacyConfig) & 0x8) != 0;
        uint16_t cmpMask = compareMask();
        uint16_t flags = 0;
        for (int i = 0; i < 4; ++i) {
            if (!(mask & (1u << i))) continue;
            uint16_t v = dataRead(i);
            setReg16(fpga::kRegReadBack0 + static_cast<uint32_t>(i), v);
            uint16_t expected = own ? reg16(static_cast<uint32_t>(i)) : compareValue();
            if ((v ^ expected) & static_cast<uint16_t>(~cmpMask)) flags = static_cast<uint16_t>(flags | (1u << i));
        }
        return flags;
    }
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
    if (ext_ && ext_->read(*this, off, 8, v)) return static_cast<uint8_t>(v);
    if (isPort(off)) widthFault(off, 8);
    return regs_.at(off);
}

void FpgaController::write8(uint32_t a, uint8_t v) {
    uint32_t off = a - addr::kFpgaBase;
    if (ext_ && ext_->write(*this, off, v, 8)) return;
    if (isPort(off)) widthFault(off, 8);
    if (off >= addr::regIndex(fpga::kRegVersion) - addr::kFpgaBase &&
        off < addr::regIndex(fpga::kRegVersion) - addr::kFpgaBase + 4)
        return;  // the version register is read-only
    storeByte(off, v);
}

uint16_t FpgaController::read16(uint32_t a) {
    uint32_t off = a - addr::kFpgaBase;
    uint32_t v = 0;
    if (ext_ && ext_->read(*this, off, 16, v)) return static_cast<uint16_t>(v);
    if (isPort(off)) {
        if (off & 3) widthFault(off, 16);
        return portRead(off);
    }
    return cell16(off);
}

void FpgaController::write16(uint32_t a, uint16_t v) {
    uint32_t off = a - addr::kFpgaBase;
    if (ext_ && ext_->write(*this, off, v, 16)) return;
    if (isPort(off)) {
        if (off & 3) widthFault(off, 16);
        portWrite(off, v);
        return;
    }
    write8(a, static_cast<uint8_t>(v >> 8));
    write8(a + 1, static_cast<uint8_t>(v));
}

uint32_t FpgaController::read32(uint32_t a) {
    uint32_t off = a - addr::kFpgaBase;
    uint32_t v = 0;
    if (ext_ && ext_->read(*this, off, 32, v)) return v;
    if (isPort(off)) widthFault(off, 32);
    if (off + 3 >= regs_.size()) throw BusFault("FPGA access past the block");
    const uint8_t* p = regs_.data() + off;
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void FpgaController::write32(uint32_t a, uint32_t v) {
    uint32_t off = a - addr::kFpgaBase;
    if (ext_ && ext_->write(*this, off, v, 32)) return;
    if (isPort(off)) widthFault(off, 32);
    constexpr uint32_t kVersionOff = addr::kRegIndexBase + 4 * fpga::kRegVersion;
    bool plain = (off + 4 <= kVersionOff || off >= kVersionOff + 4) && off + 3 < regs_.size() &&
                 (stuck_.empty() || off + 3 < stuckLo_ || off > stuckHi_);
    if (plain) {
        uint8_t* p = regs_.data() + off;
        p[0] = static_cast<uint8_t>(v >> 24);
        p[1] = static_cast<uint8_t>(v >> 16);
        p[2] = static_cast<uint8_t>(v >> 8);
        p[3] = static_cast<uint8_t>(v);
        return;
    }
    write16(a, static_cast<uint16_t>(v >> 16));
    write16(a + 2, static_cast<uint16_t>(v));
}

}  // namespace sim
