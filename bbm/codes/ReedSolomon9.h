// The i.MX NAND flash controller's Reed-Solomon code of a 528-byte sector (512 main bytes,
// 16 spare bytes): GF(2^9) with x^9 + x^4 + 1, alpha = x, narrow-sense generator
// (x + alpha)...(x + alpha^8), four symbol errors corrected. The code covers sector bytes
// 0..518, inverted and read least significant bit first as 462 nine-bit symbols (the last
// holds bits 5..7 of byte 518 only); the eight check symbols R7..R0, packed least
// significant bit first from a byte boundary, are stored inverted in bytes 519..527. An
// erased sector is a codeword. Bytes 519..527 never enter the code.
#pragma once
#include <cstdint>

namespace bbm::codes {

inline constexpr uint32_t kRs9FieldPolynomial = 0x211;
inline constexpr uint32_t kRs9SectorBytes = 528;
inline constexpr uint32_t kRs9CoveredBytes = 519;
inline constexpr uint32_t kRs9CheckOffset = 519;  // in the sector; spare byte 7
inline constexpr uint32_t kRs9CheckBytes = 9;
inline constexpr uint32_t kRs9CheckSymbols = 8;
inline constexpr uint32_t kRs9MessageSymbols = 462;
// g0..g8 of the generator.
inline constexpr uint16_t kRs9Generator[kRs9CheckSymbols + 1] = {0x0C5, 0x0A2, 0x17D, 0x003, 0x09E,
                                                                  0x13A, 0x1AD, 0x1FE, 0x001};

// The check symbols R0..R7 (index = degree) of the 519 covered bytes at `covered`.
void rs9_check_symbols(const uint8_t* covered, uint32_t check[kRs9CheckSymbols]);

// Packs the 2t check symbols check[2t-1]..check[0] into 9t/4 bytes and inverts them. With
// flag 0 they are stored in the sector at dest[519..527]; with a nonzero flag dest is a
// check buffer and receives them at dest[0..8]. Only t = 4 is this code; any other t
// writes nothing and answers false.
bool calc_spare(int flag, int t, const uint32_t* check, uint8_t* dest);

// Reads the 519 covered bytes at data and writes the nine stored check bytes to
// spare[7..15] of a 16-byte spare image (spare[0..6] are left alone).
void calc_ecc(const uint8_t* data, uint8_t* spare);

// The nine stored check bytes of the sector at `sector`, into check[0..8]: the entry a
// table scheme's per-sector check calls.
void calc_sector_ecc(const uint8_t* sector, uint8_t* check);

}  // namespace bbm::codes
