// Binary BCH check bits: the remainder of a bit stream times x^degree divided by the code's
// generator, over GF(2). One remainder serves every form: the table-driven BCH-8 of the
// block-0 list pages (GF(2^13) on x^13 + x^4 + x^3 + x + 1, t = 8, 13 bytes per 512 bytes)
// and the BCH-4 of the two-bit table pages (GF(2^13) on x^13 + x^11 + x^10 + x^9 + x^7 +
// x^4 + 1, t = 4, 52 bits), and schemes that feed their own bit and byte orders.
#pragma once
#include <array>
#include <cstdint>

namespace bbm::codes {

// Shift register of a binary generator of degree 1..256. The first bit pushed is the
// highest-degree coefficient of the message.
class BchRemainder {
public:
    static constexpr unsigned kMaxDegree = 256;

    // The generator by its degree and its coefficients below x^degree as a big-endian number
    // of (degree + 7) / 8 bytes (bit i of the number = coefficient of x^i).
    constexpr BchRemainder(unsigned degree, const uint8_t* lowCoefficients)
        : m_Degree(degree), m_Words((degree + 31) / 32), m_Generator{}, m_Register{} {
        const unsigned bytes = Bytes();
        for (unsigned b = 0; b < bytes; ++b) {
            const unsigned shift = 8 * (bytes - 1 - b);
            m_Generator[shift / 32] |= static_cast<uint32_t>(lowCoefficients[b]) << (shift % 32);
        }
        m_Generator[m_Words - 1] &= TopMask();
    }

    constexpr unsigned Degree() const { return m_Degree; }
    // Bytes of the stored remainder.
    constexpr unsigned Bytes() const { return (m_Degree + 7) / 8; }

    constexpr void Clear() {
        for (auto& w : m_Register) w = 0;
    }

    constexpr void PushBit(uint32_t bit) {
        const unsigned top = m_Degree - 1;
        const uint32_t feedback = (bit ^ (m_Register[top / 32] >> (top % 32))) & 1u;
        for (unsigned w = m_Words - 1; w > 0; --w) m_Register[w] = m_Register[w] << 1 | m_Register[w - 1] >> 31;
        m_Register[0] <<= 1;
        m_Register[m_Words - 1] &= TopMask();
        if (feedback)
            for (unsigned w = 0; w < m_Words; ++w) m_Register[w] ^= m_Generator[w];
    }

    // Each byte's bits from bit 7 down to bit 0.
    constexpr void PushMsbFirst(const uint8_t* data, uint32_t length) {
        for (uint32_t i = 0; i < length; ++i)
            for (int bit = 7; bit >= 0; --bit) PushBit(static_cast<uint32_t>(data[i] >> bit));
    }
    // Each byte's bits from bit 0 up to bit 7.
    constexpr void PushLsbFirst(const uint8_t* data, uint32_t length) {
        for (uint32_t i = 0; i < length; ++i)
            for (int bit = 0; bit < 8; ++bit) PushBit(static_cast<uint32_t>(data[i] >> bit));
    }

    // Coefficient of x^i of the remainder.
    constexpr uint32_t Coefficient(unsigned i) const { return m_Register[i / 32] >> (i % 32) & 1u; }

    // Bytes() bytes from x^(degree-1) down, most significant bit first; the bits below x^0
    // of the last byte are 0.
    constexpr void StoreMsbFirst(uint8_t* out) const {
        for (unsigned b = 0; b < Bytes(); ++b) out[b] = 0;
        for (unsigned p = 0; p < m_Degree; ++p)
            out[p / 8] = static_cast<uint8_t>(out[p / 8] | Coefficient(m_Degree - 1 - p) << (7 - p % 8));
    }
    // Bytes() bytes, bit j of byte i = coefficient of x^(8i + j).
    constexpr void StoreLsbFirst(uint8_t* out) const {
        for (unsigned b = 0; b < Bytes(); ++b) out[b] = 0;
        for (unsigned i = 0; i < m_Degree; ++i)
            out[i / 8] = static_cast<uint8_t>(out[i / 8] | Coefficient(i) << (i % 8));
    }

private:
    constexpr uint32_t TopMask() const { return m_Degree % 32 ? (1u << (m_Degree % 32)) - 1u : 0xFFFFFFFFu; }

