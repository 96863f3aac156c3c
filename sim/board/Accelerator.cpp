#include "sim/board/Accelerator.h"

#include "sim/host/SimHost.h"

namespace sim {

namespace {
// Value of `width` bits at `off` within the 32-bit register at `reg`.
uint32_t narrow(uint32_t reg, uint32_t off, unsigned width) {
    const unsigned bytes = width / 8;
    const unsigned shift = 8 * (4 - bytes - (off & 3));
    return width == 32 ? reg : (reg >> shift) & ((1u << width) - 1);
}

uint32_t merge(uint32_t reg, uint32_t off, uint32_t value, unsigned width) {
    if (width == 32) return value;
    const unsigned shift = 8 * (4 - width / 8 - (off & 3));
    const uint32_t m = ((1u << width) - 1) << shift;
    return (reg & ~m) | ((value << shift) & m);
}
}  // namespace

Accelerator::Accelerator(FpgaController& fpga) : fpga_(fpga), stream_(*this), sm_(*this, *this, &stream_) {
    fpga_.setExtension(this);
}

Accelerator::~Accelerator() {
    detach();
    fpga_.setExtension(nullptr);
}

void Accelerator::attach(SimHost& host) {
    detach();
    host_ = &host;
    stream_.setReader([h = &host](uint64_t pos, uint8_t* out, uint32_t n) { return h->streamRead(pos, out, n); });
    host.setStreamListener([this](uint64_t pos) { stream_.streamMoved(pos); });
}

void Accelerator::detach() {
    if (!host_) return;
    host_->setStreamListener(nullptr);
    stream_.setReader(nullptr);
    host_ = nullptr;
}

uint8_t Accelerator::cell8(uint32_t off) const {
    return static_cast<uint8_t>(fpga_.cell16(off & ~1u) >> ((off & 1) ? 0 : 8));
}
uint32_t Accelerator::cell32(uint32_t off) const { return fpga_.cell32(off); }

void Accelerator::setRamByte(uint32_t off, uint8_t v) {
    const uint32_t at = (PageStateMachine::kHlBram + off) & ~1u;
    const uint16_t old = fpga_.cell16(at);
    fpga_.setCell16(at, (off & 1) ? static_cast<uint16_t>((old & 0xFF00) | v) : static_cast<uint16_t>((old & 0x00FF) | v << 8));
}

uint8_t Accelerator::enabledDuts() { return fpga_.strobedDuts(); }
void Accelerator::command(unsigned dut, uint8_t cmd) { fpga_.command(static_cast<uint8_t>(1u << dut), cmd); }
void Accelerator::address(unsigned dut, uint8_t byte) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    bytes[dut & 3] = byte;
    fpga_.address(static_cast<uint8_t>(1u << dut), bytes);
}
void Accelerator::writeData(unsigned dut, uint16_t value) {
    uint16_t values[4] = {0, 0, 0, 0};
    values[dut & 3] = value;
    fpga_.dataWrite(static_cast<uint8_t>(1u << dut), values);
}
uint16_t Accelerator::readData(unsigned dut) { return fpga_.dataRead(static_cast<int>(dut)); }
void Accelerator::writeRun(unsigned dut, const uint16_t* values, uint32_t n) {
    fpga_.dataWriteRun(static_cast<int>(dut), values, n);
}
void Accelerator::readRun(unsigned dut, uint16_t* out, uint32_t n) { fpga_.dataReadRun(static_cast<int>(dut), out, n); }

std::vector<std::pair<uint32_t, uint32_t>> Accelerator::claimedRanges() const {
    // The state machine's control and result registers, the mass-storage registers and
    // the page-RAM window; the rest of the block is the controller's.
    std::vector<std::pair<uint32_t, uint32_t>> r = {
        {PageStateMachine::kControl, 4}, {PageStateMachine::kCompQ, 4}, {PageStateMachine::kBitErrors, 4},
        {StreamEngine::kBramAddr - addr::kFpgaBase, 4}, {StreamEngine::kWindow - addr::kFpgaBase, StreamEngine::kRamSize}};
    for (uint32_t a : StreamEngine::kRegs) r.emplace_back(a - addr::kFpgaBase, 4);
    return r;
}

bool Accelerator::read(FpgaController&, uint32_t off, unsigned width, uint32_t& value) {
    const uint32_t reg = off & ~3u;
    switch (reg) {
    case PageStateMachine::kControl:
        // Only a whole-register read is a poll of the machine.
        value = narrow(sm_.readControl(width == 32 && off == reg), off, width);
        return true;
    case PageStateMachine::kCompQ: value = narrow(sm_.compareResult(), off, width); return true;
    case PageStateMachine::kBitErrors: value = narrow(sm_.bitErrors(), off, width); return true;
    default: break;
    }
    const uint32_t a = addr::kFpgaBase + off;
    if (!stream_.claims(a)) return false;
    if (width == 8) value = stream_.read8(a);
    else if (width == 32 && off == reg) value = stream_.read32(a);
    else {
        value = 0;
        for (unsigned i = 0; i < width / 8; ++i) value = value << 8 | stream_.read8(a + i);
    }
    return true;
}

bool Accelerator::write(FpgaController&, uint32_t off, uint32_t value, unsigned width) {
    const uint32_t reg = off & ~3u;
    switch (reg) {
    case PageStateMachine::kControl:
        sm_.writeControl(merge(sm_.readControl(false), off, value, width));
        return true;
    case PageStateMachine::kCompQ:
    case PageStateMachine::kBitErrors: return true;  // results: read only
    default: break;
    }
    const uint32_t a = addr::kFpgaBase + off;
    if (!stream_.claims(a)) return false;
    if (width == 32 && off == reg) stream_.write32(a, value);
    else
        for (unsigned i = 0; i < width / 8; ++i)
            stream_.write8(a + i, static_cast<uint8_t>(value >> (8 * (width / 8 - 1 - i))));
    return true;
}

}  // namespace sim
