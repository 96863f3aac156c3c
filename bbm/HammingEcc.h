// The 3-byte single-error-correcting Hamming code of a 512-byte sector that NAND drivers
// keep in the spare area. Both generators leave their code in `ecc_gen`, which the caller
// copies out before the next call.
#pragma once
#include <cstdint>

extern uint8_t ecc_gen[3];

// Code over data[0..511]; with `invert` each byte is stored complemented.
void EccGen3(const uint8_t* data, bool invert);
// The same code over the sector seen as little-endian 32-bit words (byte i taken as i ^ 3).
void make_ecc_512(uint8_t* data);

// Checks a sector against the code read with it (both as generated, not complemented;
// complemented pairs give the same answer). 0: no error; 1: one data bit was wrong and has
// been corrected in `data`; 2: one bit of the code itself was wrong; -1: uncorrectable.
int EccCorrect3(uint8_t* data, const uint8_t* readCode, const uint8_t* calcCode);