    unsigned m_Degree;
    unsigned m_Words;
    uint32_t m_Generator[kMaxDegree / 32];
    uint32_t m_Register[kMaxDegree / 32];
};

// BCH-8 over GF(2^13): 4096 data bits, 104 check bits (13 bytes), 4200 bits a codeword.
inline constexpr uint32_t kBch8FieldPolynomial = 0x201B;
inline constexpr unsigned kBch8Degree = 104;
inline constexpr unsigned kBch8CheckBytes = 13;
// The generator without its x^104 term, most significant byte first.
inline constexpr uint8_t _bgenpoly_data[kBch8CheckBytes] = {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13,
                                                           0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23};
// Entry v = (v(x) * x^104) mod g(x), most significant byte first.
using Bch8LutEntry = std::array<uint8_t, kBch8CheckBytes>;
extern const std::array<Bch8LutEntry, 256> _encode_LUT_data;

// A cleared remainder for the BCH-8 generator, for schemes that feed their own bit order.
constexpr BchRemainder Bch8Remainder() { return BchRemainder(kBch8Degree, _bgenpoly_data); }

struct codeparams {
    uint32_t m;            // field degree
    uint32_t t;            // bit errors corrected
    uint32_t dataBits;     // k
    uint32_t codeBits;     // n
    uint32_t checkBits;    // n - k
    uint32_t checkBytes;
    const uint8_t* genpoly;
    const Bch8LutEntry* lut;
};
struct decparams {
    uint32_t m;
    uint32_t t;
    uint32_t dataBits;
    uint32_t codeBits;
    uint32_t fieldPolynomial;
};

// Sets both records to the BCH-8 code above.
void initialize_BCH(codeparams* code, decparams* dec);
// check[0..12] = (D(x) * x^104) mod g(x) of the code's dataBits / 8 bytes at data, bit 7 of
// byte 0 the highest degree; check[0] holds the coefficients of x^103..x^96. Byte-wise,
// through the table.
void bch_compute_checks(const codeparams* code, const uint8_t* data, uint8_t* check);

// The BCH-8 check of a table sector of "Skip in Partitions with Table": the first length - 3
// bytes (512 main bytes) in swapped pairs (byte 1, 0, 3, 2, ...), then the last three (spare
// bytes 0..2) in reverse order, each byte least significant bit first; check byte i, bit j =
// the coefficient of x^(8i + j) of the remainder, 13 bytes, not inverted. `length` is at
// least 3, and odd.
inline constexpr int kBch13BLength = 515;
void Ecc_13B_BCH(const uint8_t* data, uint8_t* check, int length = kBch13BLength);

// BCH-4 over GF(2^13): generator = lcm of the minimal polynomials of alpha, alpha^3, alpha^5,
// alpha^7, degree 52.
inline constexpr uint32_t kBch4FieldPolynomial = 0x2E91;
inline constexpr unsigned kBch4Degree = 52;
// 0x1381A10BDA2D8F without its x^52 term, most significant byte first.
inline constexpr uint8_t kBch4Generator[7] = {0x03, 0x81, 0xA1, 0x0B, 0xDA, 0x2D, 0x8F};

// The 52-bit remainder of the `length` bytes at data (bit 7 of byte 0 the highest degree),
// most significant bit first in check bytes 0..6 (the low four bits of byte 6 are 0), then
// zero bytes: checkLength bytes in all.
void BCH_4bits_m13(const uint8_t* data, uint8_t* check, int length = 512, int checkLength = 8);

}  // namespace bbm::codes
