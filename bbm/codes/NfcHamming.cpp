#include "bbm/codes/NfcHamming.h"

#include "bbm/codes/BitFields.h"
#include "platform/byteorder.h"

namespace bbm::codes {

namespace {

// Bit j = LP(j) for j below 2 * indexBits, every parity complemented.
uint32_t LineParities(const detail::ByteRunParities& p, unsigned indexBits) {
    uint32_t lp = 0;
    for (unsigned k = 0; k < indexBits; ++k)
        lp |= (p.EvenLine(k) ^ 1u) << (2 * k) | (p.OddLine(k) ^ 1u) << (2 * k + 1);
    return lp;
}

}  // namespace

void parity_code(uint8_t c, uint8_t out[9]) {
    uint8_t parity = 0;
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<uint8_t>((c >> i) & 1u);
        parity ^= out[i];
    }
    out[8] = parity;
}

uint32_t make_ecc_512byte(const uint8_t* data) {
    const detail::ByteRunParities p = detail::FoldBytes(data, 512);
    const uint32_t lp = LineParities(p, 9);
    const uint32_t cp = p.ColumnParities() ^ 0x3Fu;
    return (lp >> 2 & 0xFFFFu) | cp << 16 | (lp & 3u) << 22;
}

uint32_t make_ecc_3byte(const uint8_t* data) {
    const detail::ByteRunParities p = detail::FoldBytes(data, 3);
    const uint32_t lp = LineParities(p, 2);
    const uint32_t cp = p.ColumnParities() ^ 0x3Fu;
    return (lp >> 2 & 3u) | cp << 2 | (lp & 3u) << 8;
}

void store_ecc_512byte(uint8_t* at, uint32_t check) {
    be::putLe16(at, static_cast<uint16_t>(check));
    at[2] = static_cast<uint8_t>(check >> 16);
}

void store_ecc_3byte(uint8_t* at, uint32_t check) { be::putLe16(at, static_cast<uint16_t>(check & 0x3FFu)); }

}  // namespace bbm::codes
