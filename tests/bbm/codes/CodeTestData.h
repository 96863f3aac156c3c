// Byte buffers for the check-code tests.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

namespace codes_test {

using Bytes = std::vector<uint8_t>;

inline Bytes randomBytes(std::mt19937& rng, size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// n bytes of `fill` with `head` at their start.
inline Bytes filled(size_t n, uint8_t fill, std::initializer_list<uint8_t> head = {}) {
    Bytes b(n, fill);
    size_t i = 0;
    for (uint8_t x : head) b[i++] = x;
    return b;
}

inline void flipBit(Bytes& b, uint32_t bit) { b[bit / 8] = static_cast<uint8_t>(b[bit / 8] ^ (1u << (bit % 8))); }

}  // namespace codes_test
