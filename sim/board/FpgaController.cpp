#include "sim/board/FpgaController.h"

namespace sim {

FpgaController::FpgaController() : regs_(addr::kFpgaSize, 0) {
    bus().map(addr::kFpgaBase, addr::kFpgaSize, this);
    setVersion(0x0008);
    // All four sockets enabled after reset.
    write16(addr::regIndex(6), 0xF000);
}

FpgaController::~FpgaController() { bus().unmap(this); }

void FpgaController::setVersion(uint16_t version, uint8_t revision) {
    write32(addr::regIndex(12), static_cast<uint32_t>(revision) << 24 | version);
}

uint16_t FpgaController::reg16(uint32_t index) const {
    uint32_t off = addr::regIndex(index) - addr::kFpgaBase;
    return static_cast<uint16_t>(regs_[off] << 8 | regs_[off + 1]);
}

uint32_t FpgaController::reg32(uint32_t index) const {
    uint32_t off = addr::regIndex(index) - addr::kFpgaBase;
    return static_cast<uint32_t>(regs_[off]) << 24 | static_cast<uint32_t>(regs_[off + 1]) << 16 |
           static_cast<uint32_t>(regs_[off + 2]) << 8 | regs_[off + 3];
}

uint8_t FpgaController::read8(uint32_t a) { return regs_.at(a - addr::kFpgaBase); }
void FpgaController::write8(uint32_t a, uint8_t v) { regs_.at(a - addr::kFpgaBase) = v; }

}  // namespace sim
