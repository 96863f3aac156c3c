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

// Runs of accesses, for the data loops. Each does exactly what the loop of single
// accesses beside it does, in that order. Elements are bytes (`size` 1, zero-extended)
// or big-endian 16-bit words (`size` 2) of `data`.
//   for k < n: write16(port, element k)
void writeElements16(uint32_t port, const uint8_t* data, uint32_t n, unsigned size);
//   r = 0; for k < n: { write16(cmpPort, element k); r |= read16(readPort); } answers r
uint16_t compareElements16(uint32_t cmpPort, uint32_t readPort, const uint8_t* data, uint32_t n, unsigned size);
//   for k < words: write32(addr + 4 k, big-endian word k of data)
void writeBlock32(uint32_t addr, const uint8_t* data, uint32_t words);
//   for k < n: element k of out = read16(port) (its low byte, or the word high byte first)
void readElements16(uint32_t port, uint8_t* out, uint32_t n, unsigned size);
}  // namespace bus
