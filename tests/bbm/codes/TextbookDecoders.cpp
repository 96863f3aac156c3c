#include "TextbookDecoders.h"

#include <algorithm>
#include <set>

namespace textbook {

Field::Field(unsigned m, uint32_t polynomial) : m_(m), q_((1u << m) - 1), exp_(q_), log_(q_ + 1, 0) {
    uint32_t x = 1;
    for (uint32_t i = 0; i < q_; ++i) {
        exp_[i] = x;
        log_[x] = i;
        x <<= 1;
        if (x >> m) x ^= polynomial;
    }
}

uint32_t Field::exp(long i) const {
    long r = i % static_cast<long>(q_);
    if (r < 0) r += q_;
    return exp_[static_cast<uint32_t>(r)];
}

uint32_t Field::mul(uint32_t a, uint32_t b) const {
    if (a == 0 || b == 0) return 0;
    return exp_[(log_[a] + log_[b]) % q_];
}

uint32_t Field::inv(uint32_t a) const { return exp_[(q_ - log_[a]) % q_]; }

uint32_t evaluate(const Field& f, const Poly& p, uint32_t x) {
    uint32_t r = 0;
    for (size_t i = p.size(); i-- > 0;) r = f.mul(r, x) ^ p[i];
    return r;
}

namespace {

Poly multiply(const Field& f, const Poly& a, const Poly& b) {
    Poly r(a.size() + b.size() - 1, 0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j) r[i + j] ^= f.mul(a[i], b[j]);
    return r;
}

}  // namespace

Poly rootProduct(const Field& f, unsigned first, unsigned count) {
    Poly g{1};
    for (unsigned i = 0; i < count; ++i) g = multiply(f, g, Poly{f.exp(first + i), 1});
    return g;
}

BitPoly minimalPolynomial(const Field& f, uint32_t e) {
    Poly p{1};
    std::set<uint32_t> coset;
    for (uint32_t c = e % f.order(); coset.insert(c).second; c = 2 * c % f.order())
        p = multiply(f, p, Poly{f.exp(c), 1});
    BitPoly bits;
    for (uint32_t c : p) bits.push_back(static_cast<uint8_t>(c));  // every coefficient is 0 or 1
    return bits;
}

BitPoly lcmOfMinimalPolynomials(const Field& f, const std::vector<uint32_t>& exponents) {
    // Minimal polynomials are irreducible: the lcm is the product of the distinct ones.
    std::set<BitPoly> distinct;
    for (uint32_t e : exponents) distinct.insert(minimalPolynomial(f, e));
    BitPoly g{1};
    for (const BitPoly& m : distinct) {
        BitPoly r(g.size() + m.size() - 1, 0);
        for (size_t i = 0; i < g.size(); ++i)
            if (g[i])
                for (size_t j = 0; j < m.size(); ++j) r[i + j] ^= m[j];
        g = r;
    }
    return g;
}

std::vector<uint32_t> syndromes(const Field& f, const Poly& received, unsigned count) {
    std::vector<uint32_t> s;
    for (unsigned j = 1; j <= count; ++j) s.push_back(evaluate(f, received, f.exp(j)));
    return s;
}

std::vector<uint32_t> syndromes(const Field& f, const BitPoly& received, unsigned count) {
    return syndromes(f, Poly(received.begin(), received.end()), count);
}

bool allZero(const std::vector<uint32_t>& v) {
    return std::all_of(v.begin(), v.end(), [](uint32_t x) { return x == 0; });
}

Poly berlekampMassey(const Field& f, const std::vector<uint32_t>& s) {
    Poly c{1}, b{1};
    size_t l = 0, m = 1;
    uint32_t bd = 1;
    for (size_t n = 0; n < s.size(); ++n) {
        uint32_t d = s[n];
        for (size_t i = 1; i <= l && i < c.size(); ++i) d ^= f.mul(c[i], s[n - i]);
        if (d == 0) {
            ++m;
            continue;
        }
        const Poly t = c;
        const uint32_t coef = f.div(d, bd);
        if (c.size() < b.size() + m) c.resize(b.size() + m, 0);
        for (size_t i = 0; i < b.size(); ++i) c[i + m] ^= f.mul(coef, b[i]);
        if (2 * l <= n) {
            l = n + 1 - l;
            b = t;
            bd = d;
            m = 1;
        } else {
            ++m;
        }
    }
    c.resize(l + 1);
    return c;
}

std::vector<uint32_t> chienSearch(const Field& f, const Poly& lambda, uint32_t n) {
    std::vector<uint32_t> positions;
    for (uint32_t p = 0; p < n; ++p)
        if (evaluate(f, lambda, f.exp(-static_cast<long>(p))) == 0) positions.push_back(p);
    return positions;
}

namespace {

struct Located {
    std::vector<uint32_t> syndromes;
    Poly lambda;
    std::vector<uint32_t> positions;
};

// 0 for a codeword; 1 with the error locator and its positions; -1 when the locator's
// roots in the word do not account for its degree.
template <class Word>
int locateErrors(const Field& f, const Word& received, unsigned t, Located* out) {
    out->syndromes = syndromes(f, received, 2 * t);
    if (allZero(out->syndromes)) return 0;
    out->lambda = berlekampMassey(f, out->syndromes);
    out->positions = chienSearch(f, out->lambda, static_cast<uint32_t>(received.size()));
    return out->positions.size() == out->lambda.size() - 1 ? 1 : -1;
}

template <class Word>
int correctedCount(const Field& f, const Word& corrected, unsigned t, size_t count) {
    return allZero(syndromes(f, corrected, 2 * t)) ? static_cast<int>(count) : -1;
}

}  // namespace

int decodeReedSolomon(const Field& f, Poly& received, unsigned t) {
    Located e;
    const int found = locateErrors(f, received, t, &e);
    if (found <= 0) return found;
    // Forney: e = Omega(X^-1) / Lambda'(X^-1), Omega = S(x) Lambda(x) mod x^2t.
    Poly omega = multiply(f, Poly(e.syndromes.begin(), e.syndromes.end()), e.lambda);
    omega.resize(2 * t);
    Poly derivative(e.lambda.size(), 0);
    for (size_t i = 1; i < e.lambda.size(); i += 2) derivative[i - 1] = e.lambda[i];
    for (uint32_t p : e.positions) {
        const uint32_t xInv = f.exp(-static_cast<long>(p));
        const uint32_t den = evaluate(f, derivative, xInv);
        if (den == 0) return -1;
        received[p] ^= f.div(evaluate(f, omega, xInv), den);
    }
    return correctedCount(f, received, t, e.positions.size());
}

int decodeBinaryBch(const Field& f, BitPoly& received, unsigned t) {
    Located e;
    const int found = locateErrors(f, received, t, &e);
    if (found <= 0) return found;
    for (uint32_t p : e.positions) received[p] ^= 1;
    return correctedCount(f, received, t, e.positions.size());
}

bool locateSingleFlip(const std::vector<ParityPair>& columnPairs, const std::vector<ParityPair>& linePairs,
                      uint32_t* byteIndex, uint32_t* bitIndex) {
    auto read = [](const std::vector<ParityPair>& pairs, uint32_t* index) {
        *index = 0;
        for (size_t k = 0; k < pairs.size(); ++k) {
            if ((pairs[k].even ^ pairs[k].odd) != 1) return false;
            *index |= pairs[k].odd << k;
        }
        return true;
    };
    return read(columnPairs, bitIndex) && read(linePairs, byteIndex);
}

}  // namespace textbook
