// Register and block-RAM access by bus address. Reads may have side effects
// (a gang-port read is a read cycle on every enabled socket).
#pragma once
#include <cstdint>

namespace bus {
uint8_t read8(uint32_t addr);
uint16_t read16(uint32_t addr);
uint32_t read32(uint32_t addr);
void write8(uint32_t addr, uint8_t v);
void write16(uint32_t addr, uint16_t v);
void write32(uint32_t addr, uint32_t v);

// Read-modify-write helpers for register bit fields.
inline void set16(uint32_t a, uint16_t bits) { write16(a, static_cast<uint16_t>(read16(a) | bits)); }
inline void clr16(uint32_t a, uint16_t bits) { write16(a, static_cast<uint16_t>(read16(a) & ~bits)); }
inline void set32(uint32_t a, uint32_t bits) { write32(a, read32(a) | bits); }
inline void clr32(uint32_t a, uint32_t bits) { write32(a, read32(a) & ~bits); }
}  // namespace bus
