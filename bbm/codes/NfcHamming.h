// The i.MX NAND flash controller's Hamming checks of a table page: a 24-bit check of a
// 512-byte sector and a 10-bit check of three spare bytes. Line parity LP(2k) covers the
// bytes whose index has bit k clear, LP(2k+1) those with it set; column parities CP0..CP5
// cover the bit masks 0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0 of every byte. Every parity starts
// at 1, so erased and all-zero areas give all ones. This is the controller's own bit order,
// not that of the spare-area routines in HammingEcc.h.
#pragma once
#include <cstdint>

namespace bbm::codes {

// out[i] = bit i of c (i = 0..7), out[8] = the parity of c.
void parity_code(uint8_t c, uint8_t out[9]);

// Bits 0..15 = LP2..LP17, bits 16..21 = CP0..CP5, bit 22 = LP0, bit 23 = LP1.
uint32_t make_ecc_512byte(const uint8_t* data);
// Bits 0..1 = LP2, LP3, bits 2..7 = CP0..CP5, bits 8..9 = LP0, LP1.
uint32_t make_ecc_3byte(const uint8_t* data);

// The stored forms, least significant byte first: three bytes and two bytes.
void store_ecc_512byte(uint8_t* at, uint32_t check);
void store_ecc_3byte(uint8_t* at, uint32_t check);

}  // namespace bbm::codes
