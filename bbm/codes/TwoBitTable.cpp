#include "bbm/codes/TwoBitTable.h"

#include <cstring>

namespace bbm::codes {

bool BbtMarkBad(uint8_t* table, uint32_t tableBytes, uint32_t block, uint32_t sectorBytes) {
    if (block / kBbtBlocksPerByte >= tableBytes) return false;
    table[BbtByteOffset(block, sectorBytes)] &= kBbtClearMask[block % kBbtBlocksPerByte];
    return true;
}

uint8_t BbtField(const uint8_t* table, uint32_t block, uint32_t sectorBytes) {
    return static_cast<uint8_t>(table[BbtByteOffset(block, sectorBytes)] >> (2 * (block % kBbtBlocksPerByte)) & 3u);
}

void BbtWritePattern(uint8_t* at, BbtPattern pattern) {
    if (pattern == BbtPattern::Main) std::memcpy(at, kBbtMainPattern, sizeof kBbtMainPattern);
    if (pattern == BbtPattern::Mirror) std::memcpy(at, kBbtMirrorPattern, sizeof kBbtMirrorPattern);
}

BbtPattern BbtReadPattern(const uint8_t* at) {
    if (std::memcmp(at, kBbtMainPattern, sizeof kBbtMainPattern) == 0) return BbtPattern::Main;
    if (std::memcmp(at, kBbtMirrorPattern, sizeof kBbtMirrorPattern) == 0) return BbtPattern::Mirror;
    return BbtPattern::None;
}

}  // namespace bbm::codes
