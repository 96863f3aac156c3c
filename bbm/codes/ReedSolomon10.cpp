#include "bbm/codes/ReedSolomon10.h"

#include <cstring>
#include <stdexcept>

#include "bbm/codes/BitFields.h"

namespace bbm::codes {

namespace {

constexpr uint32_t kPrimitivePolynomial[BinaryGaloisField::kMaxDegree + 1] = {
    0, 0, 0x7, 0xB, 0x13, 0x25, 0x43, 0x89, 0x11D, 0x211, 0x409, 0x805, 0x1053, 0x201B, 0x4443, 0x8003, 0x1100B};

}  // namespace

uint32_t BinaryGaloisField::PolynomialOfDegree(int m) {
    return m >= kMinDegree && m <= kMaxDegree ? kPrimitivePolynomial[m] : 0;
}

BinaryGaloisField::BinaryGaloisField(int degree)
    : m_Polynomial(PolynomialOfDegree(degree)), m_PrimitiveElement(2), m_Size(m_Polynomial ? 1u << degree : 0) {
    if (m_Polynomial == 0) throw std::invalid_argument("BinaryGaloisField: degree outside 2..16");
    m_Elements.resize(m_Size);
    m_Antilog.resize(m_Size);
    m_Log.resize(m_Size);
    for (uint32_t i = 0; i < m_Size; ++i) m_Elements[i] = static_cast<uint16_t>(i);
    m_Antilog[0] = 1;
    m_Log[0] = 1;  // never used: log 1 ends as size - 1
    for (uint32_t i = 1; i < m_Size; ++i) {
        m_Antilog[i] = static_cast<uint16_t>(Multiply(m_Antilog[i - 1], m_PrimitiveElement));
        m_Log[m_Antilog[i]] = static_cast<uint16_t>(i);
    }
}

uint32_t BinaryGaloisField::Order(uint32_t v) {
    uint32_t order = 0;
    while (v >>= 1) ++order;
    return order;
}

uint32_t BinaryGaloisField::Reduce(uint32_t v) const {
    const uint32_t degree = Order(m_Polynomial);
    while (v >> degree) v ^= m_Polynomial << (Order(v) - degree);
    return v;
}

uint32_t BinaryGaloisField::Multiply(uint32_t a, uint32_t b) const {
    // b reduced first, so the carry-less product of two elements stays within 32 bits.
    a &= 0xFFFFu;
    b = Reduce(b);
    uint32_t product = 0;
    for (uint32_t i = 0; a >> i; ++i)
        if ((a >> i) & 1u) product ^= b << i;
    return Reduce(product);
}

uint32_t BinaryGaloisField::AlphaFromIndex(int i) const {
    const int order = static_cast<int>(m_Size - 1);
    int r = i % order;
    if (r < 0) r += order;
    return m_Antilog[static_cast<uint32_t>(r)];
}

ReedSolomon10::ReedSolomon10()
    : m_Field(kFieldDegree), m_n(kCodeLength), m_k(kDataSymbols), m_t(kCorrectable), m_Generator{}, m_GeneratorLog{} {
    // Multiplied up factor by factor: g := g * (x + alpha^i).
    m_Generator[0] = 1;
    for (uint32_t i = 1; i <= 2 * m_t; ++i) {
        const uint32_t root = m_Field.AlphaFromIndex(static_cast<int>(i));
        m_Generator[i] = 1;
        for (uint32_t j = i - 1; j >= 1; --j)
            m_Generator[j] = m_Generator[j] ? m_Generator[j - 1] ^ m_Field.Multiply(root, m_Generator[j])
                                            : m_Generator[j - 1];
        m_Generator[0] = m_Field.AlphaFromIndex(static_cast<int>(i * (i + 1) / 2));
    }
    for (uint32_t j = 0; j <= 2 * m_t; ++j) m_GeneratorLog[j] = m_Generator[j] ? m_Field.Log(m_Generator[j]) : 0;
}

void ReedSolomon10::Encode(const uint8_t* data, uint8_t* check) const {
    const uint32_t nCheck = m_n - m_k;
    const uint32_t order = m_Field.Size() - 1;
    uint32_t p[kCheckSymbols] = {};  // p[j]: coefficient of x^j of the remainder
    for (uint32_t i = 0; i < m_k; ++i) {
        const uint32_t f = data[i] ^ p[nCheck - 1];
        for (uint32_t j = nCheck - 1; j > 0; --j) p[j] = p[j - 1];
        p[0] = 0;
        if (f == 0) continue;
        const uint32_t logF = m_Field.Log(f);
        for (uint32_t j = 0; j < nCheck; ++j)
            if (m_Generator[j]) p[j] ^= m_Field.Antilog((logF + m_GeneratorLog[j]) % order);
    }
    detail::LsbBitWriter out(check);
    for (uint32_t j = 0; j < nCheck; ++j) out.Put(p[j], kFieldDegree);
}

bool ReedSolomon10::CheckSector(const uint8_t* data, const uint8_t* stored) const {
    uint8_t computed[kCheckBytes];
    Encode(data, computed);
    return std::memcmp(computed, stored, kCheckBytes) == 0;
}

}  // namespace bbm::codes
