// The BCH checks are parities of real BCH codewords: each generator is the lcm of the
// minimal polynomials of its field's roots, a sector with its check bits has zero
// syndromes, and a textbook BM + Chien decoder corrects 8 (BCH-8) or 4 (BCH-4) bit errors
// anywhere in data and check bits.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <set>
#include <string>

#include "CodeTestData.h"
#include "TextbookDecoders.h"
#include "bbm/codes/Bch.h"

namespace {

using codes_test::Bytes;
using textbook::BitPoly;
using namespace bbm::codes;

// x^degree plus the low coefficients given as a big-endian number.
BitPoly generatorPoly(unsigned degree, const uint8_t* low, unsigned bytes) {
    BitPoly g(degree + 1, 0);
    g[degree] = 1;
    for (unsigned i = 0; i < degree; ++i) g[i] = low[bytes - 1 - i / 8] >> (i % 8) & 1u;
    return g;
}

// A 512-byte sector followed by its check bits, as one bit stream from bit 7 of byte 0:
// the codeword, the first bit of the highest degree.
struct StoredBch {
    const char* name;
    uint32_t fieldPolynomial;
    unsigned t;
    unsigned checkBits;
    Bytes (*encode)(const Bytes& data);
};

Bytes encodeBch8(const Bytes& data) {
    codeparams code;
    decparams dec;
    initialize_BCH(&code, &dec);
    Bytes check(kBch8CheckBytes);
    bch_compute_checks(&code, data.data(), check.data());
    return check;
}

Bytes encodeBch4(const Bytes& data) {
    Bytes check(8);
    BCH_4bits_m13(data.data(), check.data(), 512, 8);
    return check;
}

void PrintTo(const StoredBch& c, std::ostream* os) { *os << c.name; }

const StoredBch kBch8{"Bch8", kBch8FieldPolynomial, 8, kBch8Degree, encodeBch8};
const StoredBch kBch4{"Bch4", kBch4FieldPolynomial, 4, kBch4Degree, encodeBch4};

BitPoly codeword(const StoredBch& code, const Bytes& data, const Bytes& check) {
    const uint32_t n = 8 * static_cast<uint32_t>(data.size()) + code.checkBits;
    BitPoly c(n, 0);
    for (uint32_t p = 0; p < n; ++p) {
        const Bytes& from = p < 8 * data.size() ? data : check;
        const uint32_t q = p < 8 * data.size() ? p : p - 8 * static_cast<uint32_t>(data.size());
        c[n - 1 - p] = from[q / 8] >> (7 - q % 8) & 1u;
    }
    return c;
}

TEST(Bch, Bch8GeneratorIsTheLcmOfTheMinimalPolynomialsOfItsSixteenRoots) {
    const textbook::Field f(13, kBch8FieldPolynomial);
    std::vector<uint32_t> roots;
    for (uint32_t e = 1; e <= 16; ++e) roots.push_back(e);
    EXPECT_EQ(textbook::lcmOfMinimalPolynomials(f, roots), generatorPoly(kBch8Degree, _bgenpoly_data, 13));
}

TEST(Bch, Bch4GeneratorIsTheLcmOfTheMinimalPolynomialsOfAlpha1357) {
    const textbook::Field f(13, kBch4FieldPolynomial);
    EXPECT_EQ(textbook::lcmOfMinimalPolynomials(f, {1, 3, 5, 7}), generatorPoly(kBch4Degree, kBch4Generator, 7));
    // The same generator as the number 0x1381A10BDA2D8F, bit i = x^i.
    const BitPoly g = generatorPoly(kBch4Degree, kBch4Generator, 7);
    const uint32_t high = 0x1381A1, low = 0x0BDA2D8F;
    for (unsigned i = 0; i <= kBch4Degree; ++i)
        EXPECT_EQ(g[i], i < 32 ? (low >> i & 1u) : (high >> (i - 32) & 1u)) << i;
}

class StoredBchCode : public ::testing::TestWithParam<StoredBch> {};

TEST_P(StoredBchCode, RandomSectorsAreCodewords) {
    const StoredBch& code = GetParam();
    const textbook::Field f(13, code.fieldPolynomial);
    std::mt19937 rng(31);
    for (int round = 0; round < 8; ++round) {
        const Bytes data = codes_test::randomBytes(rng, 512);
        EXPECT_TRUE(textbook::allZero(textbook::syndromes(f, codeword(code, data, code.encode(data)), 2 * code.t)));
    }
}

TEST_P(StoredBchCode, TextbookDecoderCorrectsTErrorsAnywhere) {
    const StoredBch& code = GetParam();
    const textbook::Field f(13, code.fieldPolynomial);
    std::mt19937 rng(37);
    for (unsigned errors = 1; errors <= code.t; ++errors) {
        for (int round = 0; round < 2; ++round) {
            const Bytes data = codes_test::randomBytes(rng, 512);
            const BitPoly sent = codeword(code, data, code.encode(data));
            std::set<uint32_t> positions;
            positions.insert(rng() % code.checkBits);  // one in the check bits
            while (positions.size() < errors) positions.insert(rng() % sent.size());
            BitPoly received = sent;
            for (uint32_t p : positions) received[p] ^= 1;
            ASSERT_EQ(textbook::decodeBinaryBch(f, received, code.t), static_cast<int>(errors));
            EXPECT_EQ(received, sent);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, StoredBchCode, ::testing::Values(kBch8, kBch4),
                         [](const auto& info) { return std::string(info.param.name); });

// The table form is the bit-serial remainder taken a byte at a time.
TEST(Bch, TableFormEqualsTheBitSerialRemainder) {
    std::mt19937 rng(41);
    for (int round = 0; round < 20; ++round) {
        const Bytes data = codes_test::randomBytes(rng, 512);
        BchRemainder r = Bch8Remainder();
        r.PushMsbFirst(data.data(), 512);
        Bytes serial(kBch8CheckBytes);
        r.StoreMsbFirst(serial.data());
        EXPECT_EQ(encodeBch8(data), serial);
    }
}

// A scheme's own message order (swapped byte pairs, then three spare bytes reversed, each
// byte least significant bit first; check bit j of byte i = x^(8i + j)) on the same
// remainder.
TEST(Bch, RemainderServesAReflectedMessageOrder) {
    auto check = [](const Bytes& d) {
        BchRemainder r = Bch8Remainder();
        for (uint32_t i = 0; i < 512; i += 2) {
            const uint8_t pair[2] = {d[i + 1], d[i]};
            r.PushLsbFirst(pair, 2);
        }
        const uint8_t spare[3] = {d[514], d[513], d[512]};
        r.PushLsbFirst(spare, 3);
        Bytes out(r.Bytes());
        r.StoreLsbFirst(out.data());
        return out;
    };
    EXPECT_EQ(check(Bytes(515, 0x00)), Bytes(13, 0x00));
    EXPECT_EQ(check(Bytes(515, 0xFF)),
              (Bytes{0xC5, 0x27, 0xB4, 0xB1, 0xFF, 0xF9, 0xD5, 0xAA, 0x7B, 0xF6, 0xF9, 0x83, 0x43}));
    EXPECT_EQ(check(codes_test::filled(515, 0xFF, {'a', 'b', 'c'})),
              (Bytes{0x07, 0x67, 0x6B, 0xE9, 0x76, 0x02, 0x34, 0x42, 0x07, 0x63, 0x95, 0x83, 0x96}));
}

TEST(Bch, Bch4WritesExactlyTheCheckLengthAsked) {
    std::mt19937 rng(43);
    const Bytes data = codes_test::randomBytes(rng, 512);
    Bytes full(10, 0xEE), shorter(10, 0xEE);
    BCH_4bits_m13(data.data(), full.data(), 512, 8);
    EXPECT_EQ(full[6] & 0x0F, 0);
    EXPECT_EQ(full[7], 0);
    EXPECT_EQ(full[8], 0xEE);
    BCH_4bits_m13(data.data(), shorter.data(), 512, 7);
    EXPECT_EQ(Bytes(shorter.begin(), shorter.begin() + 7), Bytes(full.begin(), full.begin() + 7));
    EXPECT_EQ(shorter[7], 0xEE);
}

}  // namespace
