/*
 * Answers the simulated bus for the internal memory map: chip-select registers and the timer
 * counter come from members, other 16- and 32-bit accesses go on to BusDevice. The latest instance
 * built becomes the current one, which the free mpc850 functions reach to mask and restore
 * interrupts. Without an instance, disabling answers 0 and restoring does nothing.
 */
#include "sim/board/Mpc850Model.h"

#include "platform/mpc850.h"
#include "sim/board/AddressMap.h"

namespace sim {

namespace {
Mpc850Model* g_current = nullptr;
constexpr uint32_t kTimerOffset = mpc850::kTimer1Counter - addr::kImmr;
}  // namespace

Mpc850Model::Mpc850Model() {
    bus().map(addr::kImmr, addr::kImmrSize, this);
    g_current = this;
    setBoard(Board::KVI);
}

Mpc850Model::~Mpc850Model() {
    bus().unmap(this);
    // A newer instance may have taken over the pointer and must stay reachable.
    if (g_current == this) g_current = nullptr;
}

Mpc850Model* Mpc850Model::current() { return g_current; }

void Mpc850Model::setBoard(Board b, unsigned ws) {
    for (auto& r : br_) r = 0;
    for (auto& r : or_) r = 0xFFFF0000u;
    unsigned cs = b == Board::KVI ? 3 : 0;
    if (b != Board::Unknown) {
        br_[cs] = addr::kBoardFpgaWindow | 1u;
        // KVI with 3 wait states gives or_[3] = 0xFFF00030; a count above 15 loses its high bits.
        or_[cs] = 0xFFF00000u | ((ws & 0xF) << 4);
    }
}

uint32_t Mpc850Model::disable() {
    // In a nested sequence the inner call gets EE already clear, so its restore leaves interrupts
    // masked until the outer one.
    uint32_t before = msr_;
    msr_ &= ~kMsrEE;
    ++depth_;
    ++count_;
    return before;
}

void Mpc850Model::restore(uint32_t msr) {
    msr_ = msr;
    --depth_;
}

uint32_t Mpc850Model::read32(uint32_t a) {
    uint32_t off = a - addr::kImmr;
    for (unsigned cs = 0; cs < 8; ++cs) {
        if (off == mpc850::brOffset(cs)) return br_[cs];
        if (off == mpc850::orOffset(cs)) return or_[cs];
    }
    return BusDevice::read32(a);
}

void Mpc850Model::write32(uint32_t a, uint32_t v) {
    uint32_t off = a - addr::kImmr;
    for (unsigned cs = 0; cs < 8; ++cs) {
        if (off == mpc850::brOffset(cs)) { br_[cs] = v; return; }
        if (off == mpc850::orOffset(cs)) { or_[cs] = v; return; }
    }
    BusDevice::write32(a, v);
}

uint16_t Mpc850Model::read16(uint32_t a) {
    if (a - addr::kImmr == kTimerOffset) {
        // Steps before answering: with step 1 the first read gives 1, and 0xFFFF goes on to 0.
        timer_ = static_cast<uint16_t>(timer_ + timerStep_);
        return timer_;
    }
    return BusDevice::read16(a);
}

uint8_t Mpc850Model::read8(uint32_t) { return 0; }
void Mpc850Model::write8(uint32_t, uint8_t) {}

}  // namespace sim

namespace mpc850 {
uint32_t immr() { return sim::addr::kImmr | 0x0050u; }

uint32_t disableExternalInterrupts() {
    auto* m = sim::Mpc850Model::current();
    return m ? m->disable() : 0;
}

void restoreInterrupts(uint32_t msr) {
    if (auto* m = sim::Mpc850Model::current()) m->restore(msr);
}
}  // namespace mpc850
