// Bit-level helpers the check codes share: byte parities, the parity sums of the
// Hamming-style checks, and symbol streams packed least significant bit first.
#pragma once
#include <cstdint>

namespace bbm::codes::detail {

constexpr uint32_t Parity8(uint32_t v) {
    v &= 0xFFu;
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return v & 1u;
}

// What every line and column parity of a Hamming-style check is made of, gathered in one
// pass: the XOR of all bytes (the column parities are parities of masks of it), the parity
// of all bits, and the XOR of the indices of the bytes of odd parity (bit k of it is the
// parity of the bytes whose index has bit k set).
struct ByteRunParities {
    uint32_t columns = 0;
    uint32_t total = 0;
    uint32_t oddIndices = 0;

    // Parity of the bytes whose index has bit k set, and of those whose index has it clear.
    uint32_t OddLine(unsigned k) const { return (oddIndices >> k) & 1u; }
    uint32_t EvenLine(unsigned k) const { return total ^ OddLine(k); }
    // Bits 0..5: the parities of the column masks 0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0.
    uint32_t ColumnParities() const {
        return Parity8(columns & 0x55) | Parity8(columns & 0xAA) << 1 | Parity8(columns & 0x33) << 2 |
               Parity8(columns & 0xCC) << 3 | Parity8(columns & 0x0F) << 4 | Parity8(columns & 0xF0) << 5;
    }
};

inline ByteRunParities FoldBytes(const uint8_t* data, uint32_t length) {
    ByteRunParities p;
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t odd = Parity8(data[i]);
        p.columns ^= data[i];
        p.total ^= odd;
        if (odd) p.oddIndices ^= i;
    }
    return p;
}

// Writes symbols of a few bits each into bytes, least significant bit first.
class LsbBitWriter {
public:
    explicit LsbBitWriter(uint8_t* out) : m_Out(out) {}
    void Put(uint32_t value, unsigned bits) {
        m_Acc |= (value & ((1u << bits) - 1u)) << m_Bits;
        m_Bits += bits;
        while (m_Bits >= 8) {
            *m_Out++ = static_cast<uint8_t>(m_Acc);
            m_Acc >>= 8;
            m_Bits -= 8;
        }
    }

private:
    uint8_t* m_Out;
    uint32_t m_Acc = 0;
    unsigned m_Bits = 0;
};

}  // namespace bbm::codes::detail
