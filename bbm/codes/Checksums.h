// The check values of the simple list and table pages:
// - the list-page CRC-32 ("Skip PalmOne"): the MSB-first table of 0x04C11DB7; the register
//   starts as the complement of the first four bytes (high byte first), each further byte x
//   gives ((r << 8) | x) ^ table[r >> 24], and the value is the complement of the register;
//   no zero bytes are appended;
// - the file-system list CRC ("Skip HCC EFFS"): bits taken least significant first into a
//   register starting at 1, 0x84088000 fed back, no final XOR;
// - the file-system check word: over every 1 bit k (8 * byte + bit), the XOR of
//   (k << 16) | (0xFFFF - k);
// - the chunk word of the SG table (NAND_m_Ecc1Calculate): over every 1 bit k of a 256-byte
//   chunk, bits 0..10 the XOR of k, bit 12 the parity of the 1 bits with k even, bit 13 of
//   those with k's bit 1 clear, bit 15 of those whose bits 2..10 of k hold an even number of
//   ones; bits 11 and 14 stay 0. All-0x00 and all-0xFF chunks give 0.
#pragma once
#include <cstdint>

namespace bbm::codes {

inline constexpr uint32_t kPalmOneCrcPolynomial = 0x04C11DB7u;
inline constexpr uint32_t kHccCrcPolynomial = 0x84088000u;
inline constexpr uint32_t kHccCrcStart = 1;
inline constexpr uint32_t kEcc1ChunkBytes = 256;

// List-page CRC-32 of data[0..length-1]. Fewer than four bytes load only the bytes there are.
uint32_t PalmOneCrc32(const uint8_t* data, uint32_t length);

// One byte of the file-system CRC into register `crc`.
uint32_t CRC32Helper(uint32_t crc, uint8_t byte);
// File-system CRC of data[0..length-1], going on from `crc`.
uint32_t HccCrc32(const uint8_t* data, uint32_t length, uint32_t crc = kHccCrcStart);
// File-system check word of data[0..length-1].
uint32_t HccCheckWord(const uint8_t* data, uint32_t length);

// Chunk word of the 256 bytes at `chunk`.
uint16_t Ecc1ChunkWord(const uint8_t* chunk);
// One chunk word per whole 256 bytes of data[0..length-1], into out[0..length/256-1].
void NAND_m_Ecc1Calculate(const uint8_t* data, uint16_t* out, uint32_t length);

}  // namespace bbm::codes
