// The on-device bad-block table that several partition schemes write for the target's boot
// loader: two bits per block, block b in table byte b / 4 at bits 2 * (b % 4) and the next
// one up (11 good, 00 bad), every byte describing no block left 0xFF. A table page carries
// "Bbt0" (main copy) or "1tbB" (mirror) and a version byte where its scheme puts them.
// Where a page is stored as 512-byte sectors each followed by its spare bytes, table byte
// j lies in sector j / 512 at main offset j % 512.
#pragma once
#include <cstdint>

namespace bbm::codes {

inline constexpr uint8_t kBbtMainPattern[4] = {0x42, 0x62, 0x74, 0x30};    // "Bbt0"
inline constexpr uint8_t kBbtMirrorPattern[4] = {0x31, 0x74, 0x62, 0x42};  // "1tbB"
// The masks that clear the field of block 4n + k, k = 0..3.
inline constexpr uint8_t kBbtClearMask[4] = {0xFC, 0xF3, 0xCF, 0x3F};
inline constexpr uint8_t kBbtFieldGood = 0x3;
inline constexpr uint8_t kBbtFieldBad = 0x0;
inline constexpr uint32_t kBbtBlocksPerByte = 4;
inline constexpr uint32_t kBbtSectorMainBytes = 512;

enum class BbtRule {
    Strict,  // every field but 11 is bad
    Zero,    // only 00 is bad
};

enum class BbtPattern { None, Main, Mirror };

// Page byte that holds block b's field: the table runs through the main bytes of sectors of
// sectorBytes each (512 for a plain linear table).
constexpr uint32_t BbtByteOffset(uint32_t block, uint32_t sectorBytes = kBbtSectorMainBytes) {
    const uint32_t j = block / kBbtBlocksPerByte;
    return j / kBbtSectorMainBytes * sectorBytes + j % kBbtSectorMainBytes;
}

// Clears block b's field. A table of tableBytes describes 4 * tableBytes blocks counted
// over its main bytes; a block past them is left out and answers false.
bool BbtMarkBad(uint8_t* table, uint32_t tableBytes, uint32_t block,
                uint32_t sectorBytes = kBbtSectorMainBytes);

// Block b's two-bit field (0..3) of a table laid out as above.
uint8_t BbtField(const uint8_t* table, uint32_t block, uint32_t sectorBytes = kBbtSectorMainBytes);

constexpr bool BbtFieldIsBad(uint8_t field, BbtRule rule) {
    return rule == BbtRule::Strict ? field != kBbtFieldGood : field == kBbtFieldBad;
}

inline bool BbtIsBad(const uint8_t* table, uint32_t block, BbtRule rule,
                     uint32_t sectorBytes = kBbtSectorMainBytes) {
    return BbtFieldIsBad(BbtField(table, block, sectorBytes), rule);
}

// Writes the four pattern bytes of a main or mirror copy at `at` (None writes nothing).
void BbtWritePattern(uint8_t* at, BbtPattern pattern);
// Which pattern the four bytes at `at` carry.
BbtPattern BbtReadPattern(const uint8_t* at);

}  // namespace bbm::codes
