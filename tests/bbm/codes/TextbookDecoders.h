// Test-only field arithmetic and decoders, written from the textbook and independent of the
// module's encoders: a GF(2^m) by its primitive polynomial; generators from root products
// and minimal polynomials; syndromes; Berlekamp-Massey, Chien search and Forney for
// Reed-Solomon, BM and Chien for binary BCH; and the locator of a single flipped bit in
// Hamming-style line and column parities.
#pragma once
#include <cstdint>
#include <vector>

namespace textbook {

class Field {
public:
    Field(unsigned m, uint32_t polynomial);
    unsigned degree() const { return m_; }
    uint32_t order() const { return q_; }  // 2^m - 1
    uint32_t exp(long i) const;            // alpha^i
    uint32_t log(uint32_t v) const { return log_[v]; }
    uint32_t mul(uint32_t a, uint32_t b) const;
    uint32_t inv(uint32_t a) const;
    uint32_t div(uint32_t a, uint32_t b) const { return mul(a, inv(b)); }

private:
    unsigned m_;
    uint32_t q_;
    std::vector<uint32_t> exp_, log_;
};

// Polynomials over the field, coefficient of x^i at index i.
using Poly = std::vector<uint32_t>;
uint32_t evaluate(const Field& f, const Poly& p, uint32_t x);
// (x + alpha^first)(x + alpha^(first+1))...(count factors).
Poly rootProduct(const Field& f, unsigned first, unsigned count);

// Polynomials over GF(2), coefficient of x^i at index i (0 or 1).
using BitPoly = std::vector<uint8_t>;
// Minimal polynomial of alpha^e: the product of (x + alpha^c) over its cyclotomic coset.
BitPoly minimalPolynomial(const Field& f, uint32_t e);
// Least common multiple of the minimal polynomials of alpha^e for each e given.
BitPoly lcmOfMinimalPolynomials(const Field& f, const std::vector<uint32_t>& exponents);

// S_j = r(alpha^j) for j = 1..count.
std::vector<uint32_t> syndromes(const Field& f, const Poly& received, unsigned count);
std::vector<uint32_t> syndromes(const Field& f, const BitPoly& received, unsigned count);
bool allZero(const std::vector<uint32_t>& v);

// Error locator Lambda(x) of the syndromes S_1..S_2t (index 0 = S_1).
Poly berlekampMassey(const Field& f, const std::vector<uint32_t>& s);
// Degrees p below n with Lambda(alpha^-p) = 0.
std::vector<uint32_t> chienSearch(const Field& f, const Poly& lambda, uint32_t n);

// Narrow-sense codes (roots alpha^1..alpha^2t) of length n = received.size(). Each corrects
// in place and answers the number of errors corrected, or -1 when it cannot.
int decodeReedSolomon(const Field& f, Poly& received, unsigned t);
int decodeBinaryBch(const Field& f, BitPoly& received, unsigned t);

// A single flipped bit named by the pairs of complementary parities in which stored and
// recomputed check differ: each pair (even, odd) must differ in exactly one member.
// `oddHalves` gives, per pair, whether its odd member differs; the byte index and the bit
// index are read from them. Answers false unless every pair differs in exactly one member.
struct ParityPair {
    uint32_t even, odd;  // differing bits of the two members, 0 or 1 each
};
bool locateSingleFlip(const std::vector<ParityPair>& columnPairs, const std::vector<ParityPair>& linePairs,
                      uint32_t* byteIndex, uint32_t* bitIndex);

}  // namespace textbook
