#include "bbm/HammingEcc.h"

uint8_t ecc_gen[3];

namespace {

constexpr uint8_t kNibbleParity[16] = {0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0};

inline uint32_t byteParity(uint8_t b) { return kNibbleParity[b & 0xF] ^ kNibbleParity[b >> 4]; }

// One pass: the XOR of the indices (after `indexXor`) of the odd-parity bytes gives the
// odd line parities LP(2k+1); the even ones are the total parity minus those.
void generate(const uint8_t* d, uint32_t indexXor, bool invert) {
    uint32_t total = 0, acc = 0;
    uint8_t x = 0;
    for (uint32_t i = 0; i < 512; ++i) {
        const uint32_t p = byteParity(d[i]);
        total ^= p;
        if (p) acc ^= i ^ indexXor;
        x = static_cast<uint8_t>(x ^ d[i]);
    }
    uint32_t lp = 0;  // bit j = LP(j)
    for (uint32_t k = 0; k < 9; ++k) {
        const uint32_t odd = (acc >> k) & 1u;
        lp |= (total ^ odd) << (2 * k);
        lp |= odd << (2 * k + 1);
    }
    auto bit = [x](int n) { return static_cast<uint32_t>((x >> n) & 1u); };
    const uint32_t cp0 = bit(0) ^ bit(2) ^ bit(4) ^ bit(6);
    const uint32_t cp1 = bit(1) ^ bit(3) ^ bit(5) ^ bit(7);
    const uint32_t cp2 = bit(0) ^ bit(1) ^ bit(4) ^ bit(5);
    const uint32_t cp3 = bit(2) ^ bit(3) ^ bit(6) ^ bit(7);
    const uint32_t cp4 = bit(0) ^ bit(1) ^ bit(2) ^ bit(3);
    const uint32_t cp5 = bit(4) ^ bit(5) ^ bit(6) ^ bit(7);
    uint8_t b0 = static_cast<uint8_t>(lp & 0xFF);
    uint8_t b1 = static_cast<uint8_t>((lp >> 8) & 0xFF);
    uint8_t b2 = static_cast<uint8_t>(cp5 << 7 | cp4 << 6 | cp3 << 5 | cp2 << 4 | cp1 << 3 | cp0 << 2 |
                                      ((lp >> 16) & 3u));
    if (invert) {
        b0 = static_cast<uint8_t>(~b0);
        b1 = static_cast<uint8_t>(~b1);
        b2 = static_cast<uint8_t>(~b2);
    }
    ecc_gen[0] = b0;
    ecc_gen[1] = b1;
    ecc_gen[2] = b2;
}

}  // namespace

void EccGen3(const uint8_t* data, bool invert) { generate(data, 0, invert); }

void make_ecc_512(uint8_t* data) { generate(data, 3, false); }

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
