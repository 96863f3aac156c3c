// The MPC850 processor: internal memory map, memory-controller chip selects,
// the external-interrupt bit of the machine state register, CPM timer 1.
#pragma once
#include <cstdint>

namespace mpc850 {
// Internal memory map register (IMMR); the map base is its top 16 bits.
uint32_t immr();

// Memory controller: base and option register of chip select n, as offsets from the map base.
constexpr uint32_t brOffset(unsigned cs) { return 0x100u + 8u * cs; }
constexpr uint32_t orOffset(unsigned cs) { return 0x104u + 8u * cs; }

// CPM timer 1 counter (16 bits).
constexpr uint32_t kTimer1Counter = 0xFA20099Cu;

// Clears the external-interrupt enable bit and answers the machine state before.
uint32_t disableExternalInterrupts();
void restoreInterrupts(uint32_t msr);

// Holds external interrupts masked for a scope when `on`.
class InterruptMask {
public:
    explicit InterruptMask(bool on) : on_(on), msr_(on ? disableExternalInterrupts() : 0) {}
    ~InterruptMask() { if (on_) restoreInterrupts(msr_); }
    InterruptMask(const InterruptMask&) = delete;
    InterruptMask& operator=(const InterruptMask&) = delete;
private:
    bool on_;
    uint32_t msr_;
};
}  // namespace mpc850
