// The MPC850 as the module sees it: internal memory map (chip-select registers,
// CPM timer 1) and the external-interrupt bit of the machine state register.
#pragma once
#include <cstdint>

#include "sim/board/Bus.h"

namespace sim {

class Mpc850Model : public BusDevice {
public:
    enum class Board { KVI, KVII, Unknown };
    static constexpr uint32_t kMsrEE = 0x8000u;

    Mpc850Model();
    ~Mpc850Model() override;

    // Which chip select maps the FPGA, and its wait states (option register bits 4-7).
    void setBoard(Board b, unsigned waitStates = 3);
    uint32_t chipSelectBase(unsigned cs) const { return br_[cs]; }
    uint32_t chipSelectOption(unsigned cs) const { return or_[cs]; }
    void setChipSelectOption(unsigned cs, uint32_t v) { or_[cs] = v; }

    // CPM timer 1 counter: advances by `step` on every read.
    void setTimerStep(uint16_t step) { timerStep_ = step; }

    // Interrupt masking as the module did it: the balance must be 0 outside a sequence.
    int maskDepth() const { return depth_; }
    int maskCount() const { return count_; }
    bool interruptsEnabled() const { return (msr_ & kMsrEE) != 0; }
    uint32_t disable();
    void restore(uint32_t msr);

    uint8_t read8(uint32_t addr) override;
    void write8(uint32_t addr, uint8_t v) override;
    uint16_t read16(uint32_t addr) override;
    uint32_t read32(uint32_t addr) override;
    void write32(uint32_t addr, uint32_t v) override;

    static Mpc850Model* current();

private:
    uint32_t br_[8] = {};
    uint32_t or_[8] = {};
    uint16_t timer_ = 0;
    uint16_t timerStep_ = 1;
    uint32_t msr_ = kMsrEE;
    int depth_ = 0;
    int count_ = 0;
};

}  // namespace sim
