#include "bbm/HammingEcc.h"

#include "platform/byteorder.h"

uint8_t ecc_gen[3];

namespace {

constexpr uint32_t kSectorWords = 128;  // 512 bytes as 32-bit words
constexpr uint32_t kChunkWords = 16;

inline uint32_t parity32(uint32_t v) {
    v ^= v >> 16;
    v ^= v >> 8;
    v ^= v >> 4;
    return (0x6996u >> (v & 0xFu)) & 1u;
}

inline uint32_t parity8(uint32_t v) { return parity32(v & 0xFFu); }

// One pass over the sector as 128 words, byte 4j + k in lane k (bits 24 - 8k) of word j.
// A byte index's bits 2-8 are its word's index j: the odd line parity LP(2m + 5) is the
// parity of the XOR of the words whose index has bit m set, gathered per chunk of 16 words
// (index bits 0-3 by the word's place in its chunk, 4-6 by the chunk's). Index bits 0 and 1
// pick lanes, read off the XOR of all words; with `laneSwap` byte i counts as i ^ 3.
void generate(const uint8_t* d, bool laneSwap, bool invert) {
    uint32_t acc[7] = {0, 0, 0, 0, 0, 0, 0};
    uint32_t all = 0;
    for (uint32_t c = 0; c < kSectorWords / kChunkWords; ++c) {
        const uint8_t* p = d + 4 * kChunkWords * c;
        uint32_t t = 0, a0 = 0, a1 = 0, a2 = 0, a3 = 0;
        for (uint32_t k = 0; k < kChunkWords; k += 2) {
            const uint32_t even = be::get32(p + 4 * k), odd = be::get32(p + 4 * k + 4);
            const uint32_t pair = even ^ odd;
            t ^= pair;
            a0 ^= odd;
            if (k & 2) a1 ^= pair;
            if (k & 4) a2 ^= pair;
            if (k & 8) a3 ^= pair;
        }
        all ^= t;
        acc[0] ^= a0;
        acc[1] ^= a1;
        acc[2] ^= a2;
        acc[3] ^= a3;
        if (c & 1) acc[4] ^= t;
        if (c & 2) acc[5] ^= t;
        if (c & 4) acc[6] ^= t;
    }
    const uint32_t lane0 = all >> 24, lane1 = (all >> 16) & 0xFFu, lane2 = (all >> 8) & 0xFFu, lane3 = all & 0xFFu;
    const uint32_t total = parity32(all);
    // Bit k of `oddLines` is LP(2k + 1): the parity of the bytes whose index has bit k set.
    uint32_t oddLines = laneSwap ? parity8(lane0 ^ lane2) | parity8(lane0 ^ lane1) << 1
                                 : parity8(lane1 ^ lane3) | parity8(lane2 ^ lane3) << 1;
    for (uint32_t m = 0; m < 7; ++m) oddLines |= parity32(acc[m]) << (m + 2);
    uint32_t lp = 0;  // bit j = LP(j)
    for (uint32_t k = 0; k < 9; ++k) {
        const uint32_t odd = (oddLines >> k) & 1u;
        lp |= (total ^ odd) << (2 * k);
        lp |= odd << (2 * k + 1);
    }
    const uint32_t x = lane0 ^ lane1 ^ lane2 ^ lane3;
    auto bit = [x](int n) { return (x >> n) & 1u; };
    const uint32_t cp0 = bit(0) ^ bit(2) ^ bit(4) ^ bit(6);
    const uint32_t cp1 = bit(1) ^ bit(3) ^ bit(5) ^ bit(7);
    const uint32_t cp2 = bit(0) ^ bit(1) ^ bit(4) ^ bit(5);
    const uint32_t cp3 = bit(2) ^ bit(3) ^ bit(6) ^ bit(7);
    const uint32_t cp4 = bit(0) ^ bit(1) ^ bit(2) ^ bit(3);
    const uint32_t cp5 = bit(4) ^ bit(5) ^ bit(6) ^ bit(7);
    const uint32_t flip = invert ? 0xFFu : 0u;
    ecc_gen[0] = static_cast<uint8_t>((lp & 0xFFu) ^ flip);
    ecc_gen[1] = static_cast<uint8_t>(((lp >> 8) & 0xFFu) ^ flip);
    ecc_gen[2] = static_cast<uint8_t>((cp5 << 7 | cp4 << 6 | cp3 << 5 | cp2 << 4 | cp1 << 3 | cp0 << 2 |
                                       ((lp >> 16) & 3u)) ^ flip);
}

}  // namespace

void EccGen3(const uint8_t* data, bool invert) { generate(data, false, invert); }

void make_ecc_512(uint8_t* data) { generate(data, true, false); }

int EccCorrect3(uint8_t* data, const uint8_t* readCode, const uint8_t* calcCode) {
    const uint32_t s = static_cast<uint32_t>(readCode[0] ^ calcCode[0]) |
                       static_cast<uint32_t>(readCode[1] ^ calcCode[1]) << 8 |
                       static_cast<uint32_t>(readCode[2] ^ calcCode[2]) << 16;
    if (s == 0) return 0;
    // A single data bit flips exactly one bit of every parity pair (bits 2k, 2k+1).
    if (((s ^ (s >> 1)) & 0x555555u) == 0x555555u) {
        uint32_t index = 0;
        for (uint32_t k = 0; k < 9; ++k) index |= ((s >> (2 * k + 1)) & 1u) << k;
        const uint32_t bitNo = ((s >> 19) & 1u) | ((s >> 21) & 1u) << 1 | ((s >> 23) & 1u) << 2;
        data[index] = static_cast<uint8_t>(data[index] ^ (1u << bitNo));
        return 1;
    }
    if ((s & (s - 1)) == 0) return 2;
    return -1;
}
