// The programmer's FPGA NAND controller: register file, ports and the sockets behind them.
#pragma once
#include <cstdint>
#include <vector>

#include "sim/board/AddressMap.h"
#include "sim/board/Bus.h"

namespace sim {

class FpgaController : public BusDevice {
public:
    FpgaController();
    ~FpgaController() override;

    // Register index 12: low 16 bits the version, top byte the revision.
    void setVersion(uint16_t version, uint8_t revision = 0);
    uint16_t reg16(uint32_t index) const;
    uint32_t reg32(uint32_t index) const;
    uint16_t activeDutMask() const { return static_cast<uint16_t>(reg16(6) >> 12); }

    uint8_t read8(uint32_t addr) override;
    void write8(uint32_t addr, uint8_t v) override;

private:
    std::vector<uint8_t> regs_;
};

}  // namespace sim
