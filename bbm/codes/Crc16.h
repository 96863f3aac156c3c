// CRC-16 of the block-0 bad-block list and status pages: polynomial 0x8005, start 0x4F4E,
// bits taken most significant first, no reflection, no final inversion. The pages store it
// low byte first (be::putLe16).
#pragma once
#include <cstdint>

namespace bbm::codes {

inline constexpr uint16_t kCrc16Polynomial = 0x8005;
inline constexpr uint16_t kCrc16Start = 0x4F4E;

// CRC of data[0..length-1], going on from `crc` (the start value for a fresh run).
uint16_t Crc16(const uint8_t* data, uint32_t length, uint16_t crc = kCrc16Start);

}  // namespace bbm::codes
