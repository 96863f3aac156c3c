// The four-byte Hamming check of a 512-byte table sector for targets that keep it in place
// of the Reed-Solomon bytes: E and O, 12 bits each, gather the parities of the even and of
// the odd halves of the bit index (bits 0..2) and of the byte index (bits 3..11); stored as
// NOT O, then NOT E, each high byte first, so an erased sector gives FF FF FF FF.
#pragma once
#include <cstdint>

namespace bbm::codes {

// 2^k for k = 0..31; 0 for any other k.
uint32_t Power2(int k);

// Check of the 512 bytes at data + offset, written to out[0..3].
void ComputeECC_V1(const uint8_t* data, uint8_t* out, int offset);

}  // namespace bbm::codes
