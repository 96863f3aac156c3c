#include "bbm/codes/Checksums.h"

#include <array>

#include "bbm/codes/BitFields.h"

namespace bbm::codes {

namespace {

constexpr std::array<uint32_t, 256> MakePalmOneTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 24;
        for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ kPalmOneCrcPolynomial : r << 1;
        t[i] = r;
    }
    return t;
}

constexpr std::array<uint32_t, 256> kPalmOneTable = MakePalmOneTable();

}  // namespace

uint32_t PalmOneCrc32(const uint8_t* data, uint32_t length) {
    uint32_t r = 0;
    const uint32_t head = length < 4 ? length : 4;
    for (uint32_t i = 0; i < head; ++i) r = r << 8 | data[i];
    r = ~r;
    for (uint32_t i = head; i < length; ++i) r = ((r << 8) | data[i]) ^ kPalmOneTable[r >> 24];
    return ~r;
}

uint32_t CRC32Helper(uint32_t crc, uint8_t byte) {
    for (int bit = 0; bit < 8; ++bit) {
        const uint32_t in = (byte >> bit) & 1u;
        crc = ((crc ^ in) & 1u) ? (crc >> 1) ^ kHccCrcPolynomial : crc >> 1;
    }
    return crc;
}

uint32_t HccCrc32(const uint8_t* data, uint32_t length, uint32_t crc) {
    for (uint32_t i = 0; i < length; ++i) crc = CRC32Helper(crc, data[i]);
    return crc;
}

uint32_t HccCheckWord(const uint8_t* data, uint32_t length) {
    uint32_t word = 0;
    for (uint32_t i = 0; i < length; ++i)
        for (uint32_t bit = 0; bit < 8; ++bit)
            if ((data[i] >> bit) & 1u) {
                const uint32_t k = (8 * i + bit) & 0xFFFFu;
                word ^= k << 16 | (0xFFFFu - k);
            }
    return word;
}

uint16_t Ecc1ChunkWord(const uint8_t* chunk) {
    uint32_t positions = 0, evenK = 0, bit1Clear = 0, evenHigh = 0;
    for (uint32_t i = 0; i < kEcc1ChunkBytes; ++i) {
        if (!chunk[i]) continue;
        for (uint32_t bit = 0; bit < 8; ++bit) {
            if (!((chunk[i] >> bit) & 1u)) continue;
            const uint32_t k = 8 * i + bit;
            positions ^= k;
            evenK ^= (k & 1u) ^ 1u;
            bit1Clear ^= ((k >> 1) & 1u) ^ 1u;
            // Bits 2..10 of k: the byte index's bits 0..7 and bit 2 of the bit number.
            evenHigh ^= detail::Parity8(i) ^ ((bit >> 2) & 1u) ^ 1u;
        }
    }
    return static_cast<uint16_t>((positions & 0x7FFu) | evenK << 12 | bit1Clear << 13 | evenHigh << 15);
}

void NAND_m_Ecc1Calculate(const uint8_t* data, uint16_t* out, uint32_t length) {
    for (uint32_t m = 0; m < length / kEcc1ChunkBytes; ++m) out[m] = Ecc1ChunkWord(data + m * kEcc1ChunkBytes);
}

}  // namespace bbm::codes
