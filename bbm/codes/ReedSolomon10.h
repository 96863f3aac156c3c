// GF(2^m) arithmetic and the Reed-Solomon code over GF(2^10) that protects each 512-byte
// sector of a mixed-style table page: x^10 + x^3 + 1, alpha = x, n = 520, k = 512, t = 4,
// narrow-sense generator (x + alpha)...(x + alpha^8). Each data byte is one symbol, not
// inverted, byte 0 the highest degree; the check symbols P0..P7 are packed least
// significant first into ten bytes (P0 in bits 0..9). An erased sector is no codeword.
#pragma once
#include <cstdint>
#include <vector>

namespace bbm::codes {

// GF(2^m) for m = 2..16 on the primitive polynomial of its degree, alpha = 2 (x). The
// tables hold one entry per element, 2^m of them.
class BinaryGaloisField {
public:
    static constexpr int kMinDegree = 2;
    static constexpr int kMaxDegree = 16;

    // The primitive polynomial the field of degree m is built on (bit i = x^i); 0 for a
    // degree outside 2..16.
    static uint32_t PolynomialOfDegree(int m);

    // Throws std::invalid_argument for a degree outside 2..16.
    explicit BinaryGaloisField(int degree);
    BinaryGaloisField(const BinaryGaloisField&) = default;
    BinaryGaloisField& operator=(const BinaryGaloisField&) = default;

    // Product of the low 16 bits of a with b, reduced modulo the field polynomial.
    uint32_t Multiply(uint32_t a, uint32_t b) const;
    // alpha^i, for any i (negative ones too).
    uint32_t AlphaFromIndex(int i) const;
    // Degree of v as a polynomial: the index of its highest set bit, 0 for 0 and 1.
    static uint32_t Order(uint32_t v);

    uint32_t Polynomial() const { return m_Polynomial; }
    uint32_t PrimitiveElement() const { return m_PrimitiveElement; }
    uint32_t Size() const { return m_Size; }
    // The tables: element i, alpha^i (i below the size; alpha^(size-1) = 1) and log_alpha
    // of a nonzero element (log 1 = size - 1).
    uint32_t Element(uint32_t i) const { return m_Elements[i]; }
    uint32_t Antilog(uint32_t i) const { return m_Antilog[i]; }
    uint32_t Log(uint32_t v) const { return m_Log[v]; }

private:
    uint32_t Reduce(uint32_t v) const;

    uint32_t m_Polynomial;
    uint32_t m_PrimitiveElement;
    uint32_t m_Size;
    std::vector<uint16_t> m_Elements;
    std::vector<uint16_t> m_Antilog;
    std::vector<uint16_t> m_Log;
};

// The sector code, its field and generator built once by the constructor.
class ReedSolomon10 {
public:
    static constexpr int kFieldDegree = 10;
    static constexpr uint32_t kCodeLength = 520;
    static constexpr uint32_t kDataSymbols = 512;
    static constexpr uint32_t kCorrectable = 4;
    static constexpr uint32_t kCheckSymbols = 2 * kCorrectable;
    static constexpr uint32_t kCheckBytes = 10;

    ReedSolomon10();

    const BinaryGaloisField& Field() const { return m_Field; }
    // g0..g8 (g8 = 1).
    const uint32_t* Generator() const { return m_Generator; }

    // The ten check bytes of the 512 data bytes.
    void Encode(const uint8_t* data, uint8_t* check) const;
    // Recomputes the check bytes of the data and compares them with the stored ten; no
    // correction is attempted.
    bool CheckSector(const uint8_t* data, const uint8_t* stored) const;

private:
    BinaryGaloisField m_Field;
    uint32_t m_n, m_k, m_t;
    uint32_t m_Generator[kCheckSymbols + 1];
    uint32_t m_GeneratorLog[kCheckSymbols + 1];
};

}  // namespace bbm::codes
